// The asset loaders of TAssetHolder::Hold; each loads once its asset type exists.
#include "platform/asset_glue.h"

#include "asset.h"
#include "model.h"
#include "sound.h"
#include "texture.h"

boost::shared_ptr<TAsset> AssetLoadTexture(const TString& name) { return TTexture::Get(name); }
boost::shared_ptr<TAsset> AssetLoadModel(const TString& name) { return TModel::Get(name); }
boost::shared_ptr<TAsset> AssetLoadSound(const TString& name) { return TSound::Get(name.CStr(), true, kSoundTypeHeld); }
