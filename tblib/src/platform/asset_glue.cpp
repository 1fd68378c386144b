// The asset loaders of TAssetHolder::Hold. Until textures, models and sounds exist none loads.
#include "platform/asset_glue.h"

#include "asset.h"

boost::shared_ptr<TAsset> AssetLoadTexture(const TString&) { return boost::shared_ptr<TAsset>(); }
boost::shared_ptr<TAsset> AssetLoadModel(const TString&) { return boost::shared_ptr<TAsset>(); }
boost::shared_ptr<TAsset> AssetLoadSound(const TString&) { return boost::shared_ptr<TAsset>(); }
