// TRect: an integer rectangle (x1, y1 inclusive corner to x2, y2), with union and intersection.
#pragma once

#include <algorithm>
#include <cstdint>

struct TRect {
  int32_t mX1 = 0, mY1 = 0, mX2 = 0, mY2 = 0;

  TRect() = default;
  TRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) : mX1(x1), mY1(y1), mX2(x2), mY2(y2) {}

  // The bounding box of both.
  void SetUnion(const TRect& a, const TRect& b) {
    mX1 = std::min(a.mX1, b.mX1);
    mY1 = std::min(a.mY1, b.mY1);
    mX2 = std::max(a.mX2, b.mX2);
    mY2 = std::max(a.mY2, b.mY2);
  }
  // May come out empty or inverted; callers test it.
  void SetIntersection(const TRect& a, const TRect& b) {
    mX1 = std::max(a.mX1, b.mX1);
    mY1 = std::max(a.mY1, b.mY1);
    mX2 = std::min(a.mX2, b.mX2);
    mY2 = std::min(a.mY2, b.mY2);
  }
  bool operator==(const TRect& o) const { return mX1 == o.mX1 && mY1 == o.mY1 && mX2 == o.mX2 && mY2 == o.mY2; }
};
