// Result codes of the software display device; the numbers are those the display code branches on.
#pragma once

#include <cstdint>

typedef uint32_t TSwResult;

enum : TSwResult {
  kSwOk = 0x00000000,                        // success
  kSwFalse = 0x00000001,                     // success, nothing done
  kSwErrGeneric = 0x80004005,                // undefined error
  kSwErrNotImplemented = 0x80004001,         // operation not supported
  kSwErrOutOfMemory = 0x8007000E,            // system memory exhausted
  kSwErrInvalidParams = 0x80070057,          // bad argument
  kSwErrCurrentlyNotAvail = 0x88760028,      // no support is currently available
  kSwErrInvalidRect = 0x88760096,            // rectangle outside the surface
  kSwErrNoExclusiveMode = 0x887600E1,        // exclusive mode required
  kSwErrOutOfVideoMemory = 0x8876017C,       // not enough display memory
  kSwErrSurfaceBusy = 0x887601AE,            // surface locked
  kSwErrSurfaceLost = 0x887601C2,            // surface memory gone; Restore it
  kSwErrNotFlippable = 0x887601FE,           // not a flipping surface
  kSwErrWasStillDrawing = 0x8876021C,        // previous operation incomplete
  kSwErrNoPaletteAttached = 0x8876023C,      // no palette on the surface
  kSwErrExclusiveModeAlreadySet = 0x88760245,// exclusive mode already set
  kSwErrWrongMode = 0x8876024B,              // surface made in another mode
  kSwErrNotLocked = 0x887602A0,              // unlock without lock (DDERR_NOTLOCKED)
  kSwErrSurfaceNotInVidMem = 0x887602EB,     // render target not in video memory
  kSwErrSceneInScene = 0x887602F9,           // begin scene inside a scene
  kSwErrSceneNotInScene = 0x887602FA,        // end scene outside a scene
  kSwErrSceneEndFailed = 0x887602FB          // scene could not be completed
};

inline bool SwFailed(TSwResult r) { return (r & 0x80000000u) != 0; }
