// Readable texts of the device result codes (the graphics, sound and input families).
#include "platform/directx.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "debug.h"

namespace {

// One row of the lookup table: a result code and the sentence logged for it. GetDxErrorText finds
// rows by binary search, so a new row must go in at its sorted place; one appended at the end out
// of order could be missed, and could make the search miss its neighbours too. Codes must also be
// unique, because only the first of two equal rows would ever be found.
struct TDxErrorText {
  // Unsigned on purpose of the ordering: codes from 0x80000000 up sort after the small ones such
  // as 0x00000001. Compared as signed numbers they would be negative and belong before zero, and
  // the table's order would no longer suit the search.
  uint32_t mCode;
  // Points to a string literal, so it stays valid for the whole run and nobody frees it. The texts
  // end in a space, which shows up before the comma in the line DxReport writes.
  const char* mText;
};

// Sorted by code.
const TDxErrorText kDxErrorTexts[] = {
    {0x00000000, "The request completed successfully. "},
    {0x00000001, "The operation completed successfully but had no effect, or the device was not attached or the buffer overflowed. "},
    {0x00000002, "The device is a polled device; the application must poll it. "},
    {0x00000003, "The parameters of the effect were updated, but the effect was not downloaded. "},
    {0x00000004, "The effect was stopped, the parameters were updated, and the effect was restarted. "},
    {0x00000008, "The parameters of the effect were truncated to the nearest valid value. "},
    {0x0000000C, "The parameters of the effect were truncated and the effect was restarted. "},
    {0x8000000A, "Data is not yet available. "},
    {0x80004001, "The function called is not supported at this time. "},
    {0x80004002, "The requested COM interface is not available. "},
    {0x80004005, "There is an undefined error condition. "},
    {0x80040110, "The object does not support aggregation. "},
    {0x80040154, "The object class is not registered. "},
    {0x800401F0, "The COM library has not been initialized. "},
    {0x80040201, "The device is full. "},
    {0x80040202, "Not all the requested information fit into the buffer. "},
    {0x80040203, "The effect is not downloaded. "},
    {0x80040204, "The device cannot be reinitialized because effects are attached to it. "},
    {0x80040205, "The operation cannot be performed unless the device is acquired in exclusive mode. "},
    {0x80040206, "The effect could not be downloaded because essential information is missing. "},
    {0x80040207, "The device is not buffered. "},
    {0x80040208, "The parameters were updated in memory but were not downloaded because the effect is playing. "},
    {0x80040209, "The operation could not be completed because the device is not plugged in. "},
    {0x8004020A, "More information was requested to be sent than can be sent to the device. "},
    {0x80070002, "The requested object does not exist. "},
    {0x80070005, "Access is denied, or the specified property is read-only. "},
    {0x80070006, "The handle is not valid. "},
    {0x8007000C, "The operation cannot be performed unless the device is acquired. "},
    {0x8007000E, "There is not enough memory to perform the operation. "},
    {0x80070015, "The object has not been initialized. "},
    {0x8007001E, "Access to the input device has been lost. It must be reacquired. "},
    {0x80070057, "One or more of the parameters passed to the method are incorrect. "},
    {0x80070077, "The application was written for an unsupported prerelease version of DirectInput. "},
    {0x800700AA, "The operation cannot be performed while the device is acquired. "},
    {0x8007047E, "The application requires a newer version of DirectInput. "},
    {0x80070481, "The object could not be created due to an incompatible driver version or mismatched or incomplete driver components. "},
    {0x800704DF, "This object is already initialized. "},
    {0x88760005, "This object is already initialized. "},
    {0x8876000A, "This surface cannot be attached to the requested surface. "},
    {0x88760014, "This surface cannot be detached from the requested surface. "},
    {0x88760028, "No support is currently available. "},
    {0x88760037, "An exception was encountered while performing the requested operation. "},
    {0x8876005A, "The height of the provided rectangle is not a multiple of the required alignment. "},
    {0x8876005F, "The pixel format of the primary surface is not compatible with the requested operation. "},
    {0x88760064, "One or more of the capability bits passed to the callback function are incorrect. "},
    {0x8876006E, "DirectDraw does not support the provided clip list. "},
    {0x88760078, "DirectDraw does not support the requested mode. "},
    {0x88760082, "DirectDraw received a pointer that was an invalid DirectDraw object. "},
    {0x88760091, "The pixel format was invalid as specified. "},
    {0x88760096, "The provided rectangle was invalid. "},
    {0x887600A0, "One or more surfaces are locked, preventing the operation. "},
    {0x887600AA, "No 3D hardware or emulation is present. "},
    {0x887600B4, "No alpha acceleration hardware is present or available. "},
    {0x887600B5, "The display hardware does not support stereo. "},
    {0x887600B6, "No hardware is present that supports stereo surfaces. "},
    {0x887600CD, "No clip list is available. "},
    {0x887600D2, "No color-conversion hardware is present or available. "},
    {0x887600D4, "A create function was called without first setting the cooperative level. "},
    {0x887600D7, "The surface does not currently have a color key. "},
    {0x887600DC, "There is no hardware support of the destination color key. "},
    {0x887600DE, "DirectDraw support is not possible with the current display driver. "},
    {0x887600E1, "The operation requires the application to have exclusive mode, but the application does not have exclusive mode. "},
    {0x887600E6, "Flipping visible surfaces is not supported. "},
    {0x887600F0, "No GDI is present. "},
    {0x887600FA, "No mirroring hardware is present or available. "},
    {0x887600FF, "The requested item was not found. "},
    {0x88760104, "No overlay hardware is present or available. "},
    {0x8876010E, "The source and destination rectangles are on the same surface and overlap each other. "},
    {0x88760118, "No appropriate raster operation hardware is present or available. "},
    {0x88760122, "No rotation hardware is present or available. "},
    {0x88760136, "There is no hardware support for stretching. "},
    {0x8876013C, "The DirectDrawSurface is not using a 4-bit color palette, and the requested operation requires a 4-bit color palette. "},
    {0x8876013D, "The DirectDrawSurface is not using a 4-bit color index palette, and the requested operation requires a 4-bit color index palette. "},
    {0x88760140, "DirectDraw surface is not using an 8-bit color palette, and the requested operation requires an 8-bit color palette. "},
    {0x8876014A, "The operation cannot be carried out because no texture-mapping hardware is present or available. "},
    {0x8876014F, "There is no hardware support for vertical blank synchronized operations. "},
    {0x88760154, "The operation to create a z-buffer in display memory or to perform a blit using a z-buffer cannot be carried out because there is no hardware support for z-buffers. "},
    {0x8876015E, "The overlay surfaces cannot be z-layered based on the z-order because the hardware does not support z-ordering of overlays. "},
    {0x88760168, "The hardware needed for the requested operation has already been allocated. "},
    {0x8876017C, "DirectDraw does not have enough display memory to perform the operation. "},
    {0x8876017E, "The hardware does not support clipped overlays. "},
    {0x88760180, "An attempt was made to have more than one color key active on an overlay. "},
    {0x88760183, "Access to this palette is refused because the palette is locked by another thread. "},
    {0x88760190, "No source color key is specified for this operation. "},
    {0x8876019A, "An attempt was made to attach a surface to another surface to which it is already attached. "},
    {0x887601A4, "An attempt was made to make a surface a dependency of another surface to which it is already dependent. "},
    {0x887601AE, "Access to the surface is refused because the surface is locked by another thread. "},
    {0x887601B3, "Access to this surface is refused because an attempt was made to lock the primary surface without DCI support. "},
    {0x887601B8, "Access to the surface is refused because the surface is obscured. "},
    {0x887601C2, "Access to the surface is refused because the surface memory is gone. Call the DirectDrawSurface7.Restore method on this surface to restore the memory associated with it. "},
    {0x887601CC, "The requested surface is not attached. "},
    {0x887601D6, "The height requested by DirectDraw is too large. "},
    {0x887601E0, "The size requested by DirectDraw is too large. "},
    {0x887601EA, "The width requested by DirectDraw is too large. "},
    {0x887601FE, "The pixel format requested is not supported by DirectDraw. "},
    {0x88760208, "The bitmask in the pixel format requested is not supported by DirectDraw. "},
    {0x88760209, "The specified stream contains invalid data. "},
    {0x88760219, "A vertical blank is in progress. "},
    {0x8876021C, "The previous blit operation that is transferring information to or from this surface is incomplete. "},
    {0x88760230, "The provided rectangle was not horizontally aligned on a required boundary. "},
    {0x88760231, "The globally unique identifier (GUID) passed to the DirectDrawCreate function is not a valid DirectDraw driver identifier. "},
    {0x88760232, "A DirectDraw object representing this driver has already been created for this process. "},
    {0x88760233, "Hardware-only DirectDraw object creation is not possible; the driver does not support any hardware. "},
    {0x88760234, "This process has already created a primary surface. "},
    {0x88760235, "Software emulation is not available. "},
    {0x88760236, "The region passed to the Clipper::GetClipList method is too small. "},
    {0x88760237, "An attempt was made to set a clip list for a DirectDrawClipper object that is already monitoring a window handle. "},
    {0x88760238, "No DirectDrawClipper object is attached to the surface object. "},
    {0x88760239, "Clipper notification requires a window handle, or no window handle has been previously set as the cooperative level window handle. "},
    {0x8876023A, "DirectDraw is prevented from restoring state because the DirectDraw cooperative level window handle has been subclassed. "},
    {0x8876023B, "The DirectDraw cooperative level window handle has already been set. It cannot be reset while the process has surfaces or palettes created. "},
    {0x8876023C, "No palette object is attached to this surface. "},
    {0x8876023D, "There is no hardware support for 16- or 256-color palettes. "},
    {0x8876023E, "A DirectDrawClipper object is attached to a source surface that has passed into a call to the BltFast method. "},
    {0x8876023F, "No blitter hardware is present. "},
    {0x88760240, "No DirectDraw raster operation (ROP) hardware is available. "},
    {0x88760241, "The overlay is not visible. "},
    {0x88760243, "The position of the overlay on the destination is no longer legal. "},
    {0x88760244, "An overlay component is called for a non-overlay surface. "},
    {0x88760245, "An attempt was made to set the cooperative level when it was already set to exclusive. "},
    {0x88760246, "An attempt has been made to flip a surface that cannot be flipped. "},
    {0x88760247, "Primary and 3D surfaces, or surfaces that are implicitly created, cannot be duplicated. "},
    {0x88760248, "An attempt was made to unlock a surface that was not locked. "},
    {0x88760249, "A device context could not be created. "},
    {0x8876024A, "No device context exists for this surface. "},
    {0x8876024B, "This surface cannot be restored because it was created in a different mode. "},
    {0x8876024C, "The surface cannot be restored because it is an implicitly created surface. "},
    {0x8876024D, "The surface is not palette-based. "},
    {0x8876024E, "The display is currently in an unsupported mode. "},
    {0x8876024F, "No mipmap-capable texture mapping hardware is present or available. "},
    {0x88760250, "The surface was of an invalid type. "},
    {0x88760258, "The device does not support optimized surfaces. "},
    {0x88760259, "The surface is an optimized surface, but it has not yet been allocated any memory. "},
    {0x8876025A, "An attempt was made to create or set a device window without first setting the focus window. "},
    {0x8876026C, "A device context has already been returned for this surface. Only one device context can be retrieved for each surface. "},
    {0x88760276, "An attempt was made to allocate nonlocal video memory from a device that does not support nonlocal video memory. "},
    {0x88760280, "An attempt to page-lock a surface failed. "},
    {0x88760294, "An attempt to page-unlock a surface failed. "},
    {0x887602A8, "An attempt was made to page-unlock a surface with no outstanding page locks. "},
    {0x887602B2, "There is more data available than the specified buffer size can hold. "},
    {0x887602B3, "The data has expired and is therefore no longer valid. "},
    {0x887602B7, "When the test finished, the test of the mode was completed. "},
    {0x887602BB, "The device is not active. "},
    {0x887602BC, "The service you requested is unavailable in this major version of DirectX. "},
    {0x887602BD, "The service you requested is available in this major version of DirectX, but not in this minor version. "},
    {0x887602C1, "The requested device type is not valid. "},
    {0x887602C2, "A rendering device could not be created because the new device could not be initialized. "},
    {0x887602C3, "The SetRenderTarget method was called on a device that was retrieved from the render target surface. "},
    {0x887602D0, "The device does not support texture mapping. "},
    {0x887602D1, "The texture handle for the texture could not be retrieved from the driver. "},
    {0x887602D2, "The device was unable to deallocate the texture memory. "},
    {0x887602D3, "The texture could not be locked. "},
    {0x887602D4, "The texture surface could not be unlocked. "},
    {0x887602D5, "The texture could not be loaded. "},
    {0x887602D6, "The texture handles could not be swapped. "},
    {0x887602D7, "The requested operation could not be completed because the texture surface is currently locked. "},
    {0x887602D8, "The requested operation could not be completed because the texture surface is not locked. "},
    {0x887602D9, "The DirectDraw surface used to create the texture could not be retrieved. "},
    {0x887602DA, "The matrix could not be created. "},
    {0x887602DB, "The memory for the matrix could not be deallocated. "},
    {0x887602DC, "The matrix data could not be set. "},
    {0x887602DD, "The matrix data could not be retrieved. "},
    {0x887602DE, "The viewport parameters are invalid. "},
    {0x887602DF, "The currently selected viewport is not valid. "},
    {0x887602E0, "The primitive type specified by the application is invalid. "},
    {0x887602E1, "The vertex type specified by the application is invalid. "},
    {0x887602E2, "The dimensions of a current texture are invalid. "},
    {0x887602E3, "Ramp mode is being used, and the texture handle in the current material does not match the current texture handle that is set as a render state. "},
    {0x887602E4, "The material could not be created. "},
    {0x887602E5, "The memory for the material could not be deallocated. "},
    {0x887602E6, "The material parameters could not be set. "},
    {0x887602E7, "The material parameters could not be retrieved. "},
    {0x887602E8, "The palette associated with a surface is invalid. "},
    {0x887602E9, "The requested operation could not be completed because the specified device requires system-memory depth-buffer surfaces. "},
    {0x887602EA, "The requested operation could not be completed because the specified device requires video-memory depth-buffer surfaces. "},
    {0x887602EB, "The device could not be created because the render target surface is not located in video-memory. (Hardware-accelerated devices require video-memory render target surfaces.) "},
    {0x887602EE, "The attempt to set lighting parameters for a light object failed. "},
    {0x887602EF, "The requested operation could not be completed because the light object is associated with another viewport. "},
    {0x887602F0, "The requested operation could not be completed because the light object has not been associated with this viewport. "},
    {0x887602F8, "Scene rendering could not be completed because a call to the BeginScene method was made in a scene. "},
    {0x887602F9, "Scene rendering could not be completed because a call to the BeginScene method was not made before the EndScene method was called. "},
    {0x887602FA, "Scene rendering could not begin. "},
    {0x887602FB, "Scene rendering could not be completed. "},
    {0x88760302, "The requested operation cannot be completed while scene rendering is taking place. "},
    {0x88760303, "The requested rendering operation could not be completed because scene rendering has not begun. "},
    {0x88760304, "The viewport parameters are invalid because no viewports are associated with the device. "},
    {0x88760305, "The viewport parameters have not been set. "},
    {0x88760306, "The requested operation could not be completed because the viewport has not yet been associated with a device. "},
    {0x88760307, "There is no current viewport. "},
    {0x88760800, "The combination of flexible vertex format flags specified by the application is not valid. "},
    {0x88760802, "The application attempted to create a texture with a surface that uses a color key for transparency. "},
    {0x8876080C, "The requested operation could not be completed because the vertex buffer is optimized. "},
    {0x8876080D, "The vertex buffer could not be created. "},
    {0x8876080E, "The requested operation could not be completed because the vertex buffer is locked. "},
    {0x8876080F, "The vertex buffer could not be unlocked. "},
    {0x88760816, "The requested operation could not be completed because the render target surface does not have an attached depth buffer. "},
    {0x88760817, "The requested stencil buffer operation could not be completed because there is no stencil buffer attached to the render target surface. "},
    {0x88760818, "The pixel format of the texture surface is not valid. "},
    {0x88760819, "The device does not support the specified texture-blending operation for color values. "},
    {0x8876081A, "The device does not support the specified texture-blending argument for color values. "},
    {0x8876081B, "The device does not support the specified texture-blending operation for the alpha channel. "},
    {0x8876081C, "The device does not support the specified texture-blending argument for the alpha channel. "},
    {0x8876081D, "The application is requesting more texture-filtering operations than the device supports. "},
    {0x8876081E, "The current texture filters cannot be used together. "},
    {0x8876081F, "The device does not support the specified texture factor value. "},
    {0x88760821, "The currently set render states cannot be used together. "},
    {0x88760822, "The device does not support the specified texture filter. "},
    {0x88760823, "The device is unable to render the provided number of primitives in a single pass. "},
    {0x88760824, "The requested operation could not be completed because the combination of the currently set world, view, and projection matrices is invalid. "},
    {0x88760826, "The current textures cannot be used simultaneously. "},
    {0x88760834, "The state block handle is invalid. "},
    {0x88760835, "The operation cannot be completed while recording states for a state block. "},
    {0x88760836, "The operation cannot be completed because it is only valid while recording a state block. "},
    {0x8878000A, "The request failed because resources, such as a priority level, were already in use by another caller. "},
    {0x8878001E, "The buffer control (volume, pan, and so on) requested by the caller is not available. "},
    {0x88780032, "This function is not valid for the current state of this object. "},
    {0x88780046, "The caller does not have the priority level required for the function to succeed. "},
    {0x88780064, "The specified wave format is not supported. "},
    {0x88780078, "No sound driver is available for use. "},
    {0x88780082, "The object is already initialized. "},
    {0x88780096, "The buffer memory has been lost and must be restored. "},
    {0x887800A0, "Another application has a higher priority level, preventing this call from succeeding. "},
    {0x887800AA, "The Initialize method has not been called or has not been called successfully before other methods were called. "},
};

// Guards the handler and its owner as a pair. It is held only while they are read or replaced, not
// while the handler runs, so that a handler may itself install or clear a reaction without
// blocking on a mutex its own thread already holds.
std::mutex gHandlerMutex;
// Empty while nothing is installed; DxReport then only logs. There is one slot for the whole
// process, not one per owner, so installing a second reaction replaces the first.
std::function<void()> gOutOfVideoMemoryHandler;
// Used purely as an identity to compare against and not dereferenced here, so the object it names
// need not have any particular type. Null goes with an empty handler.
const void* gOutOfVideoMemoryOwner = nullptr;

}  // namespace

// Returns a pointer to static text and not null, so the result can go straight into a %s format
// and must not be freed. The table is constant, so no lock is taken and any thread may call this,
// including while another one is changing the handler. Only exact codes match; there is no
// fallback to a related code or family.
const char* GetDxErrorText(uint32_t code) {
  // lower_bound returns the first row whose code is not below the one wanted, in about eight
  // comparisons instead of a walk through the whole table. That row need not be a match:
  // 0x88760170 has no row, so the search stops at the next higher one, 0x8876017C, whose text
  // would be wrong for it.
  auto it = std::lower_bound(std::begin(kDxErrorTexts), std::end(kDxErrorTexts), code,
                             [](const TDxErrorText& e, uint32_t c) { return e.mCode < c; });
  // The end test must come first, because a code above the last row, such as 0xFFFFFFFF, leaves
  // the iterator past the table, where it may not be read. The equality test then rejects a
  // neighbour that the search merely stopped at.
  if (it != std::end(kDxErrorTexts) && it->mCode == code) return it->mText;
  // Codes without a row all share this text, and DxReport does not print the number, so the file
  // and line are then the only clue in the log. Adding a row to the table is the way to make such
  // a failure readable.
  return "Unknown Error Code";
}

// The latest caller wins, whoever installed the previous reaction. Suppose A installs, then B
// installs: the slot now belongs to B, and when A clears later, nothing happens. That lets a new
// owner take over before the old one is torn down. Passing an empty handler is allowed and amounts
// to no reaction, though the owner is still recorded.
void DxSetOutOfVideoMemoryHandler(const void* owner, std::function<void()> handler) {
  // Covers both assignments, so no other thread can see the new handler with the old owner; a
  // clear running in between would otherwise judge by the wrong owner.
  std::lock_guard<std::mutex> lock(gHandlerMutex);
  // The parameter was taken by value, so moving it avoids a second copy of whatever the function
  // captured. The previous function is destroyed here with the mutex still held, so destructors of
  // captured objects must not call back into these handler functions.
  gOutOfVideoMemoryHandler = std::move(handler);
  gOutOfVideoMemoryOwner = owner;
}

// Meant for an owner that is going away: after this returns, a report that starts later no longer
// finds its reaction. It may be called more than once, or by an owner that never installed
// anything, since a mismatch just returns.
void DxClearOutOfVideoMemoryHandler(const void* owner) {
  std::lock_guard<std::mutex> lock(gHandlerMutex);
  // Compared under the same lock as the reset below, so the owner cannot change between the test
  // and the removal. Without this test, an old owner cleaning up late would remove the reaction
  // its successor had already installed.
  if (gOutOfVideoMemoryOwner != owner) return;
  // Assigning null empties the function and releases what it captured, again under the lock.
  // DxReport's copy then tests false and the handler step is skipped.
  gOutOfVideoMemoryHandler = nullptr;
  // Resets the owner along with the handler, which brings back the initial state. A leftover
  // address could otherwise match a later, unrelated object that happens to be allocated at the
  // same place.
  gOutOfVideoMemoryOwner = nullptr;
}

// Passes the code through unchanged, so DXCHECK can wrap a call whose result is still tested or
// returned. The macro hands its expression over as a function argument, so the wrapped call runs
// exactly once. A failure goes through up to three steps: the handler for the out-of-video-memory
// code, the table lookup for the text, and one log line with the caller's position.
uint32_t DxReport(uint32_t code, const char* file, int line) {
  // The usual case costs one comparison, with no lock, lookup or log line. Only zero counts as
  // success here: a positive code such as 0x00000001, which the table describes as completed but
  // without effect, is logged like a failure.
  if (code == 0) return code;
  // This is the table's row for too little display memory. The general out-of-memory code
  // 0x8007000E is a different row and does not trigger the handler; it is just logged.
  if (code == 0x8876017Cu) {
    // Declared outside the inner block so that the copy outlives the lock guard and can be called
    // after the mutex is released.
    std::function<void()> handler;
    {
      // The braces around this guard end the lock before the handler is called. The mutex is not
      // recursive, so a handler that installs or clears a reaction while it was still held would
      // deadlock its own thread.
      std::lock_guard<std::mutex> lock(gHandlerMutex);
      // Copied, not moved or referenced: the installed function has to stay in place for the next
      // failure, and the copy stays valid even if the handler replaces or clears the global one
      // while it is running.
      handler = gOutOfVideoMemoryHandler;
    }
    // Calling an empty std::function would throw std::bad_function_call, hence the test. The
    // handler runs on the thread that reported the failure and finishes before the code is
    // returned, so it should be brief and fit for any thread that makes device calls. It must not
    // report this same code itself, because each such report enters it again.
    if (handler) handler();
  }
  // Written after the handler has run, so lines the handler logs come before the failure that
  // caused them. No handler lock is held here, and LogPrintf takes its own. A code of 0x887602FA,
  // for example, gives "DX Error: Scene rendering could not begin. , File ..., Line ..." after the
  // time stamp.
  LogPrintf("DX Error: %s, File %s, Line %d", GetDxErrorText(code), file, line);
  // The handler has no influence on the result: even if it freed memory, the caller still sees the
  // original failure and has to decide itself whether to try again.
  return code;
}
