// Loaders TAssetHolder::Hold tries for a bare name; each asset subsystem fills in its own body.
#pragma once

#include <boost/shared_ptr.hpp>

#include "tstring.h"

class TAsset;

boost::shared_ptr<TAsset> AssetLoadTexture(const TString& name);  // TTexture::Get, no options
boost::shared_ptr<TAsset> AssetLoadModel(const TString& name);    // TModel::Get
boost::shared_ptr<TAsset> AssetLoadSound(const TString& name);    // TSound::Get, in memory, no type
