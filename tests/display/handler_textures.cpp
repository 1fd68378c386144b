// The texture module's answers for the tests: test textures carry their surface and flags.
#include "handler_fixture.h"

TSwSurfacePtr DxTextureSurface(const TTexture* texture) { return texture ? texture->mSurface : nullptr; }
bool DxTextureHasData(const TTexture* texture) { return texture && texture->mSurface; }
uint8_t DxTextureFlags(const TTexture* texture) { return texture ? texture->mFlags : 0; }
TTextureData* DxCreateTextureData() { return nullptr; }
void DxForgetAlphaFormat() {}
