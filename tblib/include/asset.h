// Shared assets: TAsset, the registry of weak references by cache key, and TAssetHolder.
#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <map>

#include "tstring.h"

// A class id is the address of the class's ClassId function.
using TAssetClassId = const void*;

// Declares ClassId and IsKindOf for an asset class derived from Base.
#define TB_ASSET_CLASS(Class, Base)                                                          \
 public:                                                                                     \
  static TAssetClassId ClassId() { return reinterpret_cast<TAssetClassId>(&Class::ClassId); } \
  bool IsKindOf(TAssetClassId id) const override { return id == ClassId() || Base::IsKindOf(id); }

class TAsset : public boost::enable_shared_from_this<TAsset> {
 public:
  static TAssetClassId ClassId() { return reinterpret_cast<TAssetClassId>(&TAsset::ClassId); }
  virtual bool IsKindOf(TAssetClassId id) const { return id == ClassId(); }
  virtual ~TAsset() = default;
  // Drop device resources before a display reset; recreate them after the restore.
  virtual void Release() {}
  virtual void Restore() {}

  // A new shared pointer to this asset; empty when it is not (or no longer) held by one.
  boost::shared_ptr<TAsset> GetShared() { return weak_from_this().lock(); }
};

class TAssetRegistry {
 public:
  virtual ~TAssetRegistry() = default;
  // Empty when absent or destroyed; asking for an absent key leaves an empty entry for it.
  boost::shared_ptr<TAsset> Get(const TString& key);
  void Set(const TString& key, const boost::shared_ptr<TAsset>& asset);
  void Remove(const TString& key);
  // In key order: expired entries are erased, live assets release their device resources.
  void ReleaseAll();
  // In key order: live assets recreate their device resources.
  void RestoreAll();
  size_t Size() const { return mAssets.size(); }

 private:
  std::map<TString, boost::weak_ptr<TAsset>> mAssets;
};

// The registry's asset for the key as the type asked for; empty when absent or of another type.
template <class T>
boost::shared_ptr<T> GetAsset(const TString& key);

// Keeps assets alive by name (preloading).
class TAssetHolder {
 public:
  virtual ~TAssetHolder() = default;
  // Holds the asset under the name; without one, loads the name as a texture, a model or a
  // sound, in that order, and holds the first that loads.
  void Hold(const TString& name, const boost::shared_ptr<TAsset>& asset = boost::shared_ptr<TAsset>());
  void Clear() { mHeld.clear(); }
  boost::shared_ptr<TAsset> Find(const TString& name) const;
  size_t Size() const { return mHeld.size(); }

 private:
  std::map<TString, boost::shared_ptr<TAsset>> mHeld;
};

TAssetRegistry* GetAssetRegistry();

template <class T>
boost::shared_ptr<T> GetAsset(const TString& key) {
  TAssetRegistry* registry = GetAssetRegistry();
  if (!registry) return boost::shared_ptr<T>();
  boost::shared_ptr<TAsset> asset = registry->Get(key);
  if (!asset || !asset->IsKindOf(T::ClassId())) return boost::shared_ptr<T>();
  return boost::static_pointer_cast<T>(asset);
}
