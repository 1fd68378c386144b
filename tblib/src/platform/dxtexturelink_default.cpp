// Stand-ins for the texture module's answers while it is not built: no texture has a surface.
#include "platform/dxtexturelink.h"

TSwSurfacePtr DxTextureSurface(const TTexture*) { return nullptr; }
bool DxTextureHasData(const TTexture*) { return false; }
uint8_t DxTextureFlags(const TTexture*) { return 0; }
TTextureData* DxCreateTextureData() { return nullptr; }
void DxForgetAlphaFormat() {}
