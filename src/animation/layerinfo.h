// TLayerInfo and TScrob: the layered part of an animation: layer animations stacked over its frame
// and pooled scrobs, free bitmaps drawn as transformed quads in depth order.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "animatedtexture.h"
#include "asset.h"
#include "texture.h"
#include "vertexset.h"

struct TScrob {
  int32_t mDepth = 0;  // lower depths are drawn first
  int32_t mBitmapId = 0;
  float mScrobAlpha = 1.0f;
  // A point (lx, ly) from the centre goes to (a lx + c ly + tx, b lx + d ly + ty).
  float mA = 1.0f, mB = 0.0f, mC = 0.0f, mD = 1.0f, mTx = 0.0f, mTy = 0.0f;
  float mScrobWidth = 0.0f, mScrobHeight = 0.0f;
  size_t mPoolIndex = 0;  // orders equal depths
};

class TLayerInfo : public TAssetHolder {
 public:
  static constexpr size_t kMaxScrobs = 65536;  // pool limit

  TLayerInfo();
  // Grows the three layer arrays to hold the index; false (logged) for a negative index.
  bool GrowLayers(int32_t layer);
  // Adds n scrobs to the pool (records already handed out keep their place) and frees them.
  void AllocateScrobs(int32_t n);
  void SetScrob(int32_t id, int32_t depth, int32_t bitmap, float width, float height);
  TScrob* FindScrob(int32_t id) const;
  void RemoveScrob(int32_t id);
  void RemoveAll();
  // Layers by index, then scrobs in depth order (scrobs ignore alpha, scale, rotation and flip).
  void Draw(float x, float y, float alpha, float scale, float rotation, int32_t flip);
  // The first scrob in depth order; null when none is placed.
  const TScrob* FirstPlaced() const { return mDepthOrder.empty() ? nullptr : mDepthOrder.front(); }
  size_t PoolSize() const { return mScrobPool.size(); }
  size_t FreeCount() const { return mScrobs.size(); }

  std::vector<TAnimatedTexturePtr> mLayers;  // an entry may be empty
  std::vector<int32_t> mLayerFrames;         // 0-based
  std::vector<float> mLayerAlphas;
  std::map<int32_t, TScrob*> mScrobById;
  std::vector<TScrob*> mDepthOrder;  // placed scrobs sorted by depth, then pool index
  std::deque<TScrob> mScrobPool;     // a deque: growing it never moves a record
  std::vector<TScrob*> mScrobs;      // free scrobs; taken from and returned to the back
  std::map<int32_t, TTexturePtr> mBitmaps;

 private:
  void Unplace(TScrob* scrob);
  void Place(TScrob* scrob);
  void DrawScrob(const TScrob& scrob, float originX, float originY);

  struct TVertex {
    float mX, mY, mZ, mRhw;
    uint32_t mDiffuse, mSpecular;
    float mU, mV;
  };
  TVertex mVertices[6];
  TVertexSet mVertexSet{mVertices, 6};  // made once: drawing allocates nothing
};
