// TLayerInfo: layer arrays, the scrob pool and its depth order, and drawing both.
#include "layerinfo.h"

#include <algorithm>

#include "debug.h"
#include "platform.h"
#include "rect.h"
#include "vertexset.h"

namespace {
// Lower depths are drawn first and so end up underneath. Pool indices are unique, which makes this
// a strict order with no ties: Unplace can find one exact scrob, and equal depths keep a stable
// order.
bool DrawsBefore(const TScrob* a, const TScrob* b) {
  return a->mDepth < b->mDepth || (a->mDepth == b->mDepth && a->mPoolIndex < b->mPoolIndex);
}

void LogAssertion(const char* text) { LogPrintf("ASSERT(%s) FAILED!! %s, %d", text, __FILE__, __LINE__); }
}  // namespace

TLayerInfo::TLayerInfo() {
  static_assert(sizeof(TVertex) == 32, "format 452 vertices are 32 bytes");
}

// The three arrays grow together, so an index valid in one is valid in all. Asking for layer 4
// when there are none makes five layers, each with no texture, frame 0 and alpha 1.
bool TLayerInfo::GrowLayers(int32_t layer) {
  if (layer < 0) {
    LogPrintf("Animation layer %d refused: layers start at 0", layer);
    return false;
  }
  size_t need = static_cast<size_t>(layer) + 1;
  if (mLayers.size() < need) {
    mLayers.resize(need);
    mLayerFrames.resize(need, 0);
    mLayerAlphas.resize(need, 1.0f);
  }
  return true;
}

// Calls add up: 10 and then 5 give a pool of 15. The free list, the depth order and the id map
// hold pointers into mScrobPool, so its elements must keep their addresses while it grows.
void TLayerInfo::AllocateScrobs(int32_t n) {
  if (n <= 0) return;
  size_t add = static_cast<size_t>(n);
  // Comparing with the room left avoids a sum that could overflow. A request that does not fit is
  // refused whole.
  if (add > kMaxScrobs - mScrobPool.size()) {
    LogPrintf("AllocateScrobs: %d more scrobs refused, the pool holds at most %zu", n, kMaxScrobs);
    return;
  }
  size_t total = mScrobPool.size() + add;
  // Neither list can hold more than the whole pool, so later placing and removing causes no
  // reallocation.
  mScrobs.reserve(total);
  mDepthOrder.reserve(total);
  for (size_t i = 0; i < add; ++i) {
    TScrob scrob;
    scrob.mPoolIndex = mScrobPool.size();
    mScrobPool.push_back(scrob);
    mScrobs.push_back(&mScrobPool.back());
  }
}

TScrob* TLayerInfo::FindScrob(int32_t id) const {
  auto it = mScrobById.find(id);
  return it == mScrobById.end() ? nullptr : it->second;
}

// The binary search uses the scrob's current depth, so this has to run before mDepth changes.
void TLayerInfo::Unplace(TScrob* scrob) {
  auto range = std::equal_range(mDepthOrder.begin(), mDepthOrder.end(), scrob, DrawsBefore);
  for (auto it = range.first; it != range.second; ++it)
    if (*it == scrob) {
      mDepthOrder.erase(it);
      return;
    }
}

void TLayerInfo::Place(TScrob* scrob) {
  mDepthOrder.insert(std::upper_bound(mDepthOrder.begin(), mDepthOrder.end(), scrob, DrawsBefore), scrob);
}

// A new id takes a scrob from the free list; a known id keeps its scrob and is moved to the new
// depth. Alpha goes back to 1, while the transform is not touched.
void TLayerInfo::SetScrob(int32_t id, int32_t depth, int32_t bitmap, float width, float height) {
  TScrob* scrob = FindScrob(id);
  if (!scrob) {
    if (mScrobs.empty()) {
      LogAssertion("!mScrobs.empty()");
      return;
    }
    scrob = mScrobs.back();
    mScrobs.pop_back();
    mScrobById[id] = scrob;
  } else {
    // Changing a depth from 5 to 1 first would make the search look in the wrong place and leave a
    // second entry in the order.
    Unplace(scrob);
  }
  scrob->mDepth = depth;
  scrob->mBitmapId = bitmap;
  scrob->mScrobAlpha = 1.0f;
  scrob->mScrobWidth = width;
  scrob->mScrobHeight = height;
  Place(scrob);
}

void TLayerInfo::RemoveScrob(int32_t id) {
  auto it = mScrobById.find(id);
  if (it == mScrobById.end()) return;
  // The entry is erased last because both steps before it still read the scrob through the
  // iterator.
  Unplace(it->second);
  mScrobs.push_back(it->second);
  mScrobById.erase(it);
}

void TLayerInfo::RemoveAll() {
  for (auto& entry : mScrobById) {
    Unplace(entry.second);
    mScrobs.push_back(entry.second);
  }
  mScrobById.clear();
}

// Layers are drawn first, in index order, and scrobs over them by depth. Alpha, scale, rotation
// and flip go to the layers; scrobs take only the position.
void TLayerInfo::Draw(float x, float y, float alpha, float scale, float rotation, int32_t flip) {
  for (size_t i = 0; i < mLayers.size(); ++i) {
    const TAnimatedTexturePtr& layer = mLayers[i];
    if (!layer) continue;
    // The texture is shared, so its frame is set right before each draw; two layers may show
    // different frames of one texture.
    layer->SetFrame(mLayerFrames[i]);
    layer->DrawSprite(x, y, alpha * mLayerAlphas[i], scale, rotation, flip);
  }
  if (mDepthOrder.empty()) return;
  TPlatform* platform = GetPlatform();
  if (!platform) return;
  TRect viewport;
  platform->GetViewport(viewport);
  // Scrob vertices go straight to the platform, so the viewport corner is added here.
  float originX = static_cast<float>(viewport.mX1) + x;
  float originY = static_cast<float>(viewport.mY1) + y;
  for (const TScrob* scrob : mDepthOrder) DrawScrob(*scrob, originX, originY);
}

void TLayerInfo::DrawScrob(const TScrob& scrob, float originX, float originY) {
  auto found = mBitmaps.find(scrob.mBitmapId);
  if (found == mBitmaps.end() || !found->second) return;
  const TTexturePtr& bitmap = found->second;
  int32_t surfaceW = 0, surfaceH = 0;
  bitmap->GetSurfaceSize(&surfaceW, &surfaceH);
  int32_t imageW = bitmap->GetWidth(), imageH = bitmap->GetHeight();
  // The surface may be larger than the image. For 100 pixels in a surface of 128, su is 1.28 and
  // the right edge samples at 1 / 1.28 = 0.78, where the image ends.
  float su = (surfaceW != imageW && imageW > 0) ? static_cast<float>(surfaceW) / static_cast<float>(imageW) : 1.0f;
  float sv = (surfaceH != imageH && imageH > 0) ? static_cast<float>(surfaceH) / static_cast<float>(imageH) : 1.0f;
  TPlatform* platform = GetPlatform();
  platform->SetTexture(bitmap);
  // Alpha outside 0..1 would wrap in the colour byte.
  float alpha = scrob.mScrobAlpha == scrob.mScrobAlpha ? std::clamp(scrob.mScrobAlpha, 0.0f, 1.0f) : 0.0f;
  // An alpha of 0.5 gives 127, so the colour is 0x7FFFFFFF. NaN has already become 0 above.
  uint32_t diffuse = (static_cast<uint32_t>(static_cast<int32_t>(alpha * 255.0f)) % 256u) << 24 | 0xFFFFFFu;
  static const float kCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 6; ++i) {
    float cx = kCorners[i][0], cy = kCorners[i][1];
    // Corners are measured from the centre, so the matrix turns and scales about it and mTx, mTy
    // place it. With the identity, width 40, mTx 100 and originX 0, the left edge lands at 100 -
    // 20 - 0.5 = 79.5.
    float lx = (cx - 0.5f) * scrob.mScrobWidth, ly = (cy - 0.5f) * scrob.mScrobHeight;
    mVertices[i] = TVertex{scrob.mA * lx + scrob.mC * ly + scrob.mTx + originX - 0.5f,
                           scrob.mB * lx + scrob.mD * ly + scrob.mTy + originY - 0.5f,
                           0.1f,
                           0.5f,
                           diffuse,
                           0xFF000000u,
                           cx / su,
                           cy / sv};
  }
  // mVertices is refilled for the next scrob, so each one is drawn before the function returns.
  platform->DrawVertices(4, mVertexSet);
}
