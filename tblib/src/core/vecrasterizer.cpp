// Scan conversion of paths at 4 x 4 subsamples into coverage rows, emitted as coloured lines.
#include "core/vecrasterizer_local.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

#include "debug.h"

using namespace vecdraw;

uint32_t PackColor(const TTextColor& c) {
  auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f) & 0xFF; };
  return (channel(c.mA) << 24) | (channel(c.mR) << 16) | (channel(c.mG) << 8) | channel(c.mB);
}

void WritePathPoint(std::vector<uint8_t>& path, float x, float y) {
  for (float v : {x, y}) {
    long value = std::lround(std::clamp(v * 128.0f, -32768.0f, 32767.0f));
    path.push_back(uint8_t(value & 0xFF));
    path.push_back(uint8_t((value >> 8) & 0xFF));
  }
}

TVecRasterizer::TVecRasterizer(TTextDevice* device)
    : mDevice(device), mUseVectorRows(kHasClmul), mUseBmi2(kHasBmi2) {
  for (int slot = 0; slot < 256; ++slot) mSlotLayer[slot] = uint8_t(LayerOfSlot(slot));
  std::memset(mRamp, 0, sizeof mRamp);
  std::memset(mEdgeRamp, 0, sizeof mEdgeRamp);
  std::memset(mCells, 0, sizeof mCells);
  std::memset(mRowCells, 0, sizeof mRowCells);
  std::memset(mRowChanges, 0, sizeof mRowChanges);
  std::memset(mLayerTouched, 0, sizeof mLayerTouched);
  mEdges.reserve(512);
  mBuckets.assign(4096, -1);
  for (TTextVertex& v : mBatch) v = TTextVertex{0.0f, 0.0f, 0.0f, 1.0f, 0, 0, 0.0f, 0.0f};
  mScanCount = 4096;
  mScanOrigin = mScanCount / 2;
  mBucketHeads.assign(kCacheBuckets, -1);
}

TVecRasterizer::TVecRasterizer(std::unique_ptr<TTextDevice> device) : TVecRasterizer(device.get()) {
  mOwnedDevice = std::move(device);
}

TVecRasterizer::~TVecRasterizer() = default;

void TVecRasterizer::SetSlotColor(int slot, const TTextColor& color, float alphaFactor) {
  const int layer = mSlotLayer[slot & 0xFF];
  const uint32_t packed = PackColor(color);
  const float a = float(packed >> 24) * alphaFactor;
  const uint32_t rgb = packed & 0xFFFFFF;
  for (int k = 0; k < 32; ++k) {
    const int s = k <= 15 ? 16 * (k + 1) : 255;
    const uint32_t alpha = uint32_t(std::clamp(float(s) * a / 256.0f, 0.0f, 255.0f));
    mRamp[layer][k] = (alpha << 24) | rgb;
  }
  static const int kEdge[4] = {17, 40, 73, 128};
  for (int k = 0; k < 4; ++k) {
    const uint32_t alpha = uint32_t(std::clamp(float(kEdge[k]) * a / 256.0f, 0.0f, 255.0f));
    mEdgeRamp[layer][k] = (alpha << 24) | rgb;
  }
}

void TVecRasterizer::SetPen(float x, float y) {
  mPenX = int(x);
  mPenY = int(y);
  if (mDevice) mDevice->UnbindTexture();
}

void TVecRasterizer::GetLineOffsets(float* startX, float* endX, float* y) const {
  *startX = mOffsetStartX;
  *endX = mOffsetEndX;
  *y = mOffsetY;
}

void TVecRasterizer::SetLineOffsets(float startX, float endX, float y) {
  mOffsetStartX = startX;
  mOffsetEndX = endX;
  mOffsetY = y;
}

// ---- span cache ----

size_t TVecRasterizer::HashKey(const CacheKey& key) {
  uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(key.mOutline));
  auto mix = [&h](uint32_t v) { h = (h ^ v) * 0x100000001B3ull; };
  uint32_t bits;
  mix(uint32_t(key.mPhaseX | (key.mPhaseY << 2) | (key.mItalic << 4)));
  for (float f : {key.mScaleX, key.mScaleY, key.mStroke0, key.mStroke1, key.mRotCos, key.mRotSin}) {
    std::memcpy(&bits, &f, 4);
    mix(bits);
  }
  return size_t(h % kCacheBuckets);
}

void TVecRasterizer::ClearSpanCache() {
  std::fill(mBucketHeads.begin(), mBucketHeads.end(), -1);
  mEntries.clear();
  mRecords.clear();
  mEntryCount = 0;
}

void TVecRasterizer::ReplaySpans(size_t first, int baseX, int baseY) {
  for (size_t i = first; i < mRecords.size(); ++i) {
    const SpanRecord& r = mRecords[i];
    if (r.mCoverage == 255) break;
    const uint32_t color = mRamp[r.mLayer][r.mCoverage];
    PushLine(float(baseX + r.mX1) + mOffsetStartX, float(baseX + r.mX2) + mOffsetEndX,
             float(baseY + r.mY) + mOffsetY, color);
  }
}

void TVecRasterizer::DrawPath(const uint8_t* path, int x, int y, bool cache) {
  if (!path) return;
  const int phaseX = x & 3;
  const int phaseY = y & 3;
  mBaseX = mPenX + (x >> 2);
  mBaseY = mPenY + (y >> 2);

  if (cache) {
    CacheKey key{path, phaseX, phaseY, mScaleX, mScaleY, mStrokeWidth[0], mStrokeWidth[1],
                 mItalic ? 1 : 0, mRotCos, mRotSin};
    size_t bucket = HashKey(key);
    for (int e = mBucketHeads[bucket]; e >= 0; e = mEntries[size_t(e)].mNext) {
      if (mEntries[size_t(e)].mKey == key) {
        ReplaySpans(mEntries[size_t(e)].mFirstRecord, mBaseX, mBaseY);
        return;
      }
    }
    if (mEntryCount >= kMaxCacheEntries || mRecords.size() >= kMaxCacheRecords) ClearSpanCache();
    mEntries.push_back(CacheEntry{key, mRecords.size(), mBucketHeads[bucket]});
    mBucketHeads[bucket] = int(mEntries.size() - 1);
    ++mEntryCount;
    mRecording = true;
  }
  ScanConvert(path, phaseX, phaseY);
  if (mRecording) {
    mRecords.push_back(SpanRecord{0, 0, 0, 255, 0});
    mRecording = false;
  }
}

// ---- lines ----

void TVecRasterizer::EmitLine(int cell1, int cell2, int row, uint32_t color, int layer, int coverage) {
  EmitSpanLine(cell1, cell2, row, color, layer, coverage);
}

void TVecRasterizer::SetProcessorExtensions(bool on) {
  mUseVectorRows = on && kHasClmul;
  mUseBmi2 = on && kHasBmi2;
}

// ---- path reading and edges ----

void TVecRasterizer::ScanConvert(const uint8_t* path, int phaseX, int phaseY) {
  // Path points are at most 256 units from the origin: with scales and strokes this bounded,
  // every point stays within 16384 quarter pixels, where the rounding helpers are exact to
  // 1/512 (a glyph of 2,000 pixels; the row holds 800).
  constexpr float kMaxScale = 32.0f;
  if (!(std::fabs(mScaleX) < kMaxScale && std::fabs(mScaleY) < kMaxScale && mStrokeWidth[0] < kMaxScale &&
        mStrokeWidth[1] < kMaxScale && std::fabs(mRotCos) <= 1.001f && std::fabs(mRotSin) <= 1.001f))
    return;
  const float maxScale = std::max(std::fabs(mScaleX), std::fabs(mScaleY));
  const int needed = (int(maxScale) + 1) * 1024;
  if (mScanCount < needed) {
    while (mScanCount < needed) mScanCount *= 2;
    mBuckets.assign(size_t(mScanCount), -1);
  }
  mScanOrigin = mScanCount / 2;
  mEdges.clear();
  mFirstScan = INT32_MAX;
  mLastScan = INT32_MIN;
  mColorCount = 0;
  mColorBase = 0;
  mGroup = 2;
  mGroupCount = 3;
  mLeftSlot = 1;  // a path that sets no slot fills with slot 1
  mRightSlot = 0;
  // Slot 0 is transparent black (all its ramps zero).
  std::memset(mRamp[mSlotLayer[0]], 0, sizeof mRamp[0]);
  std::memset(mEdgeRamp[mSlotLayer[0]], 0, sizeof mEdgeRamp[0]);
  mSingleSlot = -2;  // no edge yet
  mMinX = 1e30f;
  mMaxX = -1e30f;
  // x' = sx (x - y/3 when italic), y' = sy y; then rotated; then the phase added.
  const float shear = mItalic ? -1.0f / 3.0f : 0.0f;
  const float ax = mScaleX, bx = mScaleX * shear, dy = mScaleY;
  if (mRotSin != 0) {
    mXx = ax * mRotCos;
    mXy = bx * mRotCos - dy * mRotSin;
    mYx = ax * mRotSin;
    mYy = bx * mRotSin + dy * mRotCos;
  } else {
    mXx = ax;
    mXy = bx;
    mYx = 0;
    mYy = dy;
  }
  mPhaseX = float(phaseX);
  mPhaseY = float(phaseY);
  if (!(mStrokeWidth[0] > 0) && !(mStrokeWidth[1] > 0) && ConvertPlainFill(path)) return;

  ReadPath(path);
  if (mEdges.empty()) return;
  const int half = kQuarterSpan / 2;
  mClampSpans = !(mMinX > float(-half + 2) && mMaxX < float(half - 3));
  mCellLo = mClampSpans ? 0 : (int(mMinX) - 2 + half) >> 2;
  mCellHi = mClampSpans ? kSpanLength + 1 : ((int(mMaxX) + 3 + half) >> 2) + 1;

  const int singleLayer = mSingleSlot > 0 ? mSlotLayer[mSingleSlot] : -1;
  if (singleLayer >= 0 && ScanConvertEvenOdd(singleLayer)) return;
  // Edges into the bucket of their first scanline; walking a bucket empties it again.
  for (size_t i = 0; i < mEdges.size(); ++i) {
    int32_t& head = mBuckets[size_t(mEdges[i].mTop + mScanOrigin)];
    mEdges[i].mNext = head;
    head = int32_t(i);
  }
  mActive.clear();
  mGroupState.assign(size_t(mGroupCount), 0);
  const int first = mFirstScan, last = mLastScan;
  for (int r = first; r <= last; ++r) {
    // Ended edges leave, the others step to this scanline.
    Edge* active = mActive.data();
    size_t count = 0;
    for (size_t i = 0, n = mActive.size(); i < n; ++i) {
      Edge& a = active[i];
      if (a.mBottom < r) continue;
      a.mX += a.mStep;
      if (count != i) active[count] = a;
      ++count;
    }
    mActive.resize(count);
    int32_t& head = mBuckets[size_t(r + mScanOrigin)];
    if (count == 0 && head < 0) {
      // Nothing on this scanline: finish the row in progress and skip to the next edge.
      if (mAnyTouched) EmitRow(r >> 2);
      int next = r + 1;
      while (next <= last && mBuckets[size_t(next + mScanOrigin)] < 0) ++next;
      r = next - 1;
      continue;
    }
    for (int32_t e = head; e >= 0; e = mEdges[size_t(e)].mNext) mActive.push_back(mEdges[size_t(e)]);
    head = -1;
    active = mActive.data();
    const size_t n = mActive.size();
    // Insertion sort: the order changes little from one scanline to the next.
    for (size_t i = 1; i < n; ++i) {
      if (!(active[i].mX < active[i - 1].mX)) continue;
      const Edge v = active[i];
      size_t j = i;
      while (j > 0 && active[j - 1].mX > v.mX) {
        active[j] = active[j - 1];
        --j;
      }
      active[j] = v;
    }

    if (singleLayer >= 0) {
      // One fill group, one slot: even-odd pairs the crossings.
      for (size_t i = 0; i + 1 < n; i += 2) {
        const int a = RowIndex(active[i].mX) - kRowHalf, b = RowIndex(active[i + 1].mX) - kRowHalf;
        if (b > a) AccumulateSpan(singleLayer, a, b - 1);
      }
    } else if (n > 0) {
      std::fill(mGroupState.begin(), mGroupState.end(), kOff);
      mGroupState[0] = mGroupState[1] = 0;
      int topGroup = -1;   // highest active group
      int curLayer = -1;   // layer of the span in progress
      int spanStart = 0;
      for (size_t k = 0; k < n; ++k) {
        const Edge& e = active[k];
        const int x = RowIndex(e.mX) - kRowHalf;
        int32_t& state = mGroupState[e.mGroup];
        bool on;
        if (e.mGroup < 2) {
          state += e.mDir;
          on = state != 0;
        } else {
          state = state == kOff ? e.mSlot : kOff;
          on = state != kOff;
        }
        if (on) {
          topGroup = std::max(topGroup, int(e.mGroup));
        } else if (e.mGroup == topGroup) {
          topGroup = -1;
          for (int g = int(e.mGroup) - 1; g >= 0; --g) {
            if (g < 2 ? mGroupState[size_t(g)] != 0 : mGroupState[size_t(g)] != kOff) {
              topGroup = g;
              break;
            }
          }
        }
        int layer = -1;
        if (topGroup >= 0) {
          const int slot = topGroup < 2 ? 255 - topGroup : mGroupState[size_t(topGroup)];
          if (slot != 0) layer = mSlotLayer[slot];
        }
        if (layer != curLayer) {
          if (curLayer >= 0 && x > spanStart) AccumulateSpan(curLayer, spanStart, x - 1);
          spanStart = x;
          curLayer = layer;
        }
      }
    }
    if ((r & 3) == 3 || r == last) EmitRow(r >> 2);
  }
}

void TVecRasterizer::ReadPath(const uint8_t* p) {
  // A point in path units, transformed, with the scanline index of its y. The extent of the
  // points bounds every fill edge between them.
  auto placed = [this](TPoint q) {
    q.mRow = CeilToInt(q.mTy - 0.5f);
    mFirstScan = std::min(mFirstScan, q.mRow);
    mLastScan = std::max(mLastScan, q.mRow - 1);
    mMinX = std::min(mMinX, q.mTx);
    mMaxX = std::max(mMaxX, q.mTx);
    return q;
  };
  auto point = [this, &placed](float x, float y) {
    TPoint q{x, y, 0, 0, 0};
    Transform(x, y, &q.mTx, &q.mTy);
    return placed(q);
  };
  TPoint cur = point(0, 0);  // the current point; a path may draw before its first move
  // Crossing parity (the single-slot forms) pairs the crossings of closed contours only: an
  // open contour takes the general scan, which ends every span at its last crossing.
  TPoint start = cur;
  auto closeContour = [&] {
    if ((cur.mX != start.mX || cur.mY != start.mY) && !mEdges.empty()) mSingleSlot = -1;
  };
  for (;;) {
    const uint8_t cmd = *p++;
    switch (cmd) {
      case kPathNewGroup:
        mColorBase = mColorCount;
        if (mGroup < 0xFFFF) ++mGroup;
        mGroupCount = std::max(mGroupCount, mGroup + 1);
        mLeftSlot = mRightSlot = 0;
        break;
      case kPathLeftFill:
      case kPathRightFill: {
        const int n = *p++;
        const int slot = n == 0 ? 0 : std::min(mColorBase + n, 253);
        (cmd == kPathLeftFill ? mLeftSlot : mRightSlot) = slot;
        break;
      }
      case kPathMoveTo:
        closeContour();
        cur = start = point(ReadS16(p) * kPathUnit, ReadS16(p + 2) * kPathUnit);
        p += 4;
        break;
      case kPathLineTo: {
        const TPoint next = point(ReadS16(p) * kPathUnit, ReadS16(p + 2) * kPathUnit);
        p += 4;
        AddSegment(cur, next);
        cur = next;
        break;
      }
      case kPathCurveTo: {
        const float qx = ReadS16(p) * kPathUnit, qy = ReadS16(p + 2) * kPathUnit;
        const float x = ReadS16(p + 4) * kPathUnit, y = ReadS16(p + 6) * kPathUnit;
        p += 8;
        // The inner points in path units (for strokes) and, as the plain fills take them,
        // divided after the transform (for the fill edges).
        float qtx, qty;
        Transform(qx, qy, &qtx, &qty);
        const TPoint p3 = point(x, y);
        TPoint p1, p2;
        CurveThirds(cur.mX, qx, x, &p1.mX, &p2.mX);
        CurveThirds(cur.mY, qy, y, &p1.mY, &p2.mY);
        CurveThirds(cur.mTx, qtx, p3.mTx, &p1.mTx, &p2.mTx);
        CurveThirds(cur.mTy, qty, p3.mTy, &p1.mTy, &p2.mTy);
        p1 = placed(p1);
        p2 = placed(p2);
        AddSegment(cur, p1);
        AddSegment(p1, p2);
        AddSegment(p2, p3);
        cur = p3;
        break;
      }
      case kPathColor: {
        ++mColorCount;
        if (mColorCount <= 253)
          SetSlotColor(mColorCount, TTextColor{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f}, 1.0f);
        p += 3;
        break;
      }
      default:  // kPathEnd, and any unknown command, end the path
        closeContour();
        return;
    }
  }
}

void TVecRasterizer::AddSegment(const TPoint& a, const TPoint& b) {
  const float dx = b.mX - a.mX, dy = b.mY - a.mY;
  if (dx == 0 && dy == 0) return;  // a zero-length segment has no direction to stroke
  if (mStrokeWidth[0] > 0 || mStrokeWidth[1] > 0) {
    for (int stroke = 0; stroke < 2; ++stroke) {
      if (!(mStrokeWidth[stroke] > 0) || mScaleX == 0) continue;
      // A hexagon around the segment: widened by the stroke width on each side and extended
      // by it at both ends (path units).
      const float len = std::sqrt(dx * dx + dy * dy);
      const float d = mStrokeWidth[stroke] * 4.0f / std::fabs(mScaleX);
      const float ux = dx / len * d, uy = dy / len * d;  // along the segment
      const float nx = -uy, ny = ux;                     // across it
      const float hx[6] = {a.mX - ux, a.mX - nx, b.mX - nx, b.mX + ux, b.mX + nx, a.mX + nx};
      const float hy[6] = {a.mY - uy, a.mY - ny, b.mY - ny, b.mY + uy, b.mY + ny, a.mY + ny};
      float tx[6], ty[6];
      for (int i = 0; i < 6; ++i) Transform(hx[i], hy[i], &tx[i], &ty[i]);
      for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        AddEdge(tx[i], ty[i], tx[j], ty[j], 0, stroke, true);
      }
      mSingleSlot = -1;
    }
  }
  const int slot = mLeftSlot != 0 ? mLeftSlot : mRightSlot;
  if (mSingleSlot == -2) mSingleSlot = slot;
  if (mGroup != 2 || slot != mSingleSlot) mSingleSlot = -1;
  if (a.mRow == b.mRow) return;  // no scanline centre between the ends
  if (a.mRow < b.mRow)
    PushEdge(a.mTx, a.mTy, b.mTx, b.mTy, a.mRow, b.mRow, slot, mGroup, 1);
  else
    PushEdge(b.mTx, b.mTy, a.mTx, a.mTy, b.mRow, a.mRow, slot, mGroup, -1);
}

// Takes an edge in quarter pixels relative to the glyph base.
inline void TVecRasterizer::AddEdge(float x0, float y0, float x1, float y1, int slot, int group, bool stroke) {
  int dir = 1;
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1;
  }
  // Scanline r samples y = r + 0.5: the edge covers the scanlines top .. bottom - 1.
  const int top = CeilToInt(y0 - 0.5f), bottomEnd = CeilToInt(y1 - 0.5f);
  if (bottomEnd <= top) return;  // horizontal, or no scanline centre between the ends
  PushEdge(x0, y0, x1, y1, top, bottomEnd, stroke ? 0 : slot, group, dir);
  mFirstScan = std::min(mFirstScan, top);
  mLastScan = std::max(mLastScan, bottomEnd - 1);
  mMinX = std::min(mMinX, std::min(x0, x1));
  mMaxX = std::max(mMaxX, std::max(x0, x1));
}

// An edge from its upper end (x0, y0) to its lower end, covering scanlines top .. bottomEnd - 1.
inline void TVecRasterizer::PushEdge(float x0, float y0, float x1, float y1, int top, int bottomEnd, int slot,
                                     int group, int dir) {
  const int iy1 = top + mScanOrigin;
  if (!((iy1 >= 0) && (iy1 < mScanCount))) {
    ASSERT((iy1 >= 0) && (iy1 < mScanCount));
    return;
  }
  Edge e;
  // Fixed point from the float crossing at the first scanline centre, as every scan form uses it.
  const float step = (x1 - x0) / (y1 - y0);
  const float x = x0 + (float(top) + 0.5f - y0) * step;
  e.mStep = ToFixed(std::clamp(step, -65536.0f, 65536.0f));
  e.mX = CrossingFixed(x);
  e.mTop = top;
  e.mBottom = std::min(bottomEnd, mScanCount - mScanOrigin) - 1;
  e.mGroup = uint16_t(group);
  e.mSlot = uint8_t(slot);
  e.mDir = int8_t(dir);
  e.mNext = -1;
  mEdges.push_back(e);
}

// ---- coverage rows ----

void TVecRasterizer::AccumulateSpan(int layer, int x1, int x2) {
  const int s = x1 + kQuarterSpan / 2;
  const int e = x2 + kQuarterSpan / 2 + 1;
  mLayerTouched[layer] = true;
  mAnyTouched = true;
  if (mClampSpans && (s < 0 || s >= kQuarterSpan || e < 0 || e >= kQuarterSpan)) {
    AccumulateClamped(layer, s, e);
    return;
  }
  // Coverage as differences: the running sum over a row gives the subsamples of each cell.
  int32_t* cells = mCells[layer];
  cells[s >> 2] += 4 - (s & 3);
  cells[(s >> 2) + 1] += s & 3;
  cells[e >> 2] += (e & 3) - 4;
  cells[(e >> 2) + 1] -= e & 3;
}

void TVecRasterizer::AccumulateClamped(int layer, int s, int e) {
  const int ix1 = s / 4, ix2 = e / 4;
  const int SPAN_LENGTH = kSpanLength;  // the name the assertion texts carry
  // clang-format off
  ASSERT(ix1>=0);
  ASSERT(ix1<SPAN_LENGTH);
  ASSERT(ix2>=0);
  ASSERT(ix2<SPAN_LENGTH);
  // clang-format on
  if (e <= 0 || s >= kQuarterSpan) return;
  s = std::max(s, 0);
  e = std::min(e, kQuarterSpan);
  int32_t* cells = mCells[layer];
  cells[s >> 2] += 4 - (s & 3);
  cells[(s >> 2) + 1] += s & 3;
  cells[e >> 2] += (e & 3) - 4;
  cells[(e >> 2) + 1] -= e & 3;
}

void TVecRasterizer::EmitRow(int row) {
  if (!mAnyTouched) return;
  mAnyTouched = false;
  const int lo = std::max(mCellLo, 0), hi = std::min(mCellHi, kSpanLength + 1);
  for (int layer = 0; layer < 4; ++layer) {
    if (!mLayerTouched[layer]) continue;
    mLayerTouched[layer] = false;
    int32_t* cells = mCells[layer];
    int sum = 0, runStart = lo, runValue = 0;
    for (int i = lo; i <= hi; ++i) {
      sum += cells[i];
      cells[i] = 0;
      const int value = i < kSpanLength ? sum : 0;
      if (value != runValue) {
        if (runValue > 0) EmitSpanLine(runStart, i - 1, row, 0, layer, std::min(runValue, 32) - 1);
        runStart = i;
        runValue = value;
      }
    }
  }
}


void TVecRasterizer::PushLine(float x1, float x2, float y, uint32_t color) {
  TTextVertex* v = mBatch + mBatchCount;
  v[0].mX = x1;
  v[0].mY = y;
  v[0].mDiffuse = color;
  v[1].mX = x2;
  v[1].mY = y;
  v[1].mDiffuse = color;
  mBatchCount += 2;
  if (mBatchCount >= mBatchSize) FlushLines();
}

void TVecRasterizer::FlushLines() {
  if (mBatchCount == 0) return;
  if (mDevice) mDevice->DrawLines(mBatch, mBatchCount);
  mBatchCount = 0;
}

// ---- rectangles ----

void FillRectPath(TVecRasterizer& rasterizer, float x1, float y1, float x2, float y2, int x, int y) {
  std::vector<uint8_t> path;
  path.reserve(32);
  path.push_back(kPathLeftFill);
  path.push_back(1);
  path.push_back(kPathMoveTo);
  WritePathPoint(path, x1, y1);
  const float corners[4][2] = {{x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
  for (const auto& c : corners) {
    path.push_back(kPathLineTo);
    WritePathPoint(path, c[0], c[1]);
  }
  path.push_back(kPathEnd);
  rasterizer.DrawPath(path.data(), x, y, false);
}
