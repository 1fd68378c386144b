// The asset registry, the asset holder and the platform's release and restore of all assets.
#include "asset.h"

#include <vector>

#include "debug.h"
#include "platform.h"
#include "platform/asset_glue.h"
#include "platform/display_glue.h"

// Tracks assets by name through weak pointers, so that the platform can release and restore all
// live ones together without keeping them alive. TAssetHolder does the opposite: its shared
// pointers keep assets loaded. Get on an unknown key leaves an empty entry behind, which
// ReleaseAll later erases along with expired ones.
boost::shared_ptr<TAsset> TAssetRegistry::Get(const TString& key) { return mAssets[key].lock(); }

void TAssetRegistry::Set(const TString& key, const boost::shared_ptr<TAsset>& asset) { mAssets[key] = asset; }

void TAssetRegistry::Remove(const TString& key) { mAssets.erase(key); }

// Assets are collected first: releasing one may destroy another that removes its own entry.
void TAssetRegistry::ReleaseAll() {
  std::vector<boost::shared_ptr<TAsset>> live;
  for (auto it = mAssets.begin(); it != mAssets.end();) {
    if (boost::shared_ptr<TAsset> asset = it->second.lock()) {
      live.push_back(asset);
      ++it;
    } else {
      it = mAssets.erase(it);
    }
  }
  // The vector still owns a reference to each asset here, so none is destroyed until the loop is
  // over.
  for (const auto& asset : live) asset->Release();
}

void TAssetRegistry::RestoreAll() {
  std::vector<boost::shared_ptr<TAsset>> live;
  for (const auto& [key, weak] : mAssets)
    if (boost::shared_ptr<TAsset> asset = weak.lock()) live.push_back(asset);
  for (const auto& asset : live) asset->Restore();
}

// Without a given asset, the loaders run in turn and the first hit wins: a name that loads as a
// texture is never tried as a model or sound. If all fail, an earlier entry under that name stays.
void TAssetHolder::Hold(const TString& name, const boost::shared_ptr<TAsset>& asset) {
  boost::shared_ptr<TAsset> held = asset;
  if (!held) held = AssetLoadTexture(name);
  if (!held) held = AssetLoadModel(name);
  if (!held) held = AssetLoadSound(name);
  if (held) mHeld[name] = held;
}

boost::shared_ptr<TAsset> TAssetHolder::Find(const TString& name) const {
  auto it = mHeld.find(name);
  return it == mHeld.end() ? boost::shared_ptr<TAsset>() : it->second;
}

void TPlatformData::ReleaseAssets() {
  // The registry pointer is null once the data services have destroyed it.
  if (mAssetRegistry) mAssetRegistry->ReleaseAll();
}

void TPlatform::RestoreAssets() {
  if (!DisplayIsDeviceReady(*mData)) {
    LogPrintf("RestoreAssets: DX broken");
    return;
  }
  if (mData->mAssetRegistry) mData->mAssetRegistry->RestoreAll();
  // Reached only with a ready device; the early return above leaves both flags untouched.
  mData->mRestorePending = true;
  mData->mFullRedrawRequested = true;
}
