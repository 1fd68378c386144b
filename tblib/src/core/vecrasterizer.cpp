// Scan conversion of paths at 4 x 4 subsamples into coverage rows, emitted as coloured lines.
#include "vecrasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "debug.h"

struct TVecRasterizer::Edge {
  float mX;         // x at the centre of the current scanline, quarter pixels
  float mStep;      // x change per scanline
  int32_t mTop;     // first scanline (relative to the glyph base)
  int32_t mBottom;  // last scanline, inclusive
  int32_t mNext;    // next edge of the same bucket
  uint16_t mGroup;  // 0 outline stroke, 1 bold stroke, 2 and above fill groups
  uint8_t mSlot;    // fill slot of a fill edge
  int8_t mDir;      // winding of a stroke edge: +1 downward, -1 upward
};

namespace {

constexpr int kHalfSpan = TVecRasterizer::kSpanLength / 2;
constexpr int kQuarterSpan = TVecRasterizer::kSpanLength * 4;
constexpr float kPathUnit = 1.0f / 128.0f;
constexpr int kOff = -1;  // fill group not filled

int16_t ReadS16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

int LayerOfSlot(int slot) {
  if (slot == 255) return 0;
  if (slot == 254) return 1;
  if (slot == 1) return 3;
  return 2;
}

// Index of the first subsample whose centre lies at or right of x.
inline int SampleIndex(float x) { return int(std::ceil(x - 0.5f)); }

}  // namespace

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

TVecRasterizer::TVecRasterizer(TTextDevice* device) : mDevice(device) {
  for (int slot = 0; slot < 256; ++slot) mSlotLayer[slot] = uint8_t(LayerOfSlot(slot));
  std::memset(mRamp, 0, sizeof mRamp);
  std::memset(mEdgeRamp, 0, sizeof mEdgeRamp);
  std::memset(mCells, 0, sizeof mCells);
  std::memset(mLayerTouched, 0, sizeof mLayerTouched);
  mEdges.reserve(512);
  mBuckets.assign(4096, -1);
  mScanCount = 4096;
  mScanOrigin = mScanCount / 2;
  mBatch.reserve(256);
  mBucketHeads.assign(kCacheBuckets, -1);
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

// ---- path reading and edges ----

void TVecRasterizer::ScanConvert(const uint8_t* path, int phaseX, int phaseY) {
  const float maxScale = std::max(std::fabs(mScaleX), std::fabs(mScaleY));
  const int needed = (int(std::min(maxScale, 1.0e5f)) + 1) * 1024;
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
  SetSlotColor(0, TTextColor{0, 0, 0, 0}, 1.0f);

  ReadPath(path, phaseX, phaseY);
  if (mEdges.empty()) return;

  mActive.clear();
  mGroupState.assign(size_t(mGroupCount), 0);
  const int first = mFirstScan, last = mLastScan;
  for (int r = first; r <= last; ++r) {
    // Ended edges leave, the others step to this scanline.
    size_t kept = 0;
    for (size_t i = 0; i < mActive.size(); ++i) {
      Edge& e = mEdges[size_t(mActive[i])];
      if (e.mBottom < r) continue;
      e.mX += e.mStep;
      mActive[kept++] = mActive[i];
    }
    mActive.resize(kept);
    int32_t& head = mBuckets[size_t(r + mScanOrigin)];
    for (int32_t e = head; e >= 0; e = mEdges[size_t(e)].mNext) mActive.push_back(e);
    head = -1;
    // Insertion sort: the order changes little from one scanline to the next.
    for (size_t i = 1; i < mActive.size(); ++i) {
      int32_t v = mActive[i];
      float vx = mEdges[size_t(v)].mX;
      size_t j = i;
      while (j > 0 && mEdges[size_t(mActive[j - 1])].mX > vx) {
        mActive[j] = mActive[j - 1];
        --j;
      }
      mActive[j] = v;
    }

    if (!mActive.empty()) {
      std::fill(mGroupState.begin(), mGroupState.end(), kOff);
      mGroupState[0] = mGroupState[1] = 0;
      int topGroup = -1;   // highest active group
      int curLayer = -1;   // layer of the span in progress
      int spanStart = 0;
      for (int32_t index : mActive) {
        const Edge& e = mEdges[size_t(index)];
        const int x = SampleIndex(e.mX);
        int32_t& state = mGroupState[e.mGroup];
        bool active;
        if (e.mGroup < 2) {
          state += e.mDir;
          active = state != 0;
        } else {
          state = state == kOff ? e.mSlot : kOff;
          active = state != kOff;
        }
        if (active) {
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
          int slot = topGroup < 2 ? 255 - topGroup : mGroupState[size_t(topGroup)];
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

void TVecRasterizer::ReadPath(const uint8_t* p, int phaseX, int phaseY) {
  float cx = 0, cy = 0;  // current point, font units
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
        cx = ReadS16(p) * kPathUnit;
        cy = ReadS16(p + 2) * kPathUnit;
        p += 4;
        break;
      case kPathLineTo: {
        const float x = ReadS16(p) * kPathUnit, y = ReadS16(p + 2) * kPathUnit;
        p += 4;
        AddSegment(cx, cy, x, y, phaseX, phaseY);
        cx = x;
        cy = y;
        break;
      }
      case kPathCurveTo: {
        const float qx = ReadS16(p) * kPathUnit, qy = ReadS16(p + 2) * kPathUnit;
        const float x = ReadS16(p + 4) * kPathUnit, y = ReadS16(p + 6) * kPathUnit;
        p += 8;
        float px = cx, py = cy;
        for (int i = 1; i <= 3; ++i) {
          const float t = float(i) / 3.0f, u = 1.0f - t;
          const float nx = i == 3 ? x : u * u * cx + 2 * u * t * qx + t * t * x;
          const float ny = i == 3 ? y : u * u * cy + 2 * u * t * qy + t * t * y;
          AddSegment(px, py, nx, ny, phaseX, phaseY);
          px = nx;
          py = ny;
        }
        cx = x;
        cy = y;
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
        return;
    }
  }
}

void TVecRasterizer::AddSegment(float x0, float y0, float x1, float y1, int phaseX, int phaseY) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0)) return;  // a zero-length segment has no direction to stroke
  for (int stroke = 0; stroke < 2; ++stroke) {
    if (!(mStrokeWidth[stroke] > 0) || mScaleX == 0) continue;
    const float d = mStrokeWidth[stroke] * 4.0f / std::fabs(mScaleX);
    const float ux = dx / len * d, uy = dy / len * d;  // along the segment
    const float nx = -uy, ny = ux;                     // across it
    const float hx[6] = {x0 - ux, x0 - nx, x1 - nx, x1 + ux, x1 + nx, x0 + nx};
    const float hy[6] = {y0 - uy, y0 - ny, y1 - ny, y1 + uy, y1 + ny, y0 + ny};
    for (int i = 0; i < 6; ++i) {
      const int j = (i + 1) % 6;
      AddEdge(hx[i], hy[i], hx[j], hy[j], 0, stroke, true, phaseX, phaseY);
    }
  }
  const int slot = mLeftSlot != 0 ? mLeftSlot : mRightSlot;
  AddEdge(x0, y0, x1, y1, slot, mGroup, false, phaseX, phaseY);
}

void TVecRasterizer::AddEdge(float x0, float y0, float x1, float y1, int slot, int group, bool stroke,
                             int phaseX, int phaseY) {
  if (mItalic) {
    x0 -= y0 / 3.0f;
    x1 -= y1 / 3.0f;
  }
  x0 *= mScaleX;
  y0 *= mScaleY;
  x1 *= mScaleX;
  y1 *= mScaleY;
  if (mRotSin != 0) {
    const float rx0 = x0 * mRotCos - y0 * mRotSin, ry0 = x0 * mRotSin + y0 * mRotCos;
    const float rx1 = x1 * mRotCos - y1 * mRotSin, ry1 = x1 * mRotSin + y1 * mRotCos;
    x0 = rx0;
    y0 = ry0;
    x1 = rx1;
    y1 = ry1;
  }
  x0 += float(phaseX);
  x1 += float(phaseX);
  y0 += float(phaseY);
  y1 += float(phaseY);
  int dir = 1;
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1;
  }
  if (!(y1 - y0 > 0)) return;  // horizontal, or not a number
  // Scanline r samples y = r + 0.5.
  const float topF = std::ceil(y0 - 0.5f), bottomF = std::ceil(y1 - 0.5f) - 1.0f;
  if (!(bottomF >= topF)) return;  // no scanline centre between the ends
  const int limit = mScanCount - mScanOrigin;
  if (!(topF >= float(-mScanOrigin) && topF < float(limit))) {
    const int iy1 = -1;
    ASSERT((iy1 >= 0) && (iy1 < mScanCount));
    return;
  }
  const int top = int(topF);
  const int bottom = int(std::min(bottomF, float(limit - 1)));
  const int iy1 = top + mScanOrigin;
  (void)iy1;
  Edge e;
  e.mStep = (x1 - x0) / (y1 - y0);
  e.mX = x0 + (float(top) + 0.5f - y0) * e.mStep;
  e.mTop = top;
  e.mBottom = bottom;
  e.mGroup = uint16_t(group);
  e.mSlot = uint8_t(stroke ? 0 : slot);
  e.mDir = int8_t(dir);
  e.mNext = mBuckets[size_t(iy1)];
  mBuckets[size_t(iy1)] = int32_t(mEdges.size());
  mEdges.push_back(e);
  mFirstScan = std::min(mFirstScan, top);
  mLastScan = std::max(mLastScan, bottom);
}

// ---- coverage rows ----

void TVecRasterizer::AccumulateSpan(int layer, int x1, int x2) {
  int s = x1 + kQuarterSpan / 2;
  int e = x2 + kQuarterSpan / 2 + 1;
  if (s < 0 || s >= kQuarterSpan || e < 0 || e >= kQuarterSpan) {
    const int ix1 = s / 4, ix2 = e / 4;
    ASSERT(ix1 >= 0);
    ASSERT(ix1 < kSpanLength);
    ASSERT(ix2 >= 0);
    ASSERT(ix2 < kSpanLength);
    if (e <= 0 || s >= kQuarterSpan) return;
    s = std::max(s, 0);
    e = std::min(e, kQuarterSpan);
  }
  const int cs = s >> 2, ce = e >> 2;
  int32_t* cells = mCells[layer];
  cells[cs] += 4 - (s & 3);
  cells[cs + 1] += s & 3;
  cells[ce] += (e & 3) - 4;
  cells[ce + 1] -= e & 3;
  mLayerTouched[layer] = true;
  mTouchedMin = std::min(mTouchedMin, cs);
  mTouchedMax = std::max(mTouchedMax, ce + 1);
}

void TVecRasterizer::EmitRow(int row) {
  if (mTouchedMax < 0) return;
  const int lo = mTouchedMin, hi = mTouchedMax;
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
        if (runValue > 0) EmitLine(runStart, i - 1, row, 0, layer, std::min(runValue, 32) - 1);
        runStart = i;
        runValue = value;
      }
    }
  }
  mTouchedMin = kSpanLength;
  mTouchedMax = -1;
}

void TVecRasterizer::EmitLine(int cell1, int cell2, int row, uint32_t color, int layer, int coverage) {
  if (coverage >= 0) color = mRamp[layer][coverage];
  PushLine(float(mBaseX + cell1 - kHalfSpan) + mOffsetStartX, float(mBaseX + cell2 - kHalfSpan) + mOffsetEndX,
           float(mBaseY + row) + mOffsetY, color);
  if (mRecording && coverage >= 0)
    mRecords.push_back(SpanRecord{int16_t(cell1 - kHalfSpan), int16_t(cell2 - kHalfSpan), int16_t(row),
                                  uint8_t(coverage), uint8_t(layer)});
}

void TVecRasterizer::PushLine(float x1, float x2, float y, uint32_t color) {
  mBatch.push_back(TTextVertex{x1, y, 0.0f, 1.0f, color, 0, 0.0f, 0.0f});
  mBatch.push_back(TTextVertex{x2, y, 0.0f, 1.0f, color, 0, 0.0f, 0.0f});
  if (int(mBatch.size()) >= mBatchSize) FlushLines();
}

void TVecRasterizer::FlushLines() {
  if (mBatch.empty()) return;
  if (mDevice) mDevice->DrawLines(mBatch.data(), int(mBatch.size()));
  mBatch.clear();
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
