// Internals shared by the rasteriser's files: the edge record, rounding helpers, line output.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vecrasterizer.h"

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

namespace vecdraw {

constexpr int kHalfSpan = TVecRasterizer::kSpanLength / 2;
constexpr int kQuarterSpan = TVecRasterizer::kSpanLength * 4;
constexpr int kRowHalf = kQuarterSpan / 2;  // subsamples left of the glyph base in a row
constexpr float kPathUnit = 1.0f / 128.0f;
constexpr int kOff = -1;  // fill group not filled

inline int16_t ReadS16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

// Whether the processor has the vector instructions of the fast even-odd rows.
#if defined(__x86_64__)
inline const bool kHasClmul =
    __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
inline const bool kHasBmi2 = __builtin_cpu_supports("bmi2");
#else
inline const bool kHasClmul = false;
inline const bool kHasBmi2 = false;
#endif

inline int LayerOfSlot(int slot) {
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

// A quadratic is drawn as three segments through B(1/3) and B(2/3): Bernstein weights
// (4, 4, 1) / 9 and (1, 4, 4) / 9 of start, control and end, one coordinate at a time.
inline void CurveThirds(float start, float control, float end, float* third, float* twoThirds) {
  constexpr float k = 1.0f / 9.0f;
  *third = (4 * start + 4 * control + end) * k;
  *twoThirds = (start + 4 * control + 4 * end) * k;
}

}  // namespace vecdraw

// One line of equal coverage: cells cell1 .. cell2 of a pixel row, coloured from the layer's ramp
// (or the given colour when coverage is -1); recorded for the span cache while recording.
inline __attribute__((always_inline)) void TVecRasterizer::EmitSpanLine(int cell1, int cell2, int row, uint32_t color,
                                                                      int layer, int coverage) {
  if (coverage >= 0) color = mRamp[layer][coverage];
  // Only position and colour change; the other fields were set once (see the constructor)
  // and the device only reads the batch.
  const float y = float(mBaseY + row) + mOffsetY;
  TTextVertex* v = mBatch + mBatchCount;
  v[0].mX = float(mBaseX + cell1 - vecdraw::kHalfSpan) + mOffsetStartX;
  v[0].mY = y;
  v[0].mDiffuse = color;
  v[1].mX = float(mBaseX + cell2 - vecdraw::kHalfSpan) + mOffsetEndX;
  v[1].mY = y;
  v[1].mDiffuse = color;
  mBatchCount += 2;
  if (mBatchCount >= mBatchSize) FlushLines();
  if (mRecording && coverage >= 0)
    mRecords.push_back(SpanRecord{int16_t(cell1 - vecdraw::kHalfSpan), int16_t(cell2 - vecdraw::kHalfSpan), int16_t(row),
                                  uint8_t(coverage), uint8_t(layer)});
}
