// Building ".mvec" font files from glyph contours: curve splitting, fill groups, encoding.
#pragma once

#include <cstdint>
#include <vector>

namespace mvec {

// A point in file units (1/128 font unit, y downward).
struct Point {
  double x = 0, y = 0;
};

// A contour segment: a line to mEnd, or a quadratic through mControl to mEnd.
struct Segment {
  bool mQuad = false;
  Point mControl;
  Point mEnd;
};

struct Contour {
  Point mStart;
  std::vector<Segment> mSegments;
};

struct Glyph {
  uint32_t mCode = 0;
  int mMinX = 0, mMaxX = 0, mMinY = 0, mMaxY = 0;  // file units, y downward
  int mAdvance = 0;
  std::vector<Contour> mContours;
  // Contour indices per fill group; empty means one group of all contours.
  std::vector<std::vector<int>> mGroups;
};

// Largest distance (file units, 16384 an em) a curve may leave its drawn straight segments:
// about a fifth of a pixel at 64 pixels.
constexpr double kCurveTolerance = 48.0;

// Appends the quadratic p0-c-p1 to the contour, split so that the three straight segments
// each piece is drawn with stay within the tolerance.
void AddQuadratic(Contour& contour, Point p0, Point c, Point p1);
// Appends a cubic approximated by quadratics.
void AddCubic(Contour& contour, Point p0, Point c1, Point c2, Point p1);

// Signed area of the contour flattened (positive clockwise with y downward).
double ContourArea(const Contour& contour);
// Whether a point lies inside the flattened contour (even-odd).
bool ContourContains(const Contour& contour, Point p);

// Groups outer contours with the holes they hold, so that overlapping outers, which the
// even-odd fill would cut away from each other, fill as a union of groups.
std::vector<std::vector<int>> GroupContours(const std::vector<Contour>& contours);

// Encodes a glyph's outline: closed contours, zero-length segments dropped, one fill group
// unless mGroups says otherwise.
std::vector<uint8_t> EncodeOutline(const Glyph& glyph);

// The whole file; glyphs must be sorted by code and unique.
std::vector<uint8_t> WriteFont(const std::vector<Glyph>& glyphs);

}  // namespace mvec
