// mkmvec: converts a TrueType or OpenType font into the engine's ".mvec" vector font format.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "mvecbuild.h"

namespace {

using mvec::Point;

// Printable ASCII, Latin-1, Latin Extended-A and the common typographic marks.
const char* kDefaultRanges = "0x20-0x7e,0xa0-0x17f,0x2013-0x2014,0x2018-0x201e,0x2022,0x2026,0x20ac,0x2122";

// Converts font outlines to contours in file units and writes them as one font file. For each
// wanted character main loads the unscaled outline, and FreeType feeds it to the four callbacks
// below, which collect contours in a Decomposer passed as the user pointer. Map scales each point
// and flips y, since font outlines point up and the file's y points down. The pen position in
// current must follow every callback, because curves are given without their start point. Glyphs
// whose contours overlap are also split into groups before writing.
struct Decomposer {
  double scale = 1;  // file units per font unit
  std::vector<mvec::Contour> contours;
  Point current;
  Point Map(const FT_Vector* v) const { return {v->x * scale, -v->y * scale}; }
};

// Opens a new contour. The other callbacks append to contours.back(), which relies on FreeType
// starting each contour with a move. Returning 0 lets the decomposition go on.
int MoveTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->current = d->Map(to);
  d->contours.push_back(mvec::Contour{d->current, {}});
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->current = d->Map(to);
  d->contours.back().mSegments.push_back(mvec::Segment{false, {}, d->current});
  return 0;
}
// AddQuadratic needs the start of the curve, so current may only move to the end point afterwards.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  Point end = d->Map(to);
  mvec::AddQuadratic(d->contours.back(), d->current, d->Map(control), end);
  d->current = end;
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  Point end = d->Map(to);
  mvec::AddCubic(d->contours.back(), d->current, d->Map(c1), d->Map(c2), end);
  d->current = end;
  return 0;
}

// Reads comma-separated codes or low-high pairs: "0x20-0x7e,0x2022" gives (32, 126) and (8226,
// 8226). Returns false for text without any range; entries parsed before an error stay in the
// list.
bool ParseRanges(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    char* end = nullptr;
    // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal.
    unsigned long lo = std::strtoul(item.c_str(), &end, 0), hi = lo;
    if (end == item.c_str()) return false;
    if (*end == '-') {
      const char* rest = end + 1;
      hi = std::strtoul(rest, &end, 0);
      if (end == rest) return false;
    }
    // Refuses trailing characters, reversed ranges and codes above the last Unicode code point.
    if (*end != '\0' || hi < lo || hi > 0x10FFFF) return false;
    ranges.emplace_back(uint32_t(lo), uint32_t(hi));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return !ranges.empty();
}

// Renders the outline with both fill rules; a difference means overlapping contours.
bool FillRulesDiffer(FT_Library library, FT_Outline* outline, int unitsPerEm) {
  // Half the bitmap's side: 256 x 256 pixels at one byte each are size * size * 4 bytes.
  const int size = 128;
  std::vector<unsigned char> a(size * size * 4), b(a.size());
  FT_Outline copy;
  // Works on a copy, so the loaded glyph keeps its font units. If the copy cannot be made, the
  // glyph counts as having no overlap.
  if (FT_Outline_New(library, outline->n_points, outline->n_contours, &copy)) return false;
  FT_Outline_Copy(outline, &copy);
  // Scale to about 100 pixels per em in 26.6, centred in a 256-pixel square.
  FT_Matrix m{FT_Fixed(65536.0 * 64 * 100 / unitsPerEm), 0, 0, FT_Fixed(65536.0 * 64 * 100 / unitsPerEm)};
  // At 2048 units per em the factor is 6400 / 2048 = 3.125, so one em becomes 6400 units of 1/64
  // pixel, or 100 pixels.
  FT_Outline_Transform(&copy, &m);
  // Moves the origin 64 pixels right and 96 up; parts that still fall outside the bitmap are
  // clipped and not compared.
  FT_Outline_Translate(&copy, 64 * 64, 64 * 96);
  // Both passes draw the same outline and differ only in the fill flag, which is cleared
  // explicitly because the font may have set it.
  auto render = [&](std::vector<unsigned char>& buf, bool evenOdd) {
    FT_Bitmap bm{};
    bm.rows = size * 2;
    bm.width = size * 2;
    bm.pitch = size * 2;
    bm.buffer = buf.data();
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    bm.num_grays = 256;
    if (evenOdd)
      copy.flags |= FT_OUTLINE_EVEN_ODD_FILL;
    else
      copy.flags &= ~FT_OUTLINE_EVEN_ODD_FILL;
    FT_Outline_Get_Bitmap(library, &copy, &bm);
  };
  render(a, false);
  render(b, true);
  FT_Outline_Done(library, &copy);
  // Where two contours of the same direction overlap, the nonzero rule fills and the even-odd rule
  // leaves a hole, so the pixels differ strongly. Differences up to 8 are ignored.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::abs(int(a[i]) - int(b[i])) > 8) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, rangeText = kDefaultRanges;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--ranges" && i + 1 < argc) {
      rangeText = argv[++i];
    } else if (input.empty()) {
      input = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      // A third file name empties input, which leads to the usage text below.
      input.clear();
      break;
    }
  }
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  if (input.empty() || output.empty() || !ParseRanges(rangeText, ranges)) {
    std::fprintf(stderr, "usage: mkmvec [--ranges 0x20-0x7e,...] <font.ttf|otf> <out.mvec>\n");
    return 2;
  }

  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, input.c_str(), 0, &face)) {
    std::fprintf(stderr, "mkmvec: cannot open font %s\n", input.c_str());
    return 1;
  }
  // The em size is also checked because the scale divides by it.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    std::fprintf(stderr, "mkmvec: %s has no scalable outlines\n", input.c_str());
    return 1;
  }
  // One em is 128 font units of 128 steps each.
  const double scale = 16384.0 / face->units_per_EM;

  std::vector<mvec::Glyph> glyphs;
  int skipped = 0, grouped = 0;
  for (const auto& [lo, hi] : ranges) {
    for (uint32_t code = lo; code <= hi; ++code) {
      // Keeps codes strictly ascending. Overlapping ranges add no duplicates, and a range listed
      // after a higher one contributes only codes above the last glyph kept.
      if (!glyphs.empty() && glyphs.back().mCode >= code) continue;
      const FT_UInt index = FT_Get_Char_Index(face, code);
      // Index 0 means the font lacks the character; this is not counted as skipped.
      if (index == 0) continue;
      if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
          face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        ++skipped;
        continue;
      }
      FT_Outline* outline = &face->glyph->outline;
      mvec::Glyph glyph;
      glyph.mCode = code;
      // At 2048 units per em the scale is 8, so an advance of 1139 becomes 9112.
      glyph.mAdvance = int(std::lround(face->glyph->metrics.horiAdvance * scale));
      Decomposer d;
      d.scale = scale;
      FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
      // A glyph without contours, such as a space, is still kept for its advance.
      if (outline->n_contours > 0) {
        if (FT_Outline_Decompose(outline, &funcs, &d)) {
          ++skipped;
          continue;
        }
        FT_BBox box;
        // Gives the true extent of the curves, not that of their control points.
        FT_Outline_Get_BBox(outline, &box);
        glyph.mMinX = int(std::floor(box.xMin * scale));
        glyph.mMaxX = int(std::ceil(box.xMax * scale));
        // Flipping y swaps the ends: the top edge yMax becomes the minimum. Rounding goes outward
        // so the box still encloses the shape.
        glyph.mMinY = int(std::floor(-box.yMax * scale));
        glyph.mMaxY = int(std::ceil(-box.yMin * scale));
      }
      // The limits are those of a signed 16-bit number.
      const bool fits = glyph.mAdvance <= 32767 && glyph.mMinX >= -32768 && glyph.mMaxX <= 32767 &&
                        glyph.mMinY >= -32768 && glyph.mMaxY <= 32767;
      if (!fits) {
        ++skipped;
        continue;
      }
      glyph.mContours = std::move(d.contours);
      // A single contour is not tested and gets no groups.
      if (glyph.mContours.size() > 1 && FillRulesDiffer(library, outline, face->units_per_EM)) {
        glyph.mGroups = mvec::GroupContours(glyph.mContours);
        ++grouped;
        std::fprintf(stderr, "mkmvec: U+%04X has overlapping contours; filled as %zu groups\n", unsigned(code), glyph.mGroups.size());
      }
      glyphs.push_back(std::move(glyph));
      if (glyphs.size() == 65535) break;
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  const std::vector<uint8_t> data = mvec::WriteFont(glyphs);
  // Written under a temporary name and renamed at the end, so a failed write leaves an existing
  // output file as it was. The inner block closes the stream before the rename.
  const std::string temp = output + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!out) {
      std::fprintf(stderr, "mkmvec: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "mkmvec: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("mkmvec: %s: %zu glyphs (%d with overlap groups, %d skipped), %zu bytes\n", output.c_str(),
              glyphs.size(), grouped, skipped, data.size());
  return 0;
}
