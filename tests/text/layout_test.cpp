// Tests of text layout: wrap points, alignment, line heights, scrolling, links, drawing.
#include <gtest/gtest.h>

#include <set>

#include "textfixture.h"
#include "textgraphic.h"

namespace {

// In the box font at size 20 every character is 6 pixels (24 quarter pixels) wide.
const TTextColor kWhite{1, 1, 1, 1};

class Layout : public ::testing::Test {
protected:
  void SetUp() override { texttest::MakeFontFolder("layout"); }
  static std::string LineText(const TTextGraphic& g, size_t line) {
    std::string out;
    for (const TTextRun& r : g.GetLines()[line]->mRuns)
      if (r.mLast >= r.mFirst) out += std::string(g.GetText().CStr() + r.mFirst, size_t(r.mLast - r.mFirst + 1));
    return out;
  }
  static std::vector<std::string> Lines(const TTextGraphic& g) {
    std::vector<std::string> out;
    for (size_t i = 0; i < g.GetLines().size(); ++i) out.push_back(LineText(g, i));
    return out;
  }
};

TEST_F(Layout, WrapPoints) {
  using L = std::vector<std::string>;
  struct Case {
    const char* text;
    int width;
    L lines;
  };
  const Case cases[] = {
      {"aaaa bbbb cccc dddd", 100, L{"aaaa bbbb cccc", "dddd"}},  // the space at the break vanishes
      {"abcdefghijklmnopq", 100, L{"abcdefghijklmnop", "q"}},    // no space: nothing is lost
      {"abc", 4, L{"a", "b", "c"}},                               // one over-wide character per line
      {"a\n\nb", 100, L{"a", "", "b"}},
      {" abcdefghijklmnopq", 100, L{" abcdefghijklmno", "pq"}},  // a leading space is no break point
  };
  for (const Case& c : cases) {
    TTextGraphic g(c.text, c.width, 200, 0, "box.mvec", 20, kWhite);
    EXPECT_EQ(Lines(g), c.lines) << c.text;
  }
  TTextGraphic g("aaaa bbbb cccc dddd", 100, 200, 0, "box.mvec", 20, kWhite);
  EXPECT_EQ(g.GetLines()[0]->mRuns.back().mEndX, 84);
  EXPECT_EQ(g.GetBounds().mX2, 84);
}

TEST_F(Layout, WrapBackTracksOverTagsOnce) {
  // The font tag after the last space is read again on the next line; it must not push twice.
  TTextGraphic g("aaaa bbbb cccc <font color='ff0000'>dd</font>ee", 100, 200, 0, "box.mvec", 20, kWhite);
  ASSERT_EQ(g.GetLines().size(), 2u);
  EXPECT_EQ(LineText(g, 0), "aaaa bbbb cccc");
  EXPECT_EQ(LineText(g, 1), "ddee");
  const auto& runs = g.GetLines()[1]->mRuns;
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[runs.size() - 2].mColor, (TTextColor{1, 0, 0, 1}));
  EXPECT_EQ(runs.back().mColor, kWhite);
  for (const TTextRun& r : g.GetLines()[0]->mRuns) EXPECT_EQ(r.mColor, kWhite);
}

TEST_F(Layout, Alignment) {
  TTextGraphic centred("aaaa", 200, 100, TTextGraphic::kHCenter, "box.mvec", 20, kWhite);
  EXPECT_EQ(centred.GetLines()[0]->mAnchorX, 100);
  EXPECT_FLOAT_EQ(centred.GetLines()[0]->mXOffset, -12 + 0.5f);
  TTextGraphic right("aaaa", 200, 100, TTextGraphic::kRight, "box.mvec", 20, kWhite);
  EXPECT_EQ(right.GetLines()[0]->mAnchorX, 200);
  EXPECT_FLOAT_EQ(right.GetLines()[0]->mXOffset, -24 + 0.5f);
  // An alignment tag ends the line and applies from the next one.
  TTextGraphic tags("aa<center>bb</center>cc", 200, 100, 0, "box.mvec", 20, kWhite);
  ASSERT_EQ(tags.GetLines().size(), 3u);
  EXPECT_EQ(tags.GetLines()[0]->mAnchorX, 0);
  EXPECT_EQ(tags.GetLines()[1]->mAnchorX, 100);
  EXPECT_EQ(tags.GetLines()[2]->mAnchorX, 0);
}

TEST_F(Layout, LineHeightsAndVerticalPlacement) {
  TTextGraphic pad("a<br pad='5'>b\n\nc", 200, 100, 0, "box.mvec", 20, kWhite);
  ASSERT_EQ(pad.GetLines().size(), 4u);
  EXPECT_EQ(pad.GetLines()[0]->mHeight, 25);
  EXPECT_EQ(pad.GetLines()[1]->mHeight, 20);
  EXPECT_EQ(pad.GetLines()[2]->mHeight, 0);
  EXPECT_EQ(pad.GetLines()[3]->mHeight, 20);
  EXPECT_EQ(pad.GetBounds().mY2, 65);

  TTextGraphic mixed("a<font size='30'>b</font>", 200, 100, 0, "box.mvec", 20, kWhite);
  EXPECT_EQ(mixed.GetLines()[0]->mHeight, 30);

  TTextGraphic bottom("a\nb", 200, 100, TTextGraphic::kBottom, "box.mvec", 20, kWhite);
  EXPECT_EQ(bottom.GetBounds().mY1, 100);
  EXPECT_FLOAT_EQ(bottom.GetVerticalOffset(), -40);
  TTextGraphic middle("a\nb", 200, 100, TTextGraphic::kVCenter, "box.mvec", 20, kWhite);
  EXPECT_EQ(middle.GetBounds().mY1, 50);
  EXPECT_FLOAT_EQ(middle.GetVerticalOffset(), -20);
}

TEST_F(Layout, MaxScroll) {
  std::string ten = "a";
  for (int i = 0; i < 9; ++i) ten += "\na";
  TTextGraphic g(ten.c_str(), 200, 100, 0, "box.mvec", 20, kWhite);
  EXPECT_EQ(g.GetMaxScroll(1.0f, 0), 5);
  EXPECT_EQ(g.GetMaxScroll(1.0f, 5), 6);
  TTextGraphic fits("a\na", 200, 100, 0, "box.mvec", 20, kWhite);
  EXPECT_EQ(fits.GetMaxScroll(1.0f, 0), 0);
  TTextGraphic one("a", 200, 100, 0, "box.mvec", 20, kWhite);
  EXPECT_EQ(one.GetMaxScroll(1.0f, 0), 0);
}

TEST_F(Layout, LinksAndHover) {
  TTextGraphic g("x<a id='go'>yy</a>", 200, 100, 0, "box.mvec", 20, kWhite);
  EXPECT_EQ(g.GetLinkAt(TTextPoint{10, 5}, 0), "go");
  EXPECT_EQ(g.GetLinkAt(TTextPoint{3, 5}, 0), "");
  EXPECT_EQ(g.GetLinkAt(TTextPoint{10, 25}, 0), "");
  TTextPoint p{10, 5};
  EXPECT_TRUE(g.UpdateHoverLink(&p, 0));
  EXPECT_FALSE(g.UpdateHoverLink(&p, 0));
  EXPECT_EQ(g.GetHoverLink(), "go");
  EXPECT_TRUE(g.UpdateHoverLink(nullptr, 0));
}

TEST_F(Layout, FallbackFontRuns) {
  TTextGraphic g("a\xC3\xA9" "b\xE2\x82\xAC", 200, 100, 0, "box.mvec", 20, kWhite);
  const auto& runs = g.GetLines()[0]->mRuns;
  const TVectorFont* box = GetFontCache().Get("box.mvec");
  const TVectorFont* fallback = GetFontCache().Get("fonts/default.mvec");
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].mFont, box);
  EXPECT_EQ(runs[1].mFont, fallback);
  EXPECT_EQ(runs[1].mStyleFont, box);
  EXPECT_EQ(runs[2].mFont, box);
  EXPECT_EQ(runs[3].mFont, fallback);
  EXPECT_EQ(runs.back().mEndX, 24);  // every character took its place
}

TEST_F(Layout, MissingFonts) {
  // An unknown name falls back to the default font.
  TTextGraphic g("ab", 200, 100, 0, "nosuch.mvec", 20, kWhite);
  const TVectorFont* font = g.GetLines()[0]->mRuns[0].mFont;
  ASSERT_NE(font, nullptr);
  EXPECT_GE(font->FindGlyph(0xE9), 0);
  // Without any font nothing takes space, and nothing crashes.
  GetFontCache().Clear();
  GetFontCache().SetAssetsFolder("/nonexistent/");
  TTextGraphic none("ab\xC3\xA9", 200, 100, 0, "box.mvec", 20, kWhite);
  ASSERT_EQ(none.GetLines().size(), 1u);
  EXPECT_EQ(none.GetLines()[0]->mRuns.back().mEndX, 0);
  texttest::CaptureDevice device;
  TVecRasterizer r(&device);
  none.Draw(r, TTextRect{0, 0, 200, 100}, 1.0f, 0, 1.0f);
  EXPECT_TRUE(device.mLines.empty());
}

TEST_F(Layout, DrawColoursHoverCaretUnderline) {
  const TTextColor blue{0, 0, 1, 1};
  TTextGraphic g("x<a id='go' color='ff0000'>y</a>", 200, 100, 0, "box.mvec", 20, blue);
  texttest::CaptureDevice device;
  TVecRasterizer r(&device);
  r.CalibrateText();
  device.mLines.clear();
  auto colours = [&] {
    std::set<uint32_t> rgb;
    for (const auto& l : device.mLines) rgb.insert(l.mColor & 0xFFFFFF);
    device.mLines.clear();
    return rgb;
  };
  g.Draw(r, TTextRect{0, 0, 200, 100}, 1.0f, 0, 1.0f);
  EXPECT_EQ(colours(), (std::set<uint32_t>{0x0000FF}));
  TTextPoint p{8, 5};
  ASSERT_TRUE(g.UpdateHoverLink(&p, 0));
  g.Draw(r, TTextRect{0, 0, 200, 100}, 1.0f, 0, 1.0f);
  EXPECT_EQ(colours(), (std::set<uint32_t>{0x0000FF, 0xFF0000}));

  // Caret and underline bars are drawn and never cached.
  TTextGraphic caret("<u>ab</u><cursor>", 200, 100, 0, "box.mvec", 20, kWhite);
  const size_t cached = r.GetCacheEntryCount();
  caret.Draw(r, TTextRect{0, 0, 200, 100}, 1.0f, 0, 1.0f);
  EXPECT_EQ(r.GetCacheEntryCount(), cached + 2);  // the glyphs "a" and "b" only
  const std::vector<int> img = device.AlphaImage(0, 0, 40, 30);
  // Baseline at 14.5 pixels; the underline lies 2 to 2.75 pixels below it.
  int underline = 0, caretPixels = 0;
  for (int x = 0; x < 40; ++x) underline += img[size_t(16 * 40 + x)] > 0;
  for (int y = 0; y < 30; ++y) caretPixels += img[size_t(y * 40 + 12)] > 0;
  EXPECT_GE(underline, 11);   // the run's 12 pixels, below the baseline
  EXPECT_GE(caretPixels, 10); // from the descent line to the ascent line

  // An underline far wider than the 16-bit path range at quarter-pixel units (64 pixels).
  device.mLines.clear();
  TTextGraphic wide("<u>aaaaaaaaaaaaaaaaaaaa</u>", 400, 100, 0, "box.mvec", 20, kWhite);
  wide.Draw(r, TTextRect{0, 0, 400, 100}, 1.0f, 0, 1.0f);
  const std::vector<int> wideImg = device.AlphaImage(0, 0, 200, 30);
  int wideUnderline = 0;
  for (int x = 0; x < 200; ++x) wideUnderline += wideImg[size_t(16 * 200 + x)] > 0;
  EXPECT_GE(wideUnderline, 119);
}

}  // namespace
