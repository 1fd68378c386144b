// Readable texts of device result codes, the failure report, and the capability dumps.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/os/swcaps.h"
#include "platform/os/swsurface.h"
#include "debug.h"
#include "tstring.h"

const char* GetDxErrorText(uint32_t code);

// Logs "DX Error: %s, File %s, Line %d" for a failure; an out-of-video-memory result first calls
// the installed handler (TPlatform::SetDeviceLost). Returns the code.
uint32_t DxReport(uint32_t code, const char* file, int line);
#define DXCHECK(expr) DxReport((expr), __FILE__, __LINE__)
// An assertion whose logged expression is the given text.
#define ASSERT_AS(cond, text)                                                    \
  do {                                                                           \
    if (!(cond)) LogPrintf("ASSERT(%s) FAILED!! %s, %d", text, __FILE__, __LINE__); \
  } while (0)
// The out-of-video-memory reaction of the given owner (the display handler); clearing removes it
// only while that owner's reaction is the installed one.
void DxSetOutOfVideoMemoryHandler(const void* owner, std::function<void()> handler);
void DxClearOutOfVideoMemoryHandler(const void* owner);

TString DumpDeviceDesc(const TSwDeviceDesc& desc);
TString DumpPrimCaps(const TSwPrimCaps& caps);
TString DumpSurfaceDesc(const TSwSurfaceDesc& desc);
TString DumpPixelFormat(const TSwPixelFormat& format);
TString DumpSurfaceCaps(uint32_t caps, uint32_t caps2);
TString DumpDriverCaps(const TSwDriverCaps& caps);
TString DumpColorKeyCaps(uint32_t caps);
TString DumpColorKey(const TSwColorKey& key);
