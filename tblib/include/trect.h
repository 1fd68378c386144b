// TRect and TPoint: integer rectangles and points shared by windows, text and the display.
#pragma once

#include <cstdint>

class TPoint {
 public:
  TPoint() = default;
  TPoint(int32_t x, int32_t y) : mX(x), mY(y) {}
  bool operator==(const TPoint& o) const { return mX == o.mX && mY == o.mY; }
  bool operator!=(const TPoint& o) const { return !(*this == o); }

  int32_t mX = 0;
  int32_t mY = 0;
};

// x2 and y2 are exclusive for sizes (width = x2 - x1); containment tests state their own edges.
class TRect {
 public:
  TRect() = default;
  TRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) : mX1(x1), mY1(y1), mX2(x2), mY2(y2) {}

  int32_t GetWidth() const { return mX2 - mX1; }
  int32_t GetHeight() const { return mY2 - mY1; }
  // No area: an empty or inverted rectangle.
  bool IsEmpty() const { return mX2 <= mX1 || mY2 <= mY1; }
  // Edges inclusive on all four sides.
  bool Contains(const TPoint& p) const { return p.mX >= mX1 && p.mX <= mX2 && p.mY >= mY1 && p.mY <= mY2; }
  bool Intersects(const TRect& o) const { return mX1 < o.mX2 && o.mX1 < mX2 && mY1 < o.mY2 && o.mY1 < mY2; }
  void Offset(int32_t dx, int32_t dy) {
    mX1 += dx;
    mX2 += dx;
    mY1 += dy;
    mY2 += dy;
  }
  // The bounding box of a and b.
  void SetUnion(const TRect& a, const TRect& b);
  // Larger x1/y1, smaller x2/y2; may be empty or inverted.
  void SetIntersection(const TRect& a, const TRect& b);

  bool operator==(const TRect& o) const { return mX1 == o.mX1 && mY1 == o.mY1 && mX2 == o.mX2 && mY2 == o.mY2; }
  bool operator!=(const TRect& o) const { return !(*this == o); }

  int32_t mX1 = 0;
  int32_t mY1 = 0;
  int32_t mX2 = 0;
  int32_t mY2 = 0;
};

inline void TRect::SetUnion(const TRect& a, const TRect& b) {
  TRect r(a.mX1 < b.mX1 ? a.mX1 : b.mX1, a.mY1 < b.mY1 ? a.mY1 : b.mY1, a.mX2 > b.mX2 ? a.mX2 : b.mX2,
          a.mY2 > b.mY2 ? a.mY2 : b.mY2);
  *this = r;
}

inline void TRect::SetIntersection(const TRect& a, const TRect& b) {
  TRect r(a.mX1 > b.mX1 ? a.mX1 : b.mX1, a.mY1 > b.mY1 ? a.mY1 : b.mY1, a.mX2 < b.mX2 ? a.mX2 : b.mX2,
          a.mY2 < b.mY2 ? a.mY2 : b.mY2);
  *this = r;
}
