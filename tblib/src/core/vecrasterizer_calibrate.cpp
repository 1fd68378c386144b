// Measures which pixels the device lights for a line, and sets the line offsets to match.
#include <cstdint>

#include "debug.h"
#include "vecrasterizer.h"

namespace {

constexpr int kTests = 128;
constexpr int kRetryBatchSize = 64;

// Alpha is masked off, so a pixel holding only alpha counts as dark.
bool Lit(uint32_t pixel) { return (pixel & 0xFFFFFF) != 0; }

// Decodes n as mixed digits: n % 8 picks endX (-1 to 0.75), the next two bits startX (-1 to
// -0.25), n / 32 y (0 to 0.75). Test 41 gives startX -0.75, endX -0.75, y 0.25.
void TestOffsets(int n, float* startX, float* endX, float* y) {
  *startX = 0.25f * float((n % 32) / 8) - 1.0f;
  *endX = 0.25f * float(n % 8) - 1.0f;
  *y = 0.25f * float(n / 32);
}

}  // namespace

// Runs at most twice: a pass returns false only while the batch size differs from the retry size,
// and sets it before returning.
void TVecRasterizer::CalibrateText() {
  while (!RunCalibration()) {
  }
}

// One calibration pass; false when it must run again with the smaller batch.
bool TVecRasterizer::RunCalibration() {
  LogPrintf("TEXT CALLIBRATION pass 0");
  int best = -1, blank = 0;
  if (mDevice && mDevice->BeginCalibrationTarget()) {
    // Borrows slot 0's ramps for white; ScanConvert zeroes them again before it reads a path.
    SetSlotColor(0, TTextColor{1, 1, 1, 1}, 1.0f);
    SetPen(0, 0);
    mBaseX = mBaseY = 0;
    const uint32_t color = mEdgeRamp[mSlotLayer[0]][3];
    for (int n = 0; n < kTests; ++n) {
      float sx, ex, y;
      TestOffsets(n, &sx, &ex, &y);
      SetLineOffsets(sx, ex, y);
      // One-pixel spans at quarter pixels 4 + 16n .. 7 + 16n (row 1) and 8 + 16n .. 11 + 16n (row 2),
      // in cells relative to the pen.
      const int p = 1 + 4 * n;
      EmitLine(p + kSpanLength / 2, p + kSpanLength / 2, 1, color, 0, -1);
      EmitLine(p + 1 + kSpanLength / 2, p + 1 + kSpanLength / 2, 2, color, 0, -1);
    }
    // Lines still in the batch must reach the device while the calibration target is current.
    FlushLines();
    mDevice->EndCalibrationTarget();

    LogPrintf("TEXT CALLIBRATION pass 1");
    const uint32_t* pixels = nullptr;
    int pitch = 0;
    if (mDevice->LockCalibrationTarget(&pixels, &pitch) && pixels) {
      uint64_t bestSum = 0;
      for (int n = 0; n < kTests; ++n) {
        const int p = 1 + 4 * n;
        auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(pitch) + size_t(x)]; };
        // Entries 1 and 5 are the two wanted pixels; the rest are their direct neighbours, two of
        // them shared by both.
        const uint32_t px[8] = {at(p - 1, 1), at(p, 1),     at(p + 1, 1), at(p, 0),
                                at(p, 2),     at(p + 1, 2), at(p + 2, 2), at(p + 1, 3)};
        float sx, ex, y;
        TestOffsets(n, &sx, &ex, &y);
        LogPrintf("TEXT CALLIBRATION PIXELS x1: %f x2: %f y: %f: %08x %08x %08x %08x %08x %08x %08x %08x\n", sx,
                  ex, y, px[0], px[1], px[2], px[3], px[4], px[5], px[6], px[7]);
        bool anyLit = false, others = false;
        for (int i = 0; i < 8; ++i) {
          anyLit |= Lit(px[i]);
          if (i != 1 && i != 5) others |= Lit(px[i]);
        }
        if (!anyLit) ++blank;
        if (Lit(px[1]) && Lit(px[5]) && !others) {
          LogPrintf("TEXT CALLIBRATION SUCCESS: %f %f %f\n", sx, ex, y);
          const uint64_t sum = uint64_t(px[1]) + uint64_t(px[5]);
          // The brightest pair wins, and a tie keeps the lowest n.
          if (best < 0 || sum > bestSum) {
            best = n;
            bestSum = sum;
          }
        }
      }
      mDevice->UnlockCalibrationTarget();
    }
  }
  float sx, ex, y;
  if (best >= 0) {
    TestOffsets(best, &sx, &ex, &y);
    SetLineOffsets(sx, ex, y);
    return true;
  }
  TestOffsets(32 + 8 + 1, &sx, &ex, &y);  // the test (1, 1, 1)
  SetLineOffsets(sx, ex, y);
  // With no target or no lock, blank stays 0, so the fallback offsets stand without a retry.
  if (blank > 75 && mBatchSize != kRetryBatchSize) {
    LogPrintf("TEXT CALIBRATION FAILURE: LOWERING VERT BUFFER TO %d", kRetryBatchSize);
    mBatchSize = kRetryBatchSize;
    return false;
  }
  return true;
}
