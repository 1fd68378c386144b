// Utility functions shaped like D3DX for Direct3D 7: texture creation with mip levels, uploads
// from memory with filtering, and the left-handed view and projection matrices.
#pragma once

#include <cstdint>

#include "platform/os/swdevice.h"
#include "platform/os/swsurface.h"

enum : uint32_t { kD3dxTextureNoMipmap = 0x1 };  // creation flag: a single level
enum : uint32_t { kD3dxFilterPoint = 1, kD3dxFilterLinear = 2 };
constexpr int32_t kD3dxAllLevels = -1;  // mip level argument: every level

TSwResult SwD3dxInitialize();
TSwResult SwD3dxUninitialize();
bool SwD3dxIsInitialized();

// width, height and format go in and come out as made; mipLevels (optional) gets the level count.
// The size is rounded up to powers of two (square on a square-only device) and capped at the
// device's maximum; an unsupported format becomes the nearest one the device has.
TSwResult SwD3dxCreateTexture(TSwDevice* device, uint32_t flags, uint32_t* width, uint32_t* height,
                              TSwPixelFormat* format, uint32_t* mipLevels, TSwSurfacePtr* out);
// Converts A8R8G8B8 (or any format given) rows into the level (or every level, filtered down).
TSwResult SwD3dxLoadTextureFromMemory(TSwSurface* texture, int32_t mipLevel, const void* data,
                                      const TSwPixelFormat& srcFormat, int32_t srcPitch,
                                      int32_t srcWidth, int32_t srcHeight, const TSwRect* destRect,
                                      uint32_t filter);

TSwMatrix SwMatrixLookAtLH(const float eye[3], const float at[3], const float up[3]);
TSwMatrix SwMatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf);
TSwMatrix SwMatrixOrthoLH(float w, float h, float zn, float zf);
