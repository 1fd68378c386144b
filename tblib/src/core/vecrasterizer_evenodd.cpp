// Plain fills and single-slot shapes by crossing parity: bit rows, running XOR, cell counts.
#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

#include "core/vecrasterizer_local.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace vecdraw;

// Emits the runs of equal coverage of one pixel row from mRowCells (the row's cells from
// firstCell on) and mRowChanges: a bit per cell whose value differs from the one before, and one
// past the last cell, changeCount in all. Each change ends the run before it. Runs of coverage 0
// are written too but not kept (the batch count does not advance), which spares a branch per
// run; the loop takes one exit per 64 cells.
inline __attribute__((always_inline)) void TVecRasterizer::EmitRowRuns(int firstCell, int cells, int row, int layer,
                                                                      int changeCount) {
  const float x1Base = float(mBaseX - kHalfSpan + firstCell) + mOffsetStartX;
  const float x2Base = float(mBaseX - kHalfSpan + firstCell) + mOffsetEndX - 1.0f;
  const float y = float(mBaseY + row) + mOffsetY;
  const uint32_t* ramp = mRamp[layer];
  const int masks = cells / 64 + 1;
  // The loop over the changes; checked: may flush and record inside it.
  auto runs = [&](auto checked) {
    int count = mBatchCount;
    int runStart = 0, runValue = 0;
    float start = 0.0f;  // runStart as a float
    for (int m = 0; m < masks; ++m) {
      for (uint64_t changes = mRowChanges[m]; changes; changes &= changes - 1) {
        const int end = m * 64 + __builtin_ctzll(changes);
        const float endX = float(end);
        TTextVertex* out = mBatch + count;
        const uint32_t color = ramp[(runValue - 1) & 31];
        out[0].mX = x1Base + start;
        out[0].mY = y;
        out[0].mDiffuse = color;
        out[1].mX = x2Base + endX;
        out[1].mY = y;
        out[1].mDiffuse = color;
        count += runValue > 0 ? 2 : 0;
        if constexpr (decltype(checked)::value) {
          if (mRecording && runValue > 0)
            mRecords.push_back(SpanRecord{int16_t(firstCell + runStart - kHalfSpan),
                                          int16_t(firstCell + end - 1 - kHalfSpan), int16_t(row),
                                          uint8_t(runValue - 1), uint8_t(layer)});
          if (count >= mBatchSize) {
            mBatchCount = count;
            FlushLines();
            count = 0;
          }
        }
        runStart = end;
        start = endX;
        runValue = mRowCells[end];
      }
    }
    mBatchCount = count;
  };
  // A row that fits the batch needs no flush or record inside the loop.
  if (!mRecording && mBatchCount + 2 * changeCount <= mBatchSize) {
    runs(std::false_type{});
    if (mBatchCount >= mBatchSize) FlushLines();
  } else {
    runs(std::true_type{});
  }
}

// Per pixel row, portable form: the running XOR of each of its four scanlines gives the
// subsamples inside; their count per cell (4 bits a cell a scanline) is summed in byte lanes,
// even cells in lo and odd cells in hi. A word without crossings is inside or outside by the
// carries alone.
void TVecRasterizer::EvenOddRowsPortable(int rowBase, int rowEnd, int wordLo, int words, int layer) {
  constexpr uint64_t k55 = 0x5555555555555555ull, k33 = 0x3333333333333333ull, k0F = 0x0F0F0F0F0F0F0F0Full;
  constexpr uint64_t kBytes = 0x0101010101010101ull;
  for (int r = rowBase; r <= rowEnd; r += 4) {
    const uint64_t* b = mBits.data() + size_t(r - rowBase) * size_t(words);
    uint64_t carry[4] = {0, 0, 0, 0};
    uint8_t last = 0;
    int changeCount = 0;
    std::memset(mRowChanges, 0, sizeof(uint64_t) * size_t(words / 4 + 1));
    for (int w = 0; w < words; ++w) {
      const uint64_t t[4] = {b[w], b[w + words], b[w + 2 * words], b[w + 3 * words]};
      uint64_t sumLo, sumHi;
      if ((t[0] | t[1] | t[2] | t[3]) == 0) {
        sumLo = sumHi = uint64_t((carry[0] & 4) + (carry[1] & 4) + (carry[2] & 4) + (carry[3] & 4)) * kBytes;
      } else {
        sumLo = sumHi = 0;
        for (int k = 0; k < 4; ++k) {
          uint64_t prefix = t[k];
          prefix ^= prefix << 1;
          prefix ^= prefix << 2;
          prefix ^= prefix << 4;
          prefix ^= prefix << 8;
          prefix ^= prefix << 16;
          prefix ^= prefix << 32;
          uint64_t x = prefix ^ carry[k];
          carry[k] ^= uint64_t(0) - (prefix >> 63);  // the word's parity
          x = x - ((x >> 1) & k55);
          x = (x & k33) + ((x >> 2) & k33);
          sumLo += x & k0F;
          sumHi += (x >> 4) & k0F;
        }
      }
      uint8_t* values = mRowCells + 16 * w;
      uint64_t changes = 0;
      for (int i = 0; i < 8; ++i) {
        values[2 * i] = uint8_t(sumLo >> (8 * i));
        values[2 * i + 1] = uint8_t(sumHi >> (8 * i));
      }
      for (int j = 0; j < 16; ++j) {
        changes |= uint64_t(values[j] != last) << j;
        last = values[j];
      }
      mRowChanges[w >> 2] |= changes << (16 * (w & 3));
      changeCount += __builtin_popcountll(changes);
    }
    mRowChanges[words >> 2] |= uint64_t(1) << (16 * (words & 3));  // the row's end
    EmitRowRuns(wordLo * 16, words * 16, r >> 2, layer, changeCount + 1);
  }
}

#if defined(__x86_64__)
namespace {

#define TB_VECTOR_FN __attribute__((target("ssse3,pclmul,popcnt"), always_inline)) inline

// Running XOR of both 64-bit lanes: a carry-less multiply by all ones folds every lower bit in
// at once; the low half of each product is the lane's prefix.
TB_VECTOR_FN __m128i RunningXor(__m128i t) {
  const __m128i ones = _mm_set1_epi64x(-1);
  return _mm_unpacklo_epi64(_mm_clmulepi64_si128(t, ones, 0x00), _mm_clmulepi64_si128(t, ones, 0x01));
}

// Set bits in each low nibble (even cells) and each high nibble (odd cells), by table.
TB_VECTOR_FN __m128i CountLowNibbles(__m128i x) {
  const __m128i table = _mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  return _mm_shuffle_epi8(table, _mm_and_si128(x, _mm_set1_epi8(0x0F)));
}
TB_VECTOR_FN __m128i CountHighNibbles(__m128i x) { return CountLowNibbles(_mm_srli_epi16(x, 4)); }

// All ones in a lane whose top bit is set.
TB_VECTOR_FN __m128i TopBitMask(__m128i x) {
  return _mm_shuffle_epi32(_mm_srai_epi32(x, 31), _MM_SHUFFLE(3, 3, 1, 1));
}

TB_VECTOR_FN __m128i LoadPair(const uint64_t* a, const uint64_t* b) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
}

#undef TB_VECTOR_FN

}  // namespace

// The same with vector registers, two scanlines a register, without a branch per word.
__attribute__((target("ssse3,pclmul,popcnt"))) void TVecRasterizer::EvenOddRowsVector(int rowBase, int rowEnd, int wordLo,
                                                                             int words, int layer) {
  const size_t stride = size_t(words);
  for (int r = rowBase; r <= rowEnd; r += 4) {
    const uint64_t* b = mBits.data() + size_t(r - rowBase) * stride;
    __m128i carry01 = _mm_setzero_si128(), carry23 = _mm_setzero_si128();  // all ones inside
    __m128i previous = _mm_setzero_si128();  // the cells before: outside
    int changeCount = 0;
    uint64_t mask = 0;  // changes of the words since the last multiple of four
    for (int w = 0; w < words; ++w) {
      const uint64_t* q = b + w;
      const __m128i p01 = RunningXor(LoadPair(q, q + stride));
      const __m128i p23 = RunningXor(LoadPair(q + 2 * stride, q + 3 * stride));
      const __m128i x01 = _mm_xor_si128(p01, carry01), x23 = _mm_xor_si128(p23, carry23);
      // A word of odd parity flips the inside state of the words after it.
      carry01 = _mm_xor_si128(carry01, TopBitMask(p01));
      carry23 = _mm_xor_si128(carry23, TopBitMask(p23));
      __m128i even = _mm_add_epi8(CountLowNibbles(x01), CountLowNibbles(x23));
      __m128i odd = _mm_add_epi8(CountHighNibbles(x01), CountHighNibbles(x23));
      even = _mm_add_epi8(even, _mm_unpackhi_epi64(even, even));
      odd = _mm_add_epi8(odd, _mm_unpackhi_epi64(odd, odd));
      const __m128i v = _mm_unpacklo_epi8(even, odd);  // sixteen cells in order
      _mm_storeu_si128(reinterpret_cast<__m128i*>(mRowCells + 16 * w), v);
      const __m128i before = _mm_alignr_epi8(v, previous, 15);
      const uint64_t changes = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, before))) & 0xFFFFu;
      mask |= changes << (16 * (w & 3));
      if ((w & 3) == 3) {
        mRowChanges[w >> 2] = mask;
        mask = 0;
      }
      changeCount += _mm_popcnt_u32(uint32_t(changes));
      previous = v;
    }
    mRowChanges[words >> 2] = mask | uint64_t(1) << (16 * (words & 3));  // the row's end
    EmitRowRuns(wordLo * 16, words * 16, r >> 2, layer, changeCount + 1);
  }
}
#endif

void TVecRasterizer::EvenOddRows(int rowBase, int rowEnd, int wordLo, int words, int layer) {
#if defined(__x86_64__)
  if (mUseVectorRows) {
    EvenOddRowsVector(rowBase, rowEnd, wordLo, words, layer);
    return;
  }
#endif
  EvenOddRowsPortable(rowBase, rowEnd, wordLo, words, layer);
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
    uint64_t* bits = mBits.data() + size_t(e.mTop - rowBase) * size_t(words);
    int64_t x = e.mX;
    for (int r = e.mTop; r <= e.mBottom; ++r, x += e.mStep, bits += words) {
      int index = RowIndex(x);
      if (index >= kRowBits) continue;
      index = std::clamp(index, minIndex, maxIndex) - minIndex;
      bits[index >> 6] ^= uint64_t(1) << (index & 63);
    }
  }
  EvenOddRows(rowBase, rowEnd, wordLo, words, layer);
  return true;
}

// ---- plain fills straight from the path ----

// A path of one fill group and one slot (every glyph the converter writes) crosses the even-odd
// bits straight from its segments: one pass reads the path into transformed points by contour
// and finds their bounds, a second toggles. Other paths return false and take the edge list.
inline __attribute__((always_inline)) bool TVecRasterizer::ConvertPlainFillBody(const uint8_t* path) {
  int slot = 1;
  bool drawn = false;
  float lox = 1e30f, hix = -1e30f, loy = 1e30f, hiy = -1e30f;
  mContourEnds.clear();
  // Points are written through out; each command adds at most three.
  if (mPoints.size() < 64) mPoints.resize(64);
  TPoint* out = mPoints.data();
  // A transformed point (path coordinates are not kept: curves are divided after the transform).
  auto emit = [&](float tx, float ty) {
    TPoint q{0, 0, tx, ty, CeilToInt(ty - 0.5f)};
    lox = std::min(lox, tx);
    hix = std::max(hix, tx);
    loy = std::min(loy, ty);
    hiy = std::max(hiy, ty);
    *out++ = q;
  };
  // The transform by path coordinates as stored (1/128 units): scaling by a power of two is
  // exact, so this gives Transform's results.
  const float xx = mXx * kPathUnit, xy = mXy * kPathUnit, yx = mYx * kPathUnit, yy = mYy * kPathUnit;
  auto transform = [&](const uint8_t* q, float* tx, float* ty) {
    const float x = float(ReadS16(q)), y = float(ReadS16(q + 2));
    *tx = xx * x + xy * y + mPhaseX;
    *ty = yx * x + yy * y + mPhaseY;
  };
  auto point = [&](const uint8_t* q) {
    float tx, ty;
    transform(q, &tx, &ty);
    emit(tx, ty);
  };
  emit(mPhaseX, mPhaseY);  // the current point, the origin; a path may draw before its first move
  // Crossing parity pairs the crossings of closed contours only (an open one would leave the
  // rest of its scanlines inside): contours are compared by their stored start and end points.
  uint32_t start = 0, current = 0;
  bool open = false;  // the contour in progress has segments
  auto raw = [](const uint8_t* q) {
    uint32_t v;
    std::memcpy(&v, q, 4);
    return v;
  };
  for (const uint8_t* p = path;;) {
    const uint8_t cmd = *p++;
    if (out + 3 > mPoints.data() + mPoints.size()) {
      const size_t used = size_t(out - mPoints.data());
      mPoints.resize(mPoints.size() * 2);
      out = mPoints.data() + used;
    }
    if (cmd == kPathLeftFill && !drawn) {
      const int n = *p++;
      slot = n == 0 ? 0 : std::min(n, 253);  // no colours are defined: the operand, as ReadPath takes it
    } else if (cmd == kPathMoveTo) {
      if (open && current != start) return false;
      start = current = raw(p);
      open = false;
      const size_t count = size_t(out - mPoints.data());
      if (count > 1 || drawn) {
        mContourEnds.push_back(uint32_t(count));
      } else {
        // Nothing drawn from the points so far: the move replaces them.
        out = mPoints.data();
        lox = loy = 1e30f;
        hix = hiy = -1e30f;
      }
      point(p);
      p += 4;
    } else if (cmd == kPathLineTo) {
      point(p);
      current = raw(p);
      drawn = open = true;
      p += 4;
    } else if (cmd == kPathCurveTo) {
      float qx, qy, x, y;
      transform(p, &qx, &qy);
      transform(p + 4, &x, &y);
      current = raw(p + 4);
      p += 8;
      float x1, y1, x2, y2;
      CurveThirds(out[-1].mTx, qx, x, &x1, &x2);
      CurveThirds(out[-1].mTy, qy, y, &y1, &y2);
      emit(x1, y1);
      emit(x2, y2);
      emit(x, y);
      drawn = open = true;
    } else if (cmd >= kPathNewGroup && cmd <= kPathColor) {
      return false;  // groups, right fills, colours, or a fill set after drawing
    } else {
      break;
    }
  }
  if (open && current != start) return false;
  if (!drawn || slot == 0) return true;
  mContourEnds.push_back(uint32_t(out - mPoints.data()));
  const int layer = mSlotLayer[slot];
  mSingleSlot = slot;

  constexpr int kRowBits = kQuarterSpan;
  // The points bound every crossing between them: the scanlines from the top point's to the
  // one above the bottom point's, and a quarter pixel of margin across (the crossings are
  // computed from one end).
  const int rowBase = CeilToInt(loy - 0.5f) & ~3, rowEnd = (CeilToInt(hiy - 0.5f) - 1) | 3;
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
  // Fixed-point crossings whose bit lies in minIndex .. maxIndex (see RowIndex).
  const int64_t loFixed = int64_t(minIndex + kIndexBias) << 32, hiFixed = int64_t(maxIndex + 1 + kIndexBias) << 32;
  auto segment = [&](const TPoint& a, const TPoint& b) {
    if (a.mRow == b.mRow) return;
    const bool down = a.mRow < b.mRow;
    const TPoint& u = down ? a : b;  // upper end
    const TPoint& d = down ? b : a;
    const float step = (d.mTx - u.mTx) / (d.mTy - u.mTy);
    const float x0 = u.mTx + (float(u.mRow) + 0.5f - u.mTy) * step;
    const int64_t fstep = ToFixed(std::min(std::max(step, -65536.0f), 65536.0f));
    // The rows lie in rowBase .. rowEnd + 1: their bounds come from the same values.
    const int first = u.mRow, end = d.mRow;
    int64_t fx = CrossingFixed(x0);
    uint64_t* bits = mBits.data() + ptrdiff_t(first - rowBase) * words;
    // The crossings move monotonically: with both ends inside the rows' bits, all are.
    const int64_t lastFx = fx + int64_t(end - 1 - first) * fstep;
    if (std::min(fx, lastFx) >= loFixed && std::max(fx, lastFx) < hiFixed) {
      fx -= loFixed;  // now the bit index from minIndex, in the high half
      for (int r = first; r < end; ++r, fx += fstep, bits += words) {
        const uint32_t index = uint32_t(fx >> 32);
        bits[index >> 6] ^= uint64_t(1) << (index & 63);
      }
      return;
    }
    for (int r = first; r < end; ++r, fx += fstep, bits += words) {
      const int index = std::clamp(RowIndex(fx), minIndex, maxIndex) - minIndex;
      bits[index >> 6] ^= uint64_t(1) << (index & 63);
    }
  };
  const TPoint* points = mPoints.data();
  size_t begin = 0;
  for (const uint32_t contourEnd : mContourEnds) {
    for (size_t i = begin + 1; i < contourEnd; ++i) segment(points[i - 1], points[i]);
    begin = contourEnd;
  }
  EvenOddRows(rowBase, rowEnd, wordLo, words, layer);
  return true;
}

#if defined(__x86_64__)
// The same compiled with BMI2, whose shifts need no count register.
__attribute__((target("bmi2"))) bool TVecRasterizer::ConvertPlainFillBmi2(const uint8_t* path) {
  return ConvertPlainFillBody(path);
}
#endif

bool TVecRasterizer::ConvertPlainFill(const uint8_t* path) {
#if defined(__x86_64__)
  if (mUseBmi2) return ConvertPlainFillBmi2(path);
#endif
  return ConvertPlainFillBody(path);
}
