// Asset registry: weak entries by key, release and restore, type-checked lookup, holder, teardown.
#include <gtest/gtest.h>

#include "asset.h"
#include "platform_fixture.h"

namespace {
class TCountingAsset : public TAsset {
  TB_ASSET_CLASS(TCountingAsset, TAsset)
 public:
  explicit TCountingAsset(int* destroyed = nullptr) : mDestroyed(destroyed) {}
  ~TCountingAsset() override {
    if (mDestroyed) ++*mDestroyed;
    // An asset that dies late finds no registry instead of a freed one.
    if (TAssetRegistry* registry = GetAssetRegistry()) registry->Remove("self");
  }
  void Release() override { ++mReleased; }
  void Restore() override { ++mRestored; }
  int mReleased = 0, mRestored = 0;
  int* mDestroyed;
};

class TOtherAsset : public TAsset {
  TB_ASSET_CLASS(TOtherAsset, TAsset)
};

class TDerivedAsset : public TCountingAsset {
  TB_ASSET_CLASS(TDerivedAsset, TCountingAsset)
};
}  // namespace

TEST(AssetRegistry, WeakEntriesReleaseAndRestore) {
  TAssetRegistry registry;
  auto a = boost::shared_ptr<TCountingAsset>(new TCountingAsset);
  auto b = boost::shared_ptr<TCountingAsset>(new TCountingAsset);
  registry.Set("a.png", a);
  registry.Set("b.png", b);
  EXPECT_EQ(registry.Get("a.png"), a);
  EXPECT_FALSE(registry.Get("absent"));  // leaves an empty entry
  EXPECT_EQ(registry.Size(), 3u);
  b.reset();
  EXPECT_FALSE(registry.Get("b.png"));  // the registry never keeps an asset alive
  registry.ReleaseAll();
  EXPECT_EQ(registry.Size(), 1u);
  EXPECT_EQ(a->mReleased, 1);
  registry.RestoreAll();
  EXPECT_EQ(a->mRestored, 1);
  EXPECT_EQ(a->GetShared(), a);
  registry.Remove("a.png");
  EXPECT_EQ(registry.Size(), 0u);
  TCountingAsset unowned;
  EXPECT_FALSE(unowned.GetShared());  // not held by a shared pointer: empty, never a throw
}

TEST_F(PlatformTest, GetAssetChecksTheType) {
  auto counting = boost::shared_ptr<TAsset>(new TDerivedAsset);
  auto other = boost::shared_ptr<TAsset>(new TOtherAsset);
  GetAssetRegistry()->Set("shared.key", counting);
  GetAssetRegistry()->Set("other.key", other);
  EXPECT_EQ(GetAsset<TCountingAsset>("shared.key"), counting);
  EXPECT_EQ(GetAsset<TDerivedAsset>("shared.key"), counting);
  EXPECT_FALSE(GetAsset<TOtherAsset>("shared.key"));
  EXPECT_FALSE(GetAsset<TCountingAsset>("other.key"));
  EXPECT_FALSE(GetAsset<TCountingAsset>("none"));
}

TEST_F(PlatformTest, RestoreAssetsRestoresAndRequestsRedraw) {
  auto a = boost::shared_ptr<TCountingAsset>(new TCountingAsset);
  GetAssetRegistry()->Set("a", a);
  mData->ReleaseAssets();
  mPlatform->RestoreAssets();
  EXPECT_EQ(a->mReleased, 1);
  EXPECT_EQ(a->mRestored, 1);
  EXPECT_TRUE(mPlatform->ConsumeRedrawRequest());
}

TEST_F(PlatformTest, HolderKeepsAssetsAndLateAssetsSurviveTeardown) {
  int destroyed = 0;
  TAssetHolder holder;
  {
    auto a = boost::shared_ptr<TAsset>(new TCountingAsset(&destroyed));
    holder.Hold("a", a);
    GetAssetRegistry()->Set("self", a);
  }
  holder.Hold("nothing.loads");  // no loader knows the name: nothing is held
  EXPECT_EQ(holder.Size(), 1u);
  EXPECT_EQ(destroyed, 0);
  delete mPlatform;  // the registry goes first; the held asset dies after it
  mPlatform = nullptr;
  EXPECT_EQ(GetAssetRegistry(), nullptr);
  EXPECT_FALSE(GetAsset<TCountingAsset>("self"));
  holder.Clear();
  EXPECT_EQ(destroyed, 1);
}
