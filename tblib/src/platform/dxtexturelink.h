// What the display handler asks of a texture's device data. The texture module implements these
// (and then drops dxtexturelink_default.cpp from the display list file).
#pragma once

#include <cstdint>

#include "platform/os/swsurface.h"

class TTexture;
class TTextureData;

// The texture's surface; null when it has none or no device data.
TSwSurfacePtr DxTextureSurface(const TTexture* texture);
// Whether the texture has device data at all.
bool DxTextureHasData(const TTexture* texture);
// The flag byte of the texture data (0x01 render target, 0x02 alpha, ...); 0 without data.
uint8_t DxTextureFlags(const TTexture* texture);
// A new, empty device data object (TDxTextureData); null until the texture module exists.
TTextureData* DxCreateTextureData();
// Forgets the enumerated alpha texture format, so that the next creation searches again.
void DxForgetAlphaFormat();
