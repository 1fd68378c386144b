// Text drawn through the software display device: calibration against its real line rule,
// and a golden picture of markup in several sizes, colours, alignments and with outlines.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "fontcache.h"
#include "swtextdevice.h"
#include "textgraphic.h"
#include "vectorfont.h"

namespace {

namespace fs = std::filesystem;
using texttest::SwTextDevice;

// Draws vector paths and marked-up text into a small software screen and checks the pixels that
// come out. One test calibrates the rasteriser and compares a drawn square pixel by pixel; the
// other renders blocks of markup and compares the screen with a stored PNG. The two PNG helpers
// convert between files and 0xAARRGGBB pixels, so that the drawn and the stored picture can be
// compared channel by channel. In both tests calibration comes before drawing, because the
// measured offsets decide which pixels a line lights.
bool WritePng(const fs::path& path, int w, int h, const std::vector<uint32_t>& argb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, so a failure in any later png call ends
  // here, where the handle and the file are released.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = argb[size_t(y * w + x)];
      // Alpha is dropped: 0xFF304050 is stored as the bytes 30 40 50.
      row[size_t(x) * 3] = uint8_t(p >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

bool ReadPng(const fs::path& path, int* w, int* h, std::vector<uint32_t>* argb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Bytes in the order B, G, R, A read as 0xAARRGGBB on a little-endian machine, the layout of the
  // screen pixels, so they can be copied over as they are.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
  *w = int(image.width);
  *h = int(image.height);
  // The outputs are written only after the whole picture was read; on failure the caller's values
  // stay as they were.
  argb->resize(size_t(*w * *h));
  std::memcpy(argb->data(), bytes.data(), bytes.size());
  return true;
}

TEST(DevicePicture, CalibrationMeasuresTheDeviceLineRule) {
  SwTextDevice device(8, 8);
  TVecRasterizer r(&device);
  r.CalibrateText();
  float sx, ex, y;
  r.GetLineOffsets(&sx, &ex, &y);
  // The device lights the pixels whose centre (integer coordinate) lies in [start, end).
  EXPECT_FLOAT_EQ(sx, -0.75f);
  // The offsets are added to the first and last pixel of a line. For pixels 2 to 5 it runs from
  // 1.25 to 5.25, which holds exactly the centres 2, 3, 4 and 5.
  EXPECT_FLOAT_EQ(ex, 0.25f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  EXPECT_EQ(r.GetBatchSize(), 256);

  // With these offsets a 4 x 4 pixel square covers exactly its 16 pixels.
  std::vector<uint8_t> p{kPathLeftFill, 1, kPathMoveTo};
  // At the default scale path units are quarter pixels, so a side of 16 units is 4 pixels, and the
  // pen at (2, 2) puts the square on pixels 2 to 5 both ways.
  WritePathPoint(p, 0, 0);
  for (auto [x, yy] : {std::pair{16.0f, 0.0f}, {16.0f, 16.0f}, {0.0f, 16.0f}, {0.0f, 0.0f}}) {
    p.push_back(kPathLineTo);
    WritePathPoint(p, x, yy);
  }
  p.push_back(kPathEnd);
  // Slot 1 is the fill that the path selects with its first two bytes.
  r.SetSlotColor(1, TTextColor{1, 1, 1, 1}, 1.0f);
  r.SetPen(2, 2);
  r.DrawPath(p.data(), 0, 0, false);
  // Has to come before the read, so that lines still held in a batch reach the screen.
  r.Finish();
  const std::vector<uint32_t> px = SwTextDevice::Read(device.mScreen);
  for (int yy = 0; yy < 8; ++yy)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(px[size_t(yy * 8 + x)] & 0xFFFFFF, (x >= 2 && x < 6 && yy >= 2 && yy < 6) ? 0xFFFFFFu : 0u)
          << x << "," << yy;
}

TEST(DevicePicture, GoldenMarkup) {
  const fs::path assets = fs::path(TB_TEST_BINARY_DIR) / "../../bin/assets";
  if (!fs::exists(assets / "font.mvec")) GTEST_SKIP() << "fonts not built";
  SetVectorFontMetrics(0.05f, 0.05f, true);
  // Empties the cache so that fonts loaded by earlier tests, under other metrics or from another
  // folder, are not used here.
  GetFontCache().Clear();
  GetFontCache().SetAssetsFolder((assets.string() + "/").c_str());

  constexpr int kW = 400, kH = 300;
  SwTextDevice device(kW, kH);
  SwTextDevice::Fill(device.mScreen, 0, 0, kW, kH, 0xFF304050u);
  TVecRasterizer r(&device);
  r.CalibrateText();
  const TTextColor white{1, 1, 1, 1};
  struct Block {
    const char* text;
    const char* font;
    int size, flags, y, height;
  };
  const Block blocks[] = {
      {"<font size='12'>Twelve pixels, the smallest size.</font> Sixteen: <b>bold</b>, <i>italic</i>, "
       "<u>underlined</u>, <a id='x' color='#40ffff'>a link</a>.",
       "font.mvec", 16, 0, 4, 44},
      {"<center><font size='24' color='#ff8000'>Centred 24</font></center><right>right <font "
       "color='#80ff80'>green</font></right>",
       "font.mvec", 16, 0, 50, 56},
      {"<outline \"color=000000\" size=\"2\"><font size='30' color='#ffff00'>Outline 30</font></outline>",
       "fonts/markerfeltwide.mvec", 30, TTextGraphic::kHCenter, 110, 40},
      {"<outline size='3' color='#c00000'>Thin, red outline</outline> <font size='20'>\xC3\xA9t\xC3\xA9 "
       "\xE2\x82\xAC</font>",
       "fonts/markerfeltthin.mvec", 20, 0, 156, 60},
      {"A bottom-aligned block\nof two lines", "font.mvec", 14, TTextGraphic::kBottom | TTextGraphic::kRight, 210,
       84},
  };
  for (const Block& b : blocks) {
    // The layout width kW - 20 equals the width of the rectangle drawn into, 10 to kW - 10, so
    // wrapping and alignment fit the box.
    TTextGraphic g(b.text, kW - 20, b.height, b.flags, b.font, b.size, white);
    g.Draw(r, TTextRect{10, b.y, kW - 10, b.y + b.height}, 1.0f, 0, 1.0f);
  }
  const std::vector<uint32_t> actual = SwTextDevice::Read(device.mScreen);
  const fs::path golden = fs::path(TB_TEST_SOURCE_DIR) / "golden" / "markup.png";
  const fs::path out = fs::path(TB_TEST_BINARY_DIR) / "markup_actual.png";
  // Written before any comparison, so the drawn picture is there to look at even when the golden
  // one is absent or differs.
  ASSERT_TRUE(WritePng(out, kW, kH, actual));
  // The variable only has to exist; its value is not read. The new golden picture is then read
  // back and compared like any other.
  if (std::getenv("TB_UPDATE_GOLDEN")) {
    fs::create_directories(golden.parent_path());
    ASSERT_TRUE(WritePng(golden, kW, kH, actual));
  }
  int w = 0, h = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(ReadPng(golden, &w, &h, &expected)) << "no golden picture " << golden;
  // The loop below indexes both pictures by the size of the drawn one, so a different size must
  // end the test first.
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  // Tolerance: channels within 2; at most 0.1 % of the pixels beyond it.
  int bad = 0;
  std::vector<uint32_t> diff(actual.size(), 0xFF000000u);
  for (size_t i = 0; i < actual.size(); ++i) {
    int worst = 0;
    // Blue, green and red are compared and alpha is left out. The largest difference decides: 2
    // passes, 3 counts the pixel as bad.
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(int((actual[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
    if (worst > 2) {
      ++bad;
      diff[i] = 0xFFFF0000u;
    }
  }
  // Of 120,000 pixels, 120 may differ; the 121st fails the test. Only then is the difference
  // picture written, with bad pixels in red on black.
  if (bad > int(actual.size() / 1000)) {
    WritePng(fs::path(TB_TEST_BINARY_DIR) / "markup_diff.png", kW, kH, diff);
    ADD_FAILURE() << bad << " pixels differ; see " << out << " and markup_diff.png";
  }
}

}  // namespace
