// What the display handler asks of a texture's device data.
#include "platform/dxtexturelink.h"

#include "platform/dxtexturedata.h"

namespace {
// Answers questions about a texture by casting its data to TDxTextureData; a null texture, missing
// data or data of another type yields null, which the callers turn into a null surface, false or
// zero flags.
const TDxTextureData* Data(const TTexture* texture) {
  return texture ? dynamic_cast<const TDxTextureData*>(texture->GetData()) : nullptr;
}
}  // namespace

TSwSurfacePtr DxTextureSurface(const TTexture* texture) {
  const TDxTextureData* data = Data(texture);
  return data ? data->GetSurface() : nullptr;
}

bool DxTextureHasData(const TTexture* texture) { return Data(texture) != nullptr; }

uint8_t DxTextureFlags(const TTexture* texture) {
  const TDxTextureData* data = Data(texture);
  return data ? data->mFlags : 0;
}

TTextureData* DxCreateTextureData() { return new TDxTextureData; }

void DxForgetAlphaFormat() { TDxTextureData::ForgetAlphaFormat(); }
