// Tests of the glyph rasteriser: exact coverage, strokes, the span cache and calibration.
#include <gtest/gtest.h>

#include <set>

#include "textfixture.h"
#include "vecrasterizer.h"

namespace {

using texttest::CaptureDevice;

// A closed rectangle path in path units.
std::vector<uint8_t> RectPath(float x1, float y1, float x2, float y2) {
  std::vector<uint8_t> p{kPathLeftFill, 1, kPathMoveTo};
  WritePathPoint(p, x1, y1);
  for (auto [x, y] : {std::pair{x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}}) {
    p.push_back(kPathLineTo);
    WritePathPoint(p, x, y);
  }
  p.push_back(kPathEnd);
  return p;
}

class Rasterizer : public ::testing::Test {
protected:
  Rasterizer() : mRaster(&mDevice) {
    mRaster.SetLineOffsets(-0.25f, 0.75f, 0.25f);  // what calibration finds for the capture device
    mRaster.SetSlotColor(1, TTextColor{1, 1, 1, 1}, 1.0f);
    mRaster.SetPen(10, 10);
  }
  std::vector<int> Image(int w = 12, int h = 12) {
    mRaster.Finish();
    return mDevice.AlphaImage(8, 8, w, h);
  }
  CaptureDevice mDevice;
  TVecRasterizer mRaster;
};

TEST_F(Rasterizer, SquareAtWholePixelsHasFullCoverageOnly) {
  const auto path = RectPath(0, 0, 16, 16);  // scale 1: path units are quarter pixels
  mRaster.DrawPath(path.data(), 0, 0);
  mRaster.Finish();
  ASSERT_EQ(mDevice.mLines.size(), 4u);
  for (const auto& l : mDevice.mLines) {
    EXPECT_EQ(l.mColor, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(l.mX1, 10 - 0.25f);
    EXPECT_FLOAT_EQ(l.mX2, 13 + 0.75f);
  }
  const std::vector<int> img = mDevice.AlphaImage(8, 8, 8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img[size_t(y * 8 + x)], (x >= 2 && x < 6 && y >= 2 && y < 6) ? 255 : 0);
}

TEST_F(Rasterizer, ExactCoverageOfSimpleShapes) {
  // Coverage (of 16 subsamples) -> alpha 16 (k + 1) for k <= 15.
  auto alpha = [](int coverage) { return coverage == 0 ? 0 : coverage * 16 * 255 / 256; };
  {
    // Half a pixel to the right: edge columns half covered.
    const auto path = RectPath(0, 0, 16, 8);
    mRaster.DrawPath(path.data(), 2, 0);
    const std::vector<int> img = Image();
    const int row[6] = {0, 0, alpha(8), alpha(16), alpha(16), alpha(16)};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(img[size_t(2 * 12 + x)], row[x]) << x;
    EXPECT_EQ(img[size_t(2 * 12 + 6)], alpha(8));
    EXPECT_EQ(img[size_t(4 * 12 + 3)], 0);
  }
  mDevice.mLines.clear();
  {
    // A one-subsample-wide sliver of 4 rows: coverage 4.
    const auto path = RectPath(0, 0, 1, 4);
    mRaster.DrawPath(path.data(), 0, 0);
    const std::vector<int> img = Image();
    EXPECT_EQ(img[size_t(2 * 12 + 2)], alpha(4));
    int lit = 0;
    for (int v : img) lit += v != 0;
    EXPECT_EQ(lit, 1);
  }
  mDevice.mLines.clear();
  {
    // Right triangle (0,0)-(8,0)-(0,8) in quarter pixels over 2 x 2 pixels.
    std::vector<uint8_t> p{kPathLeftFill, 1, kPathMoveTo};
    WritePathPoint(p, 0, 0);
    for (auto [x, y] : {std::pair{8.0f, 0.0f}, {0.0f, 8.0f}, {0.0f, 0.0f}}) {
      p.push_back(kPathLineTo);
      WritePathPoint(p, x, y);
    }
    p.push_back(kPathEnd);
    mRaster.DrawPath(p.data(), 0, 0, false);
    const std::vector<int> img = Image();
    // A subsample whose centre lies on the edge counts to its left side.
    int expect[2][2] = {{0, 0}, {0, 0}};
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i)
        if (float(i) + 0.5f + float(j) + 0.5f <= 8.0f) ++expect[j / 4][i / 4];
    EXPECT_EQ(img[size_t(2 * 12 + 2)], alpha(expect[0][0]));
    EXPECT_EQ(img[size_t(2 * 12 + 3)], alpha(expect[0][1]));
    EXPECT_EQ(img[size_t(3 * 12 + 2)], alpha(expect[1][0]));
    EXPECT_EQ(img[size_t(3 * 12 + 3)], alpha(expect[1][1]));
  }
}

TEST_F(Rasterizer, CurveIsDrawnAsThreeSegments) {
  // Quadratic P0 -> C -> P2, closed by lines; quarter pixels at scale 1. Values in 1/128 steps,
  // off the sample grid so that no sample centre lies on an edge.
  const float x0 = 0.296875f, y0 = 0.203125f, cx = 23.703125f, cy = 0.109375f, x2 = 23.796875f, y2 = 23.890625f;
  std::vector<uint8_t> p{kPathLeftFill, 1, kPathMoveTo};
  WritePathPoint(p, x0, y0);
  p.push_back(kPathCurveTo);
  WritePathPoint(p, cx, cy);
  WritePathPoint(p, x2, y2);
  for (auto [x, y] : {std::pair{x0, y2}, {x0, y0}}) {
    p.push_back(kPathLineTo);
    WritePathPoint(p, x, y);
  }
  p.push_back(kPathEnd);
  mRaster.DrawPath(p.data(), 0, 0, false);
  const std::vector<int> img = Image();
  // The polygon through B(0), B(1/3), B(2/3), B(1): subsample centres inside it, per pixel.
  auto bez = [&](float t) {
    const float u = 1 - t;
    return std::pair{u * u * x0 + 2 * u * t * cx + t * t * x2, u * u * y0 + 2 * u * t * cy + t * t * y2};
  };
  std::vector<std::pair<float, float>> poly{{x0, y0}, bez(1.0f / 3), bez(2.0f / 3), {x2, y2}, {x0, y2}};
  auto inside = [&](float x, float y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      auto [xi, yi] = poly[i];
      auto [xj, yj] = poly[j];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  int partial = 0;
  for (int py = 0; py < 6; ++py) {
    for (int px = 0; px < 6; ++px) {
      int count = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) count += inside(float(px * 4 + i) + 0.5f, float(py * 4 + j) + 0.5f);
      partial += count > 0 && count < 16;
      const int expected = count == 0 ? 0 : count * 16 * 255 / 256;
      EXPECT_EQ(img[size_t((py + 2) * 12 + px + 2)], expected) << px << "," << py;
    }
  }
  EXPECT_GE(partial, 6);  // the curve crosses pixels, so the test sees partial coverage
}

TEST(RasterizerForms, PortableFormsMatchProcessorExtensions) {
  // Every glyph of a converted font at two sizes: the forms with and without vector
  // instructions and BMI2 agree.
  const std::filesystem::path path = std::filesystem::path(TB_TEST_BINARY_DIR) / "../../bin/assets/fonts/markerfeltthin.mvec";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "fonts not built";
  std::ifstream in(path, std::ios::binary);
  TVectorFont font(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  ASSERT_TRUE(font.IsValid());
  auto draw = [&](bool extensions) {
    CaptureDevice device;
    TVecRasterizer r(&device);
    r.SetProcessorExtensions(extensions);
    r.SetSlotColor(1, TTextColor{1, 1, 1, 1}, 1.0f);
    r.SetPen(400, 300);
    for (float scale : {0.4f, 2.1f})
      for (int g = 0; g < font.GetGlyphCount(); ++g) {
        r.SetScale(scale, scale * font.GetGlyphScale(g));
        r.DrawPath(font.GetOutline(g), g & 3, (g >> 2) & 3, false);
      }
    r.Finish();
    return device.mLines;
  };
  const auto a = draw(true), b = draw(false);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].mX1, b[i].mX1);
    EXPECT_EQ(a[i].mX2, b[i].mX2);
    EXPECT_EQ(a[i].mY, b[i].mY);
    ASSERT_EQ(a[i].mColor, b[i].mColor) << i;
  }
}

// Length of a path up to and including its end command.
size_t PathLength(const uint8_t* p) {
  static const int kOperands[9] = {0, 0, 1, 1, 4, 4, 8, 3, 0};
  size_t n = 0;
  while (p[n] >= 1 && p[n] <= 7) n += 1 + size_t(kOperands[p[n]]);
  return n + 1;
}

TEST(RasterizerForms, FastEvenOddMatchesGeneralScan) {
  // A glyph in fill group 3 (after an empty group) takes the general scan converter.
  const std::filesystem::path path = std::filesystem::path(TB_TEST_BINARY_DIR) / "../../bin/assets/font.mvec";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "fonts not built";
  std::ifstream in(path, std::ios::binary);
  TVectorFont font(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  ASSERT_TRUE(font.IsValid());
  int differing = 0, total = 0;
  for (int g = 0; g < font.GetGlyphCount(); ++g) {
    const uint8_t* outline = font.GetOutline(g);
    std::vector<uint8_t> grouped{kPathNewGroup};
    grouped.insert(grouped.end(), outline, outline + PathLength(outline));
    std::vector<int> images[2];
    for (int form = 0; form < 2; ++form) {
      CaptureDevice device;
      TVecRasterizer r(&device);
      r.SetLineOffsets(-0.25f, 0.75f, 0.0f);
      r.SetSlotColor(1, TTextColor{1, 1, 1, 1}, 1.0f);
      r.SetPen(40, 40);
      r.SetScale(0.9f, 0.9f);
      r.DrawPath(form == 0 ? outline : grouped.data(), 1, 2, false);
      r.Finish();
      images[form] = device.AlphaImage(0, 0, 80, 80);
    }
    for (size_t i = 0; i < images[0].size(); ++i) {
      total += images[0][i] != 0;
      differing += images[0][i] != images[1][i];
    }
  }
  ASSERT_GT(total, 1000);
  EXPECT_EQ(differing, 0) << "of " << total << " pixels";
}

TEST_F(Rasterizer, EvenOddHolesAndGroupUnion) {
  // Outer square with an inner square: a hole under even-odd.
  std::vector<uint8_t> p = RectPath(0, 0, 24, 24);
  p.pop_back();
  const auto inner = RectPath(8, 8, 16, 16);
  p.insert(p.end(), inner.begin() + 2, inner.end());
  mRaster.DrawPath(p.data(), 0, 0, false);
  std::vector<int> img = Image();
  EXPECT_EQ(img[size_t(2 * 12 + 2)], 255);
  EXPECT_EQ(img[size_t(4 * 12 + 4)], 0);
  mDevice.mLines.clear();
  // The same two squares in two fill groups overlap as a union.
  p = RectPath(0, 0, 24, 24);
  p.pop_back();
  p.push_back(kPathNewGroup);
  p.insert(p.end(), inner.begin(), inner.end());
  mRaster.DrawPath(p.data(), 0, 0, false);
  img = Image();
  EXPECT_EQ(img[size_t(4 * 12 + 4)], 255);
}

TEST_F(Rasterizer, OpenContourEndsSpansAtItsLastCrossing) {
  // A "U" on its side, left side missing: one crossing per scanline, which opens no span.
  std::vector<uint8_t> open{kPathLeftFill, 1, kPathMoveTo};
  WritePathPoint(open, 32, 0);
  for (auto [x, y] : {std::pair{40.0f, 0.0f}, {40, 16}, {32, 16}}) {
    open.push_back(kPathLineTo);
    WritePathPoint(open, x, y);
  }
  for (bool cached : {false, true}) {
    // Alone (the plain fill), and after a closed square (the edge list).
    std::vector<uint8_t> p = open;
    p.push_back(kPathEnd);
    mRaster.DrawPath(p.data(), 0, 0, cached);
    mRaster.Finish();
    EXPECT_TRUE(mDevice.mLines.empty());
    p = RectPath(0, 0, 16, 16);
    p.pop_back();
    p.insert(p.end(), open.begin() + 2, open.end());
    p.push_back(kPathEnd);
    mRaster.DrawPath(p.data(), 0, 0, cached);
    const std::vector<int> img = Image(20, 12);
    EXPECT_EQ(img[size_t(3 * 20 + 3)], 255);
    for (int x = 10; x < 20; ++x) EXPECT_EQ(img[size_t(3 * 20 + x)], 0) << x;
    mDevice.mLines.clear();
  }
}

TEST_F(Rasterizer, UnknownCommandEndsThePath) {
  std::vector<uint8_t> p = RectPath(0, 0, 8, 8);
  p.back() = 0x42;  // not a command
  const auto more = RectPath(16, 16, 24, 24);
  p.insert(p.end(), more.begin(), more.end());
  mRaster.DrawPath(p.data(), 0, 0, false);
  const std::vector<int> img = Image();
  EXPECT_EQ(img[size_t(2 * 12 + 2)], 255);
  EXPECT_EQ(img[size_t(6 * 12 + 6)], 0);
}

TEST_F(Rasterizer, OutlineStrokeLiesUnderTheFill) {
  mRaster.SetSlotColor(255, TTextColor{1, 0, 0, 1}, 1.0f);
  mRaster.SetStrokeWidth(0, 1.0f);
  const auto path = RectPath(0, 0, 16, 16);
  mRaster.DrawPath(path.data(), 0, 0);
  mRaster.Finish();
  // Within each row the outline layer comes first, the fill on top of it.
  bool sawRed = false, redAfterWhite = false;
  std::set<float> whiteRows;
  for (const auto& l : mDevice.mLines) {
    if ((l.mColor & 0xFFFFFF) == 0xFF0000) {
      sawRed = true;
      redAfterWhite |= whiteRows.count(l.mY) > 0;
    }
    if ((l.mColor & 0xFFFFFF) == 0xFFFFFF) whiteRows.insert(l.mY);
  }
  EXPECT_TRUE(sawRed);
  EXPECT_FALSE(redAfterWhite);
  // The stroke reaches one pixel beyond the square on every side.
  mDevice.mLines.erase(std::remove_if(mDevice.mLines.begin(), mDevice.mLines.end(),
                                      [](const auto& l) { return (l.mColor & 0xFFFFFF) != 0xFF0000; }),
                       mDevice.mLines.end());
  const std::vector<int> img = mDevice.AlphaImage(8, 8, 8, 8);
  EXPECT_GT(img[size_t(1 * 8 + 3)], 200);
  EXPECT_GT(img[size_t(3 * 8 + 1)], 200);
  EXPECT_EQ(img[size_t(3 * 8 + 3)], 0);  // under the fill the stroke is not drawn
}

TEST_F(Rasterizer, SpanCacheKeysAndReplay) {
  const auto path = RectPath(0, 0, 16, 16);
  mRaster.DrawPath(path.data(), 0, 0);
  mRaster.DrawPath(path.data(), 2, 0);  // another x phase: a second entry
  EXPECT_EQ(mRaster.GetCacheEntryCount(), 2u);
  mRaster.Finish();
  const size_t drawn = mDevice.mLines.size();
  mDevice.mLines.clear();
  // Same phase elsewhere and in another colour: replayed in the new colour.
  mRaster.SetSlotColor(1, TTextColor{0, 1, 0, 0.5f}, 1.0f);
  mRaster.DrawPath(path.data(), 4 * 7 + 2, 4 * 3);
  mRaster.Finish();
  EXPECT_EQ(mRaster.GetCacheEntryCount(), 2u);
  ASSERT_EQ(mDevice.mLines.size(), drawn - 4);
  for (const auto& l : mDevice.mLines) EXPECT_EQ(l.mColor & 0xFFFFFF, 0x00FF00u);
  EXPECT_FLOAT_EQ(mDevice.mLines[0].mY, 13 + 0.25f);
  // Coverage 16 gives alpha A; 17 and more 255 x A / 256.
  EXPECT_EQ(mDevice.mLines[1].mColor >> 24, 16u * 16 * 127 / 256);
}

TEST_F(Rasterizer, RectanglePathsAreNeverCached) {
  // Rectangles built per call share one address; each must draw its own shape.
  FillRectPath(mRaster, 0, 0, 4, 4, 0, 0);
  FillRectPath(mRaster, 0, 0, 16, 4, 0, 0);
  EXPECT_EQ(mRaster.GetCacheEntryCount(), 0u);
  const std::vector<int> img = Image();
  EXPECT_GT(img[size_t(2 * 12 + 5)], 0);
}

TEST_F(Rasterizer, CacheIsBounded) {
  const auto path = RectPath(0, 0, 8, 8);
  for (size_t i = 0; i < TVecRasterizer::kMaxCacheEntries + 10; ++i) {
    mRaster.SetScale(1.0f + float(i) * 1e-5f, 1.0f);
    mRaster.DrawPath(path.data(), 0, 0);
  }
  EXPECT_LE(mRaster.GetCacheEntryCount(), TVecRasterizer::kMaxCacheEntries);
}

TEST_F(Rasterizer, ShapesOutsideTheRowsAreClampedNotWrittenPastThem) {
  mRaster.SetScale(30.0f, 30.0f);
  const auto path = RectPath(-200, -1, 200, 1);  // 12,000 quarter pixels: far wider than the row
  mRaster.DrawPath(path.data(), 0, 0);
  mRaster.Finish();
  ASSERT_FALSE(mDevice.mLines.empty());
  for (const auto& l : mDevice.mLines) {
    EXPECT_GE(l.mX1, 10 - 400 - 1);
    EXPECT_LE(l.mX2, 10 + 400 + 1);
  }
}

TEST_F(Rasterizer, ScalesBeyondTheLimitDrawNothing) {
  // Beyond 32 quarter pixels per unit (a glyph of some 2,000 pixels) or not a number.
  const auto path = RectPath(0, 0, 8, 8);
  for (float scale : {40.0f, std::nanf("")}) {
    mRaster.SetScale(scale, 1.0f);
    mRaster.DrawPath(path.data(), 0, 0, false);
  }
  mRaster.Finish();
  EXPECT_TRUE(mDevice.mLines.empty());
}

TEST(Calibration, MeasuresThePixelCentreRule) {
  CaptureDevice device;
  TVecRasterizer r(&device);
  r.CalibrateText();
  float sx, ex, y;
  r.GetLineOffsets(&sx, &ex, &y);
  EXPECT_FLOAT_EQ(sx, -0.25f);
  EXPECT_FLOAT_EQ(ex, 0.75f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  EXPECT_EQ(r.GetBatchSize(), 256);
}

TEST(Calibration, ShiftedDeviceIsMeasured) {
  // A device that lights a pixel when its left edge (not centre) lies in the line.
  struct EdgeDevice : CaptureDevice {
    void Paint(const texttest::Line& l, uint32_t* px, int w, int h) override {
      const int y = int(std::floor(l.mY + 0.5f));
      if (y < 0 || y >= h) return;
      for (int x = 0; x < w; ++x)
        if (float(x) >= l.mX1 && float(x) < l.mX2) px[y * w + x] = l.mColor | 0xFF000000u;
    }
  } device;
  TVecRasterizer r(&device);
  r.CalibrateText();
  float sx, ex, y;
  r.GetLineOffsets(&sx, &ex, &y);
  EXPECT_FLOAT_EQ(sx, -0.75f);
  EXPECT_FLOAT_EQ(ex, 0.25f);
  EXPECT_FLOAT_EQ(y, -0.5f + 0.5f);
}

TEST(Calibration, FailuresFallBack) {
  // Lights nothing: every test blank, so it retries with batches of 64 and falls back.
  struct BlankDevice : CaptureDevice {
    void Paint(const texttest::Line&, uint32_t*, int, int) override {}
  } blank;
  TVecRasterizer r(&blank);
  r.CalibrateText();
  float sx, ex, y;
  r.GetLineOffsets(&sx, &ex, &y);
  EXPECT_EQ(r.GetBatchSize(), 64);
  EXPECT_FLOAT_EQ(sx, -0.75f);
  EXPECT_FLOAT_EQ(ex, -0.75f);
  EXPECT_FLOAT_EQ(y, 0.25f);

  // Lights whole rows: no test succeeds, few are blank: batch size stays.
  struct RowDevice : CaptureDevice {
    void Paint(const texttest::Line& l, uint32_t* px, int w, int h) override {
      for (int x = 0; x < w; ++x) px[1 * w + x] = 0xFFFFFFFF;
    }
  } rows;
  TVecRasterizer r2(&rows);
  r2.CalibrateText();
  r2.GetLineOffsets(&sx, &ex, &y);
  EXPECT_EQ(r2.GetBatchSize(), 256);
  EXPECT_FLOAT_EQ(sx, -0.75f);

  // No render target: the defaults of the fallback.
  CaptureDevice none;
  none.mHasTarget = false;
  TVecRasterizer r3(&none);
  r3.CalibrateText();
  r3.GetLineOffsets(&sx, &ex, &y);
  EXPECT_FLOAT_EQ(ex, -0.75f);
  EXPECT_EQ(r3.GetBatchSize(), 256);
}

}  // namespace
