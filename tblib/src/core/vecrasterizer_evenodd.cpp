// Plain fills and single-slot shapes by crossing parity: bit rows, running XOR, cell counts.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/vecrasterizer_local.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace vecdraw;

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
      const int n = *p++;
      slot = n == 0 ? 0 : std::min(n, 253);  // no colours are defined: the operand, as ReadPath takes it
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
  const int hi = SampleIndex(hix + 1.0f) + kRowHalf;
  // Shapes reaching past the row's right end take the edge list, which drops those crossings.
  if (hi >= kRowBits) return false;
  const int wordLo = lo >> 6, words = (std::max(hi, lo) >> 6) - wordLo + 1;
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
      const int index = std::clamp(RowIndex(fx), minIndex, maxIndex);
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
