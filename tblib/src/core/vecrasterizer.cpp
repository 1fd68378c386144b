// Scan conversion of paths at 4 x 4 subsamples into coverage rows, emitted as coloured lines.
#include "vecrasterizer.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

#include "debug.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

struct TVecRasterizer::Edge {
  // x at the centre of the current scanline in 32.32 fixed point, biased: the integer part is
  // the subsample index in the row (floor of x + 0.5, plus the half row) plus kIndexBias.
  int64_t mX;
  int64_t mStep;  // x change per scanline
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
constexpr int kRowHalf = kQuarterSpan / 2;  // subsamples left of the glyph base in a row
constexpr float kPathUnit = 1.0f / 128.0f;
constexpr int kOff = -1;  // fill group not filled

int16_t ReadS16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

#if defined(__x86_64__)
const bool kHasClmul = __builtin_cpu_supports("pclmul");
#else
const bool kHasClmul = false;
#endif

int LayerOfSlot(int slot) {
  if (slot == 255) return 0;
  if (slot == 254) return 1;
  if (slot == 1) return 3;
  return 2;
}

// Smallest integer not below v, for |v| < 16384 (the scale limit keeps points within that).
inline int CeilToInt(float v) {
  constexpr float kBias = 16384.0f;  // kBias - v stays positive, so truncation floors it
  return int(kBias) - int(kBias - v);
}

// Index of the first subsample whose centre lies right of x (centres on x count to the left).
constexpr int kIndexBias = 16384;

// Subsample index in the row (0 .. 3199 within it) of an edge's fixed-point x.
inline int RowIndex(int64_t fx) { return int(fx >> 32) - kIndexBias; }

// A float in 32.32 fixed point: scaling by 2^32 is exact, and so is the conversion.
inline int64_t ToFixed(float v) { return int64_t(v * 4294967296.0f); }

// The fixed-point x of a crossing at x (quarter pixels from the glyph base).
inline int64_t CrossingFixed(float x) {
  return ToFixed(x + 0.5f) + (int64_t(kRowHalf + kIndexBias) << 32);
}

// The scale limit keeps |x| below 16384, so the sum stays positive.
inline int SampleIndex(float x) {
  constexpr float kBias = 16384.0f;  // keeps the value positive, so truncation floors
  return int(x + (0.5f + kBias)) - int(kBias);
}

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

TVecRasterizer::TVecRasterizer(TTextDevice* device) : mDevice(device), mUseClmul(kHasClmul) {
  for (int slot = 0; slot < 256; ++slot) mSlotLayer[slot] = uint8_t(LayerOfSlot(slot));
  std::memset(mRamp, 0, sizeof mRamp);
  std::memset(mEdgeRamp, 0, sizeof mEdgeRamp);
  std::memset(mCells, 0, sizeof mCells);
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

// One line of equal coverage: cells cell1 .. cell2 of a pixel row, coloured from the layer's ramp
// (or the given colour when coverage is -1); recorded for the span cache while recording.
inline __attribute__((always_inline)) void TVecRasterizer::EmitSpanLine(int cell1, int cell2, int row, uint32_t color,
                                                                      int layer, int coverage) {
  if (coverage >= 0) color = mRamp[layer][coverage];
  // Only position and colour change; the other fields were set once (see the constructor)
  // and the device only reads the batch.
  const float y = float(mBaseY + row) + mOffsetY;
  TTextVertex* v = mBatch + mBatchCount;
  v[0].mX = float(mBaseX + cell1 - kHalfSpan) + mOffsetStartX;
  v[0].mY = y;
  v[0].mDiffuse = color;
  v[1].mX = float(mBaseX + cell2 - kHalfSpan) + mOffsetEndX;
  v[1].mY = y;
  v[1].mDiffuse = color;
  mBatchCount += 2;
  if (mBatchCount >= mBatchSize) FlushLines();
  if (mRecording && coverage >= 0)
    mRecords.push_back(SpanRecord{int16_t(cell1 - kHalfSpan), int16_t(cell2 - kHalfSpan), int16_t(row),
                                  uint8_t(coverage), uint8_t(layer)});
}

void TVecRasterizer::EmitLine(int cell1, int cell2, int row, uint32_t color, int layer, int coverage) {
  EmitSpanLine(cell1, cell2, row, color, layer, coverage);
}

// ---- one fill group: even-odd by crossing parity ----

namespace {

// Running XOR of a word: bit i becomes the XOR of bits 0 .. i.
template <bool kClmul>
__attribute__((target("pclmul"), always_inline)) inline uint64_t RunningXorWord(uint64_t x) {
  if constexpr (kClmul) {
    // A carry-less multiply by all ones folds every lower bit in at once.
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(int64_t(x)), _mm_set1_epi64x(-1), 0x00);
    return uint64_t(_mm_cvtsi128_si64(product));
  } else {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
  }
}

}  // namespace

void TVecRasterizer::SetCarrylessMultiply(bool on) { mUseClmul = on && kHasClmul; }

// Emits the runs of one word of 16 cells that end in it; a run may continue into the next.
inline __attribute__((always_inline)) void TVecRasterizer::EmitCoverageWord(uint64_t lo, uint64_t hi,
                                                                          int firstCell, int row, int layer,
                                                                          int& runStart, int& runValue) {
  // Sixteen cell values, in cell order: even cells from lo, odd cells from hi.
  alignas(16) uint8_t values[16];
  uint32_t changes = 0;  // cells where the value differs from the one before
#ifdef __SSE2__
  const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(lo)), _mm_cvtsi64_si128(int64_t(hi)));
  _mm_store_si128(reinterpret_cast<__m128i*>(values), v);
  const __m128i before = _mm_or_si128(_mm_slli_si128(v, 1), _mm_cvtsi32_si128(runValue & 0xFF));
  changes = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, before))) & 0xFFFFu;
#else
  for (int i = 0; i < 8; ++i) {
    values[2 * i] = uint8_t(lo >> (8 * i));
    values[2 * i + 1] = uint8_t(hi >> (8 * i));
  }
  for (int j = 0; j < 16; ++j)
    if (values[j] != (j == 0 ? uint8_t(runValue) : values[j - 1])) changes |= 1u << j;
#endif
  if (!changes) return;
  // Each change ends the run before it. Runs of coverage 0 are written too but not kept (the
  // batch count does not advance), which spares a branch per run.
  const float x1Base = float(mBaseX - kHalfSpan) + mOffsetStartX;
  const float x2Base = float(mBaseX - kHalfSpan) + mOffsetEndX - 1.0f;
  const float y = float(mBaseY + row) + mOffsetY;
  const uint32_t* ramp = mRamp[layer];
  do {
    const int j = __builtin_ctz(changes);
    changes &= changes - 1;
    const int end = firstCell + j;
    TTextVertex* out = mBatch + mBatchCount;
    const uint32_t color = ramp[(runValue - 1) & 31];
    out[0].mX = x1Base + float(runStart);
    out[0].mY = y;
    out[0].mDiffuse = color;
    out[1].mX = x2Base + float(end);
    out[1].mY = y;
    out[1].mDiffuse = color;
    if (runValue > 0) {
      if (mRecording)
        mRecords.push_back(SpanRecord{int16_t(runStart - kHalfSpan), int16_t(end - 1 - kHalfSpan), int16_t(row),
                                      uint8_t(runValue - 1), uint8_t(layer)});
      mBatchCount += 2;
      if (mBatchCount >= mBatchSize) FlushLines();
    }
    runStart = end;
    runValue = values[j];
  } while (changes);
}

// Per pixel row: the running XOR of each of its four scanlines gives the subsamples inside;
// their count per cell (4 bits a cell a scanline) is summed in byte lanes, even cells in lo and
// odd cells in hi. A word without crossings is inside or outside by the carries alone.
template <bool kClmul>
__attribute__((target("pclmul"))) void TVecRasterizer::EvenOddRows(int rowBase, int rowEnd, int wordLo, int words,
                                                                   int layer) {
  constexpr uint64_t k55 = 0x5555555555555555ull, k33 = 0x3333333333333333ull, k0F = 0x0F0F0F0F0F0F0F0Full;
  constexpr uint64_t kBytes = 0x0101010101010101ull;
  for (int r = rowBase; r <= rowEnd; r += 4) {
    const uint64_t* b = mBits.data() + size_t(r - rowBase) * size_t(words);
    uint64_t carry[4] = {0, 0, 0, 0};
    int runStart = 0, runValue = 0;
    for (int w = 0; w < words; ++w) {
      const uint64_t t[4] = {b[w], b[w + words], b[w + 2 * words], b[w + 3 * words]};
      uint64_t sumLo, sumHi;
      if ((t[0] | t[1] | t[2] | t[3]) == 0) {
        sumLo = sumHi = uint64_t((carry[0] & 4) + (carry[1] & 4) + (carry[2] & 4) + (carry[3] & 4)) * kBytes;
      } else {
        sumLo = sumHi = 0;
        for (int k = 0; k < 4; ++k) {
          const uint64_t prefix = RunningXorWord<kClmul>(t[k]);
          uint64_t x = prefix ^ carry[k];
          carry[k] ^= uint64_t(0) - (prefix >> 63);  // the word's parity
          x = x - ((x >> 1) & k55);
          x = (x & k33) + ((x >> 2) & k33);
          sumLo += x & k0F;
          sumHi += (x >> 4) & k0F;
        }
      }
      EmitCoverageWord(sumLo, sumHi, (wordLo + w) * 16, r >> 2, layer, runStart, runValue);
    }
    if (runValue > 0) EmitSpanLine(runStart, (wordLo + words) * 16 - 1, r >> 2, 0, layer, runValue - 1);
  }
}

// Each edge flips one bit per scanline at its crossing; a running XOR along the scanline then
// marks the subsamples inside, exactly as pairing the sorted crossings would. The same
// clamping applies: crossings left of the row start at its first subsample, crossings right
// of it are dropped.
bool TVecRasterizer::ScanConvertEvenOdd(int layer) {
  constexpr int kRowBits = kQuarterSpan;  // subsamples in a row
  const int rowBase = mFirstScan & ~3, rowEnd = mLastScan | 3;
  const int lo = std::clamp(SampleIndex(mMinX - 1.0f) + kRowBits / 2, 0, kRowBits - 1);
  const int hi = std::clamp(SampleIndex(mMaxX + 1.0f) + kRowBits / 2, 0, kRowBits - 1);
  const int wordLo = lo >> 6, wordHi = hi >> 6, words = wordHi - wordLo + 1;
  const size_t rows = size_t(rowEnd - rowBase + 1);
  if (rows * size_t(words) > (size_t(1) << 22)) return false;  // huge shapes take the general path
  mBits.assign(rows * size_t(words), 0);
  const int minIndex = wordLo * 64, maxIndex = (wordLo + words) * 64 - 1;
  for (const Edge& e : mEdges) {
    uint64_t* bits = mBits.data() + size_t(e.mTop - rowBase) * size_t(words) - wordLo;
    int64_t x = e.mX;
    for (int r = e.mTop; r <= e.mBottom; ++r, x += e.mStep, bits += words) {
      int index = RowIndex(x);
      if (index >= kRowBits) continue;
      index = std::clamp(index, minIndex, maxIndex);
      bits[index >> 6] ^= uint64_t(1) << (index & 63);
    }
  }
  if (mUseClmul)
    EvenOddRows<true>(rowBase, rowEnd, wordLo, words, layer);
  else
    EvenOddRows<false>(rowBase, rowEnd, wordLo, words, layer);
  return true;
}

// ---- plain fills straight from the path ----

// A path of one fill group and one slot (every glyph the converter writes) crosses the even-odd
// bits straight from its segments: a first pass finds the bounds, a second toggles. Other
// paths return false and take the edge list.
bool TVecRasterizer::ConvertPlainFill(const uint8_t* path) {
  int slot = 1, minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  bool drawn = false;
  auto extend = [&](const uint8_t* q) {
    const int x = ReadS16(q), y = ReadS16(q + 2);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  };
  for (const uint8_t* p = path;;) {
    const uint8_t cmd = *p++;
    if (cmd == kPathLeftFill && !drawn) {
      slot = *p++;  // no colours are defined, so the slot is the operand
    } else if (cmd == kPathMoveTo || cmd == kPathLineTo) {
      extend(p);
      drawn |= cmd == kPathLineTo;
      p += 4;
    } else if (cmd == kPathCurveTo) {
      extend(p);  // the curve lies in the hull of its points
      extend(p + 4);
      drawn = true;
      p += 8;
    } else if (cmd >= kPathNewGroup && cmd <= kPathColor) {
      return false;  // groups, right fills, colours, or a fill set after drawing
    } else {
      break;
    }
  }
  if (!drawn || slot == 0) return true;
  const int layer = mSlotLayer[slot];
  mSingleSlot = slot;

  // Bounds of the transformed hull (the current point starts at the origin).
  minX = std::min(minX, 0);
  maxX = std::max(maxX, 0);
  minY = std::min(minY, 0);
  maxY = std::max(maxY, 0);
  float lox = 1e30f, hix = -1e30f, loy = 1e30f, hiy = -1e30f;
  for (int c = 0; c < 4; ++c) {
    float tx, ty;
    Transform(float((c & 1) ? maxX : minX) * kPathUnit, float((c & 2) ? maxY : minY) * kPathUnit, &tx, &ty);
    lox = std::min(lox, tx);
    hix = std::max(hix, tx);
    loy = std::min(loy, ty);
    hiy = std::max(hiy, ty);
  }
  constexpr int kRowBits = kQuarterSpan;
  // A quarter pixel of margin: curve points are rounded and may leave the hull by a hair.
  const int rowBase = CeilToInt(loy - 1.5f) & ~3, rowEnd = (CeilToInt(hiy + 0.5f) - 1) | 3;
  const int lo = std::clamp(SampleIndex(lox - 1.0f) + kRowHalf, 0, kRowBits - 1);
  const int hi = std::clamp(SampleIndex(hix + 1.0f) + kRowHalf, 0, kRowBits - 1);
  const int wordLo = lo >> 6, words = (hi >> 6) - wordLo + 1;
  const size_t rows = size_t(rowEnd - rowBase + 1);
  if (rows * size_t(words) > (size_t(1) << 22)) return false;
  mBits.assign(rows * size_t(words), 0);
  const int minIndex = wordLo * 64, maxIndex = (wordLo + words) * 64 - 1;

  // Crossings as the edge list would place them (see PushEdge), toggled at once.
  auto segment = [&](const TPoint& a, const TPoint& b) {
    if (a.mRow == b.mRow) return;
    const TPoint& u = a.mRow < b.mRow ? a : b;  // upper end
    const TPoint& d = a.mRow < b.mRow ? b : a;
    const float step = (d.mTx - u.mTx) / (d.mTy - u.mTy);
    const float x0 = u.mTx + (float(u.mRow) + 0.5f - u.mTy) * step;
    const int64_t fstep = ToFixed(std::clamp(step, -65536.0f, 65536.0f));
    int64_t fx = CrossingFixed(x0);
    const int first = std::max(u.mRow, rowBase), end = std::min(d.mRow, rowEnd + 1);
    fx += int64_t(first - u.mRow) * fstep;
    uint64_t* bits = mBits.data() + size_t(first - rowBase) * size_t(words) - wordLo;
    for (int r = first; r < end; ++r, fx += fstep, bits += words) {
      int index = RowIndex(fx);
      if (index >= kRowBits) continue;
      index = std::clamp(index, minIndex, maxIndex);
      bits[index >> 6] ^= uint64_t(1) << (index & 63);
    }
  };
  auto point = [this](float x, float y) {
    TPoint q{x, y, 0, 0, 0};
    Transform(x, y, &q.mTx, &q.mTy);
    q.mRow = CeilToInt(q.mTy - 0.5f);
    return q;
  };
  TPoint cur = point(0, 0);
  for (const uint8_t* p = path;;) {
    const uint8_t cmd = *p++;
    if (cmd == kPathLeftFill) {
      ++p;
    } else if (cmd == kPathMoveTo) {
      cur = point(ReadS16(p) * kPathUnit, ReadS16(p + 2) * kPathUnit);
      p += 4;
    } else if (cmd == kPathLineTo) {
      const TPoint next = point(ReadS16(p) * kPathUnit, ReadS16(p + 2) * kPathUnit);
      p += 4;
      segment(cur, next);
      cur = next;
    } else if (cmd == kPathCurveTo) {
      const float qx = ReadS16(p) * kPathUnit, qy = ReadS16(p + 2) * kPathUnit;
      const float x = ReadS16(p + 4) * kPathUnit, y = ReadS16(p + 6) * kPathUnit;
      p += 8;
      const float cx = cur.mX, cy = cur.mY, k = 1.0f / 9.0f;
      const TPoint p1 = point((4 * cx + 4 * qx + x) * k, (4 * cy + 4 * qy + y) * k);
      const TPoint p2 = point((cx + 4 * qx + 4 * x) * k, (cy + 4 * qy + 4 * y) * k);
      const TPoint p3 = point(x, y);
      segment(cur, p1);
      segment(p1, p2);
      segment(p2, p3);
      cur = p3;
    } else {
      break;
    }
  }
  if (mUseClmul)
    EvenOddRows<true>(rowBase, rowEnd, wordLo, words, layer);
  else
    EvenOddRows<false>(rowBase, rowEnd, wordLo, words, layer);
  return true;
}

// ---- path reading and edges ----

// Whether no edge enters or leaves within scanlines r .. r + 3 and the sorted edges keep
// their order down to r + 3 (straight edges ordered at both ends are ordered between).
bool TVecRasterizer::FixedForRow(int r) const {
  for (int k = 1; k <= 3; ++k)
    if (mBuckets[size_t(r + k + mScanOrigin)] >= 0) return false;
  const Edge* active = mActive.data();
  const size_t n = mActive.size();
  int64_t previous = INT64_MIN;
  for (size_t i = 0; i < n; ++i) {
    if (active[i].mBottom < r + 3) return false;
    const int64_t x = active[i].mX + 3 * active[i].mStep;
    if (x < previous) return false;
    previous = x;
  }
  return true;
}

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

    if (singleLayer >= 0 && (r & 3) == 0 && r + 3 <= last && FixedForRow(r)) {
      // The same edges, in the same order, cross all four scanlines of this pixel row.
      for (int k = 0; k < 4; ++k) {
        for (size_t i = 0; i + 1 < n; i += 2) {
          const int a = RowIndex(active[i].mX + k * active[i].mStep) - kRowHalf;
          const int b = RowIndex(active[i + 1].mX + k * active[i + 1].mStep) - kRowHalf;
          if (b > a) AccumulateSpan(singleLayer, a, b - 1);
        }
      }
      for (size_t i = 0; i < n; ++i) active[i].mX += 3 * active[i].mStep;
      r += 3;
      EmitRow(r >> 2);
      continue;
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
  auto point = [this](float x, float y) {
    TPoint q{x, y, 0, 0, 0};
    Transform(x, y, &q.mTx, &q.mTy);
    q.mRow = CeilToInt(q.mTy - 0.5f);
    mFirstScan = std::min(mFirstScan, q.mRow);
    mLastScan = std::max(mLastScan, q.mRow - 1);
    mMinX = std::min(mMinX, q.mTx);
    mMaxX = std::max(mMaxX, q.mTx);
    return q;
  };
  TPoint cur = point(0, 0);  // the current point; a path may draw before its first move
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
        cur = point(ReadS16(p) * kPathUnit, ReadS16(p + 2) * kPathUnit);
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
        // Three segments through B(1/3) and B(2/3): Bernstein weights (4, 4, 1) / 9 and (1, 4, 4) / 9.
        const float cx = cur.mX, cy = cur.mY, k = 1.0f / 9.0f;
        const TPoint p1 = point((4 * cx + 4 * qx + x) * k, (4 * cy + 4 * qy + y) * k);
        const TPoint p2 = point((cx + 4 * qx + 4 * x) * k, (cy + 4 * qy + 4 * y) * k);
        const TPoint p3 = point(x, y);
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
