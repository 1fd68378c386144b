// Tests of the ".mvec" reader: rejection of malformed files, lookup and metrics.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "textfixture.h"
#include "vectorfont.h"

namespace {

using texttest::BoxGlyph;

// Feeds small built fonts to TVectorFont and checks what it accepts, finds and measures. ValidFont
// supplies the three-glyph base file; the rejection test damages a fresh copy of it for each case,
// so the damages do not add up. The margins are set through a free function and outlast a test, so
// a test that needs others puts the usual ones back.
std::vector<uint8_t> ValidFont() {
  SetVectorFontMetrics(0.05f, 0.05f, true);
  return mvec::WriteFont({BoxGlyph('A', 0, -60, 40, 0, 40), BoxGlyph('W', 0, -90, 40, 0, 40),
                          BoxGlyph('y', 0, -40, 40, 30, 40)});
}

// Overwrites four bytes in place, lowest byte first, so 'z' becomes 7A 00 00 00. The vector must
// already reach at + 3.
void PutU32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(VectorFont, RejectsMalformedFiles) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The offsets follow from a 12-byte header and 18-byte records, each with its code at byte 0 and
  // its outline offset at byte 14. So 12 + 18 = 30 is the code of the second record, and a cut at
  // 12 + 36 + 5 = 53 ends inside the third, which spans bytes 48 to 65.
  const Case cases[] = {
      {"bad magic", [](auto& d) { d[3] = '3'; }},
      {"empty file", [](auto& d) { d.clear(); }},
      {"header cut", [](auto& d) { d.resize(8); }},
      {"count beyond the records", [](auto& d) { d[4] = 200; }},
      {"records cut", [](auto& d) { d.resize(12 + 18 * 2 + 5); }},
      {"unsorted codes", [](auto& d) { PutU32(d, 12, 'z'); }},
      {"duplicate codes", [](auto& d) { PutU32(d, 12 + 18, 'A'); }},
      {"outline offset past the end", [](auto& d) { PutU32(d, 12 + 14, uint32_t(d.size())); }},
      {"outline offset huge", [](auto& d) { PutU32(d, 12 + 14, 0xFFFFFFF0u); }},
      {"path runs off the end", [](auto& d) { d.resize(d.size() - 1); }},
      {"path cut inside a point",
       [](auto& d) {
         d.push_back(5);
         d.push_back(1);
         // The size is read after both pushes, so the last record's outline now starts at the
         // appended 5 and the file ends one byte later.
         PutU32(d, 12 + 18 * 2 + 14, uint32_t(d.size() - 2));
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = ValidFont();
    c.damage(data);
    TVectorFont font(data);
    // Rejection covers the whole font: even where only the last outline is damaged, the intact 'A'
    // must not be found.
    EXPECT_FALSE(font.IsValid()) << c.name;
    EXPECT_EQ(font.GetGlyphCount(), 0) << c.name;
    EXPECT_EQ(font.FindGlyph('A'), -1) << c.name;
    EXPECT_EQ(font.GetOutline(0), nullptr) << c.name;
  }
}

TEST(VectorFont, FontWithoutHeightIsRejected) {
  // Only an empty space: ascent and descent both 0 would divide the run scale by zero.
  TVectorFont font(mvec::WriteFont({BoxGlyph(' ', 0, 0, 0, 0, 40)}));
  EXPECT_FALSE(font.IsValid());
}

TEST(VectorFont, MissingWAndYTakeAsciiBounds) {
  SetVectorFontMetrics(0.05f, 0.05f, true);
  // With y downward, the top of 'A' at -70 gives ascent 70 and its bottom at 10 gives descent 10.
  // Counting '_' would raise the descent to 50.
  TVectorFont font(mvec::WriteFont({BoxGlyph('A', 0, -70, 40, 10, 40), BoxGlyph('_', 0, 0, 40, 50, 40)}));
  ASSERT_TRUE(font.IsValid());
  EXPECT_FLOAT_EQ(font.GetAscent(), 70);
  EXPECT_FLOAT_EQ(font.GetDescent(), 10);  // '_' does not count
}

TEST(VectorFont, LookupAndMetrics) {
  TVectorFont font(ValidFont());
  ASSERT_TRUE(font.IsValid());
  // Indices follow the order of the codes: A, W, y. The two misses differ, as 'z' lies past the
  // last code and 'B' falls between two present ones.
  EXPECT_EQ(font.FindGlyph('A'), 0);
  EXPECT_EQ(font.FindGlyph('y'), 2);
  EXPECT_EQ(font.FindGlyph('z'), -1);
  EXPECT_EQ(font.FindGlyph('B'), -1);
  EXPECT_FLOAT_EQ(font.GetAscent(), 90);
  EXPECT_FLOAT_EQ(font.GetDescent(), 30);
  EXPECT_FLOAT_EQ(font.GetAdvance(0), 40);
  EXPECT_FLOAT_EQ(font.GetMaxX(1), 40);
  // An index outside the font gets neutral values, advance 0 and scale 1, so the -1 of a failed
  // lookup can be passed on to GetGlyphScale.
  EXPECT_FLOAT_EQ(font.GetAdvance(7), 0);
  EXPECT_FLOAT_EQ(font.GetGlyphScale(-1), 1);
  // Em height with the game's margins is 120 / 0.9.
  EXPECT_NEAR(font.GetMargin(true), 120.0f / 0.9f * 0.05f, 1e-4);
  // The two margins of 0.05 leave 1 - 0.05 - 0.05 = 0.9 of the em height for the font.
  EXPECT_NEAR(GetFontHeightFactor(), 0.9f, 1e-6);
  ASSERT_NE(font.GetOutline(0), nullptr);
  EXPECT_EQ(font.GetOutline(0)[0], 2);
}

TEST(VectorFont, TallGlyphGetsFitFactor) {
  SetVectorFontMetrics(0.0f, 0.0f, true);
  TVectorFont font(mvec::WriteFont({BoxGlyph('T', 0, -180, 40, 0, 40), BoxGlyph('W', 0, -90, 40, 0, 40),
                                    BoxGlyph('y', 0, -40, 40, 30, 40)}));
  // Restored before the first assertion, since a failing ASSERT leaves the test at once and would
  // carry the zero margins into later tests.
  SetVectorFontMetrics(0.05f, 0.05f, true);
  ASSERT_TRUE(font.IsValid());
  // 'T' rises 180 units where 'W' sets the ascent to 90, so it is shrunk by 90 / 180 = 0.5.
  EXPECT_FLOAT_EQ(font.GetGlyphScale(font.FindGlyph('T')), 0.5f);
  EXPECT_FLOAT_EQ(font.GetGlyphScale(font.FindGlyph('W')), 1.0f);
}

TEST(VectorFont, ConvertedFontsLoad) {
  // The fonts the build makes with mkmvec.
  for (const char* name : {"font.mvec", "fonts/default.mvec", "fonts/markerfeltwide.mvec", "fonts/markerfeltthin.mvec"}) {
    const std::filesystem::path path = std::filesystem::path(TB_TEST_BINARY_DIR) / "../../bin/assets" / name;
    // The skip ends the whole test, so fonts later in the list are not looked at once one is
    // absent.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "fonts not built";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TVectorFont font(data);
    ASSERT_TRUE(font.IsValid()) << name;
    for (char c : std::string("Wy 0123456789+!%#.:"))
      EXPECT_GE(font.FindGlyph(uint8_t(c)), 0) << name << " lacks " << c;
    EXPECT_GT(font.GetAscent(), font.GetDescent()) << name;
  }
}

}  // namespace
