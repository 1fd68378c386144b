// Building ".mvec" font files from glyph contours: curve splitting, fill groups, encoding.
#include "mvecbuild.h"

#include <algorithm>
#include <cmath>

namespace mvec {
namespace {

// Turns glyph contours into the bytes of a font file. AddQuadratic and AddCubic append split
// curves to a contour; cubics pass through AddQuadratic, so both add just quadratics.
// GroupContours sorts finished contours by signed area and containment into index lists shaped
// like Glyph::mGroups, which the caller must store there, as the writer does not call it.
// WriteFont encodes glyphs through EncodeOutline and EncodeContour, where coordinates are rounded
// to 16 bits.
Point Lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
double Length(double x, double y) { return std::sqrt(x * x + y * y); }

// Points of the contour with curves flattened finely, for geometric tests.
std::vector<Point> Flatten(const Contour& contour) {
  // No closing point is added; ContourArea and ContourContains join the last point to the first
  // themselves.
  std::vector<Point> pts{contour.mStart};
  Point cur = contour.mStart;
  for (const Segment& s : contour.mSegments) {
    if (s.mQuad) {
      for (int i = 1; i <= 8; ++i) {
        double t = i / 8.0;
        pts.push_back(Lerp(Lerp(cur, s.mControl, t), Lerp(s.mControl, s.mEnd, t), t));
      }
    } else {
      pts.push_back(s.mEnd);
    }
    cur = s.mEnd;
  }
  return pts;
}

// Halves round away from zero, and 40000 becomes 32767 instead of wrapping to a negative
// coordinate.
int16_t Quantise(double v) { return int16_t(std::clamp(std::lround(v), -32768L, 32767L)); }

void PutS16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void EncodeContour(const Contour& contour, std::vector<uint8_t>& out) {
  const int sx = Quantise(contour.mStart.x), sy = Quantise(contour.mStart.y);
  std::vector<uint8_t> body;
  int cx = sx, cy = sy;
  auto lineTo = [&](int x, int y) {
    if (x == cx && y == cy) return;
    body.push_back(5);
    PutS16(body, x);
    PutS16(body, y);
    cx = x;
    cy = y;
  };
  for (const Segment& s : contour.mSegments) {
    const int x = Quantise(s.mEnd.x), y = Quantise(s.mEnd.y);
    if (!s.mQuad) {
      lineTo(x, y);
      continue;
    }
    const int qx = Quantise(s.mControl.x), qy = Quantise(s.mControl.y);
    // A control that rounds onto either end leaves no bend, so a line draws the same path in 5
    // bytes instead of 9.
    if ((qx == cx && qy == cy) || (qx == x && qy == y)) {
      lineTo(x, y);
      continue;
    }
    if (x == cx && y == cy && qx == cx && qy == cy) continue;
    body.push_back(6);
    PutS16(body, qx);
    PutS16(body, qy);
    PutS16(body, x);
    PutS16(body, y);
    cx = x;
    cy = y;
  }
  lineTo(sx, sy);  // every contour ends where it began
  // A contour that rounds to a single point writes nothing, not even its start, which lets
  // WriteFont spot empty outlines by size.
  if (body.empty()) return;
  out.push_back(4);
  PutS16(out, sx);
  PutS16(out, sy);
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

// p0 is not stored, so the contour must already end there.
void AddQuadratic(Contour& contour, Point p0, Point c, Point p1) {
  // Flattening error of m segments is |p0 - 2c + p1| / (8 m^2); each piece is drawn with 3.
  const double dev = Length(p0.x - 2 * c.x + p1.x, p0.y - 2 * c.y + p1.y);
  // Deviation falls with the square of the piece count, hence the root: dev 13824 gives sqrt(13824
  // / 3456) = 2 pieces. With dev 0 the lower bound still appends one.
  const int n = std::clamp(int(std::ceil(std::sqrt(dev / (8.0 * 9.0 * kCurveTolerance)))), 1, 16);
  for (int i = 0; i < n; ++i) {
    const double t0 = double(i) / n, t1 = double(i + 1) / n;
    auto at = [&](double t) { return Lerp(Lerp(p0, c, t), Lerp(c, p1, t), t); };
    const Point a = at(t0), b = at(t1);
    // Control of the piece: the tangent at t0 scaled by half the parameter span.
    const double h = (t1 - t0);
    const Point d{2 * ((1 - t0) * (c.x - p0.x) + t0 * (p1.x - c.x)), 2 * ((1 - t0) * (c.y - p0.y) + t0 * (p1.y - c.y))};
    contour.mSegments.push_back(Segment{true, Point{a.x + d.x * h / 2, a.y + d.y * h / 2}, b});
  }
}

void AddCubic(Contour& contour, Point p0, Point c1, Point c2, Point p1) {
  // A cubic piece differs from its best quadratic by about sqrt(3)/36 of its third difference.
  const double third = Length(p1.x - 3 * c2.x + 3 * c1.x - p0.x, p1.y - 3 * c2.y + 3 * c1.y - p0.y);
  // The third difference of a piece shrinks with the cube of n, hence the cube root: third = 10000
  // gives cbrt(10.02) = 2.16, so 3 pieces.
  const int n = std::clamp(int(std::ceil(std::cbrt(third * 0.0481125 / kCurveTolerance))), 1, 32);
  auto at = [&](double t) {
    const double u = 1 - t;
    return Point{u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p1.x,
                 u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p1.y};
  };
  auto tangent = [&](double t) {
    const double u = 1 - t;
    return Point{3 * (u * u * (c1.x - p0.x) + 2 * u * t * (c2.x - c1.x) + t * t * (p1.x - c2.x)),
                 3 * (u * u * (c1.y - p0.y) + 2 * u * t * (c2.y - c1.y) + t * t * (p1.y - c2.y))};
  };
  for (int i = 0; i < n; ++i) {
    const double t0 = double(i) / n, t1 = double(i + 1) / n, h = t1 - t0;
    const Point q0 = at(t0), q3 = at(t1), d0 = tangent(t0), d1 = tangent(t1);
    const Point q1{q0.x + d0.x * h / 3, q0.y + d0.y * h / 3}, q2{q3.x - d1.x * h / 3, q3.y - d1.y * h / 3};
    // Averages the controls implied by each end tangent, (3 q1 - q0) / 2 and (3 q2 - q3) / 2; they
    // coincide when the piece is really a quadratic.
    const Point c{(3 * (q1.x + q2.x) - q0.x - q3.x) / 4, (3 * (q1.y + q2.y) - q0.y - q3.y) / 4};
    AddQuadratic(contour, q0, c, q3);
  }
}

double ContourArea(const Contour& contour) {
  const std::vector<Point> pts = Flatten(contour);
  double area = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % pts.size()];
    area += a.x * b.y - b.x * a.y;
  }
  return area / 2;
}

bool ContourContains(const Contour& contour, Point p) {
  const std::vector<Point> pts = Flatten(contour);
  bool inside = false;
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const Point& a = pts[i];
    const Point& b = pts[j];
    // The half-open test on y keeps a vertex shared by two edges from counting twice, and rejects
    // horizontal edges before the division by b.y - a.y.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

std::vector<std::vector<int>> GroupContours(const std::vector<Contour>& contours) {
  const int n = int(contours.size());
  std::vector<double> area(static_cast<size_t>(n));
  int largest = -1;
  for (int i = 0; i < n; ++i) {
    area[size_t(i)] = ContourArea(contours[size_t(i)]);
    if (largest < 0 || std::fabs(area[size_t(i)]) > std::fabs(area[size_t(largest)])) largest = i;
  }
  std::vector<std::vector<int>> groups;
  if (n == 0) return groups;
  // Outers wind like the largest contour; holes the other way.
  const bool outerSign = area[size_t(largest)] > 0;
  std::vector<int> groupOf(static_cast<size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    // The largest contour matches its own sign, so at least one group exists after this pass. Zero
    // area counts as negative.
    if ((area[size_t(i)] > 0) == outerSign) {
      groupOf[size_t(i)] = int(groups.size());
      groups.push_back({i});
    }
  }
  for (int i = 0; i < n; ++i) {
    if (groupOf[size_t(i)] >= 0) continue;
    int best = -1;
    for (int j = 0; j < n; ++j) {
      if (groupOf[size_t(j)] < 0 || groups[size_t(groupOf[size_t(j)])][0] != j) continue;
      if (!ContourContains(contours[size_t(j)], contours[size_t(i)].mStart)) continue;
      // The smallest enclosing outer wins: between outers of area 400 and 10000, the hole joins
      // the 400 one.
      if (best < 0 || std::fabs(area[size_t(j)]) < std::fabs(area[size_t(best)])) best = j;
    }
    // A hole whose start lies in no outer goes to group 0, so no contour is lost.
    groups[size_t(best >= 0 ? groupOf[size_t(best)] : 0)].push_back(i);
  }
  return groups;
}

std::vector<uint8_t> EncodeOutline(const Glyph& glyph) {
  std::vector<uint8_t> out;
  // This branch ignores mGroups and writes all contours, so a single group is taken to list every
  // one.
  if (glyph.mGroups.size() <= 1) {
    out = {2, 1};
    for (const Contour& c : glyph.mContours) EncodeContour(c, out);
  } else {
    for (size_t g = 0; g < glyph.mGroups.size(); ++g) {
      if (g > 0) out.push_back(1);  // a new group; its slots start cleared
      out.push_back(2);
      out.push_back(1);
      for (int index : glyph.mGroups[g]) EncodeContour(glyph.mContours[size_t(index)], out);
    }
  }
  out.push_back(8);
  return out;
}

std::vector<uint8_t> WriteFont(const std::vector<Glyph>& glyphs) {
  std::vector<uint8_t> out{'M', 'V', 'C', '4'};
  PutS16(out, int(glyphs.size()));
  out.resize(12, 0);
  const size_t records = out.size();
  // Records are reserved before outlines are appended, so offsets are final when taken. With two
  // glyphs they fill bytes 12 to 47, the shared empty outline is at 48 and the first real one at
  // 49.
  out.resize(records + 18 * glyphs.size(), 0);
  const uint32_t emptyOutline = uint32_t(out.size());
  out.push_back(8);  // shared by every glyph without contours
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    uint32_t offset = emptyOutline;
    if (!g.mContours.empty()) {
      std::vector<uint8_t> outline = EncodeOutline(g);
      // Three bytes are just 2, 1 and 8: every contour rounded away, so the shared outline serves.
      if (outline.size() > 3) {
        offset = uint32_t(out.size());
        out.insert(out.end(), outline.begin(), outline.end());
      }
    }
    std::vector<uint8_t> rec;
    PutU32(rec, g.mCode);
    PutS16(rec, g.mMinX);
    PutS16(rec, g.mMaxX);
    PutS16(rec, g.mMinY);
    PutS16(rec, g.mMaxY);
    PutS16(rec, g.mAdvance);
    PutU32(rec, offset);
    // The fields must total 18 bytes (4 + 5 * 2 + 4) to match the reserved slot. out.begin() is
    // taken after the insert, which may reallocate.
    std::copy(rec.begin(), rec.end(), out.begin() + long(records + 18 * i));
  }
  return out;
}

}  // namespace mvec
