// TPoint and the rectangle tests and moves the window tree uses.
#pragma once

#include <cstdint>

#include "rect.h"

struct TPoint {
  int32_t mX = 0, mY = 0;

  TPoint() = default;
  TPoint(int32_t x, int32_t y) : mX(x), mY(y) {}
  bool operator==(const TPoint& o) const { return mX == o.mX && mY == o.mY; }
};

inline int32_t RectWidth(const TRect& r) { return r.mX2 - r.mX1; }
inline int32_t RectHeight(const TRect& r) { return r.mY2 - r.mY1; }
// No area: empty or inverted.
inline bool RectIsEmpty(const TRect& r) { return r.mX2 <= r.mX1 || r.mY2 <= r.mY1; }
// Edges inclusive on all four sides.
inline bool RectContains(const TRect& r, const TPoint& p) {
  return p.mX >= r.mX1 && p.mX <= r.mX2 && p.mY >= r.mY1 && p.mY <= r.mY2;
}
inline bool RectsIntersect(const TRect& a, const TRect& b) {
  return a.mX1 < b.mX2 && b.mX1 < a.mX2 && a.mY1 < b.mY2 && b.mY1 < a.mY2;
}
inline void OffsetRect(TRect& r, int32_t dx, int32_t dy) {
  r.mX1 += dx;
  r.mX2 += dx;
  r.mY1 += dy;
  r.mY2 += dy;
}
