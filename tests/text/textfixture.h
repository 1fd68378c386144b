// Shared helpers of the text tests: synthetic fonts, a capturing device, a scratch folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fontcache.h"
#include "mvecbuild.h"
#include "vecrasterizer.h"
#include "vectorfont.h"

namespace texttest {

// A rectangle glyph: box in font units (y downward), advance in font units.
inline mvec::Glyph BoxGlyph(uint32_t code, int minX, int minY, int maxX, int maxY, int advance) {
  mvec::Glyph g;
  g.mCode = code;
  g.mMinX = minX * 128;
  g.mMaxX = maxX * 128;
  g.mMinY = minY * 128;
  g.mMaxY = maxY * 128;
  g.mAdvance = advance * 128;
  if (maxX > minX && maxY > minY) {
    mvec::Contour c;
    c.mStart = {double(minX * 128), double(minY * 128)};
    for (auto [x, y] : {std::pair{maxX, minY}, {maxX, maxY}, {minX, maxY}, {minX, minY}})
      c.mSegments.push_back(mvec::Segment{false, {}, {double(x * 128), double(y * 128)}});
    g.mContours.push_back(c);
  }
  return g;
}

// Font with ascent 90 and descent 30 where every character in `codes` is a 40-unit box
// with advance 40, and the space is empty with advance 40.
inline std::vector<uint8_t> MakeBoxFont(const std::u32string& codes) {
  std::vector<uint32_t> sorted(codes.begin(), codes.end());
  sorted.push_back(' ');
  sorted.push_back('W');
  sorted.push_back('y');
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<mvec::Glyph> glyphs;
  for (uint32_t c : sorted) {
    if (c == ' ')
      glyphs.push_back(BoxGlyph(c, 0, 0, 0, 0, 40));
    else if (c == 'W')
      glyphs.push_back(BoxGlyph(c, 0, -90, 40, 0, 40));
    else if (c == 'y')
      glyphs.push_back(BoxGlyph(c, 0, -40, 40, 30, 40));
    else
      glyphs.push_back(BoxGlyph(c, 0, -60, 40, 0, 40));
  }
  return mvec::WriteFont(glyphs);
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Scratch assets folder with "box.mvec" (ASCII letters and digits) and a fallback font
// "fonts/default.mvec" that also has U+00E9 and U+20AC.
inline std::filesystem::path MakeFontFolder(const std::string& name) {
  SetVectorFontMetrics(0.05f, 0.05f, true);
  const std::filesystem::path dir = std::filesystem::path(TB_TEST_BINARY_DIR) / name;
  std::u32string ascii;
  for (char32_t c = '!'; c <= '~'; ++c) ascii += c;
  WriteFile(dir / "box.mvec", MakeBoxFont(ascii));
  WriteFile(dir / "fonts" / "default.mvec", MakeBoxFont(ascii + U"\u00e9\u20ac"));
  GetFontCache().Clear();
  GetFontCache().SetAssetsFolder((dir.string() + "/").c_str());
  return dir;
}

struct Line {
  float mX1, mX2, mY;
  uint32_t mColor;
};

// Collects the lines drawn; paints them into an ARGB canvas by the pixel-centre rule
// (a line lights the pixels whose centre lies in [x1, x2) on row floor(y)).
class CaptureDevice : public TTextDevice {
public:
  void DrawLines(const TTextVertex* v, int count) override {
    ++mBatches;
    for (int i = 0; i + 1 < count; i += 2) mLines.push_back(Line{v[i].mX, v[i + 1].mX, v[i].mY, v[i].mDiffuse});
  }
  bool BeginCalibrationTarget() override {
    if (!mHasTarget) return false;
    mTarget.assign(1024 * 512, 0xFF000000u);
    mLines.clear();
    return true;
  }
  void EndCalibrationTarget() override {
    for (const Line& l : mLines) Paint(l, mTarget.data(), 1024, 512);
  }
  bool LockCalibrationTarget(const uint32_t** pixels, int* pitch) override {
    *pixels = mTarget.data();
    *pitch = 1024;
    return true;
  }

  // The device's rule for which pixels a line lights; overridable to fake other devices.
  virtual void Paint(const Line& l, uint32_t* pixels, int width, int height) {
    const int y = int(std::floor(l.mY));
    if (y < 0 || y >= height) return;
    for (int x = 0; x < width; ++x)
      if (float(x) + 0.5f >= l.mX1 && float(x) + 0.5f < l.mX2) pixels[y * width + x] = l.mColor | 0xFF000000u;
  }

  // Coverage alpha per pixel of the lines drawn so far, in a w x h window at (x0, y0).
  std::vector<int> AlphaImage(int x0, int y0, int w, int h) const {
    std::vector<int> img(size_t(w * h), 0);
    for (const Line& l : mLines) {
      const int y = int(std::floor(l.mY)) - y0;
      if (y < 0 || y >= h) continue;
      for (int x = 0; x < w; ++x) {
        const float cx = float(x + x0) + 0.5f;
        if (cx >= l.mX1 && cx < l.mX2) img[size_t(y * w + x)] += int(l.mColor >> 24);
      }
    }
    return img;
  }

  bool mHasTarget = true;
  int mBatches = 0;
  std::vector<Line> mLines;
  std::vector<uint32_t> mTarget;
};

}  // namespace texttest
