// Tests of UTF-8 decoding, tag reading and the markup state's tags and quirks.
#include <gtest/gtest.h>

#include <cstring>

#include "markup.h"
#include "textfixture.h"
#include "textgraphic.h"

namespace {

// Exercises the markup code from the bottom up: first the functions that work on raw bytes
// (character decoding, tag reading, attribute lookup), then TMarkupState fed with tags, and last
// whole texts laid out by TTextGraphic. In the state tests ParseTag reports the immediate effects
// of a tag in a TTagInfo, while lasting effects such as style, alignment and link are read from
// the state's getters. Tests that check colours or sizes set the base style before the first tag,
// since closing tags fall back to it.
TEST(Markup, DecodeUtf8NeverReadsPastTheEnd) {
  struct Case {
    const char* bytes;
    size_t length;
    uint32_t code;
    int extra;
  };
  const Case cases[] = {
      {"A", 1, 'A', 0},
      {"\xC3\xA9", 2, 0xE9, 1},
      {"\xE2\x82\xAC", 3, 0x20AC, 2},
      {"\xF0\x9F\x98\x80", 4, 0x1F600, 3},
      {"\x80", 1, 0x80, 0},          // stray continuation byte is the character
      {"\xC3", 1, 0xC3, 0},          // lead byte at the end
      {"\xE2\x82", 2, 0xE2, 0},      // cut 3-byte character
      {"\xF0\x9F\x98", 3, 0xF0, 0},  // cut 4-byte character
  };
  for (const Case& c : cases) {
    uint32_t code = 0;
    // The result is the number of bytes after the first that belong to the character. A cut
    // sequence gives 0 and the lead byte itself as the code: E2 82 with length 2 yields 0xE2, so
    // stepping by 1 + extra stays within the length.
    EXPECT_EQ(DecodeUtf8(c.bytes, c.length, &code), c.extra) << c.bytes;
    EXPECT_EQ(code, c.code);
  }
}

TEST(Markup, ReadTagAndAttributes) {
  // One byte more than the longest stored tag, for the terminating zero.
  char tag[kMaxTagLength + 1];
  const std::string text = "<font size = '20' color='#ff0000'>x";
  // The result counts source bytes up to and including ">", with the blanks that are dropped from
  // the copy. Here only the trailing "x" is left over, while the copy is four characters shorter
  // than what was consumed.
  EXPECT_EQ(ReadMarkupTag(text.data(), text.size(), tag), text.size() - 1);
  EXPECT_STREQ(tag, "<fontsize='20'color='#ff0000'>");
  TString value;
  EXPECT_TRUE(GetTagAttribute(tag, "size", &value));
  EXPECT_EQ(value, "20");
  // Double quotes are looked for first, wherever they stand.
  EXPECT_TRUE(GetTagAttribute("<fontsize='20'color=\"#ff0000\">", "size", &value));
  // Asking for "size" returns the colour, because the only double-quoted value in the tag wins
  // over the single-quoted one that follows the name.
  EXPECT_EQ(value, "#ff0000");
  EXPECT_FALSE(GetTagAttribute(tag, "face", &value));
  EXPECT_EQ(ReadMarkupTag("<b", 2, tag), 0u);  // no ">": no tag
  const std::string blanks = "<a id='two words'>";
  ReadMarkupTag(blanks.data(), blanks.size(), tag);
  EXPECT_STREQ(tag, "<aid='two words'>");  // blanks inside quotes stay
  const std::string longTag = "<" + std::string(300, 'x') + ">";
  // All 302 source bytes are consumed although the copy is cut at kMaxTagLength, so the tail of an
  // overlong tag does not turn up as text.
  EXPECT_EQ(ReadMarkupTag(longTag.data(), longTag.size(), tag), longTag.size());
  EXPECT_EQ(std::strlen(tag), kMaxTagLength);
}

// State expected once all tags of a row are read. Alignment is -1 with no alignment tag open, 1
// for centre and 2 for right; styleTop is the number of font tags still open.
struct TagCase {
  const char* tags;  // applied in order
  bool bold, italic, underline;
  int alignment;
  float outlineSize;
  TTextColor styleColor, outlineColor;
  int styleTop;
};

TEST(Markup, TagTable) {
  // The grey base differs from every colour the tags name, so a colour that was not read shows up
  // as base.
  const TTextColor base{0.5f, 0.5f, 0.5f, 1};
  const TTextColor red{1, 0, 0, 1}, green{0, 1, 0, 1}, black{0, 0, 0, 1}, none{};
  const TagCase cases[] = {
      {"<b>", true, false, false, -1, 0, base, none, 0},
      {"<bold>", true, false, false, -1, 0, base, none, 0},    // prefix "b"
      {"<index>", false, true, false, -1, 0, base, none, 0},   // prefix "i"
      {"<B>", false, false, false, -1, 0, base, none, 0},      // names are case-sensitive
      {"<b><i><u></b>", false, true, true, -1, 0, base, none, 0},
      {"<center>", false, false, false, 1, 0, base, none, 0},
      {"<right><left></left>", false, false, false, 2, 0, base, none, 0},
      {"<center></center></center>", false, false, false, -1, 0, base, none, 0},
      {"<font color=#ff0000>", false, false, false, -1, 0, base, none, 1},  // unquoted: not read
      {"<font color='#ff0000'>", false, false, false, -1, 0, red, none, 1},
      {"<font color='00ff00'>", false, false, false, -1, 0, green, none, 1},
      {"<font color=\"#ff0000\"></font></font>", false, false, false, -1, 0, base, none, 0},
      {"<outline>", false, false, false, -1, 2, base, none, 0},
      {"<outline size='3' color='ff0000'>", false, false, false, -1, 3, base, red, 0},
      // The game's own tag: "color" is found inside the first quotes and its value is
      // "size=", which is no number: opaque black.
      {"<outline \"color=000000\" size=\"2\">", false, false, false, -1, 2, base, black, 0},
      {"<outline size='3' color='ff0000'></outline>", false, false, false, -1, 0, base, none, 0},
      {"<zzz>", false, false, false, -1, 0, base, none, 0},
      {"<unknown>", false, false, true, -1, 0, base, none, 0},  // prefix "u"
  };
  for (const TagCase& c : cases) {
    TMarkupState state;
    state.SetBaseStyle(TTextStyle{"box.mvec", 20, base});
    const std::string text = c.tags;
    size_t pos = 0;
    TMarkupState::TTagInfo info;
    // The rows hold nothing but tags, so each step must land on a "<". Unknown names such as
    // "<zzz>" also have to succeed and report their length, or the walk would stop there.
    while (pos < text.size()) {
      ASSERT_TRUE(state.ParseTag(text.data() + pos, text.size() - pos, &info)) << c.tags;
      pos += info.mLength;
    }
    EXPECT_EQ(state.IsBold(), c.bold) << c.tags;
    EXPECT_EQ(state.IsItalic(), c.italic) << c.tags;
    EXPECT_EQ(state.IsUnderline(), c.underline) << c.tags;
    EXPECT_EQ(state.GetAlignment(), c.alignment) << c.tags;
    EXPECT_FLOAT_EQ(state.GetOutlineSize(), c.outlineSize) << c.tags;
    EXPECT_EQ(state.GetStyle().mColor, c.styleColor) << c.tags;
    EXPECT_EQ(state.GetOutlineColor(), c.outlineColor) << c.tags;
    // A font tag whose colour cannot be read still opens a level, which its closing tag then
    // removes. A surplus "</font>" leaves the level at 0.
    EXPECT_EQ(state.GetStyleTop(), c.styleTop) << c.tags;
  }
}

TEST(Markup, TagOutputs) {
  TMarkupState state;
  TMarkupState::TTagInfo info;
  ASSERT_TRUE(state.ParseTag("<br pad='6'>", 12, &info));
  EXPECT_TRUE(info.mLineBreak);
  EXPECT_EQ(info.mPad, 6);
  ASSERT_TRUE(state.ParseTag("<pre>", 5, &info));  // prefix "p"
  EXPECT_TRUE(info.mLineBreak);
  ASSERT_TRUE(state.ParseTag("<cursor>", 8, &info));
  EXPECT_TRUE(info.mCaret);
  ASSERT_TRUE(state.ParseTag("</right>", 8, &info));
  // No right alignment was open here: the closing tag reports a change all the same.
  EXPECT_TRUE(info.mAlignmentChanged);
  EXPECT_FALSE(state.ParseTag("<b", 2, &info));
  EXPECT_FALSE(state.ParseTag("b>", 2, &info));
}

TEST(Markup, LinkColours) {
  TMarkupState state;
  state.SetBaseStyle(TTextStyle{"box.mvec", 20, TTextColor{0, 0, 1, 1}});
  TMarkupState::TTagInfo info;
  const std::string a = "<a id='play' color='ff0000'>";
  ASSERT_TRUE(state.ParseTag(a.data(), a.size(), &info));
  EXPECT_EQ(state.GetLinkId(), "play");
  // The link's colour replaces the blue of the base style while the link is open; closing it
  // brings blue back and empties the id.
  EXPECT_EQ(state.GetCurrentColor(), (TTextColor{1, 0, 0, 1}));
  ASSERT_TRUE(state.ParseTag("</a>", 4, &info));
  EXPECT_EQ(state.GetLinkId(), "");
  EXPECT_EQ(state.GetCurrentColor(), (TTextColor{0, 0, 1, 1}));
}

TEST(Markup, DeepFontNestingStaysInTheStack) {
  TMarkupState state;
  state.SetBaseStyle(TTextStyle{"box.mvec", 1, TTextColor{}});
  TMarkupState::TTagInfo info;
  // The base style of size 1 sits at index 0, and the tag of size i raises the top to i - 1. The
  // 33 tags therefore end at top 33, while the last stored entry is index 31 with size 32.
  for (int i = 2; i <= 34; ++i) {
    const std::string tag = "<font size='" + std::to_string(i) + "'>";
    ASSERT_TRUE(state.ParseTag(tag.data(), tag.size(), &info));
  }
  EXPECT_EQ(state.GetStyleTop(), 33);
  EXPECT_EQ(state.GetStyle().mSize, 32);  // entries beyond the 32nd were not stored
  // The top keeps counting past the stored entries so that closing tags pair up: two of them bring
  // it from 33 to 31, still size 32, and the third reaches index 30 with size 31.
  for (int i = 0; i < 2; ++i) state.ParseTag("</font>", 7, &info);
  EXPECT_EQ(state.GetStyle().mSize, 32);
  state.ParseTag("</font>", 7, &info);
  EXPECT_EQ(state.GetStyle().mSize, 31);
  for (int i = 0; i < 40; ++i) {
    state.ParseTag("<center>", 8, &info);  // alignments nested past the stack
    EXPECT_EQ(state.GetAlignment(), 1);
  }
}

// Runs of a laid-out text: (first byte, last byte, bold) per run, all lines.
std::vector<std::tuple<int, int, bool>> Runs(const TTextGraphic& g) {
  std::vector<std::tuple<int, int, bool>> out;
  // Both ends are inclusive byte offsets into the source text, tags counted. An empty run has its
  // last byte one before its first, as in (0, -1).
  for (const auto& line : g.GetLines())
    for (const TTextRun& r : line->mRuns) out.emplace_back(r.mFirst, r.mLast, r.mBold);
  return out;
}

TEST(Markup, RunsOfText) {
  texttest::MakeFontFolder("markup_runs");
  using R = std::vector<std::tuple<int, int, bool>>;
  struct Case {
    const char* text;
    R runs;
  };
  const Case cases[] = {
      {"ab<b>cd</b>ef", R{{0, 1, false}, {5, 6, true}, {11, 12, false}}},
      {"a<b", R{{0, 2, false}}},  // "<" without ">" is a character
      {"a<zz>b", R{{0, 0, false}, {5, 5, false}}},
      {"<b></b>", R{{0, -1, false}, {3, 2, true}}},
  };
  // In "ab<b>cd</b>ef" the tags take bytes 2 to 4 and 7 to 10, which leaves runs 0-1, 5-6 and
  // 11-12. A tag that changes nothing, like "<zz>", splits the run too.
  for (const Case& c : cases) {
    TTextGraphic g(c.text, 400, 100, 0, "box.mvec", 20, TTextColor{1, 1, 1, 1});
    EXPECT_EQ(Runs(g), c.runs) << c.text;
  }
  // From outside the program: tags are text.
  TTextGraphic plain("<a id='submit'>x</a>", 400, 100, 0, "box.mvec", 20, TTextColor{1, 1, 1, 1}, true);
  // The final constructor argument turns markup off: all 20 bytes form one run, and the link tag
  // gives it no id.
  EXPECT_EQ(Runs(plain), (R{{0, 19, false}}));
  EXPECT_EQ(plain.GetLines()[0]->mRuns[0].mLinkId, "");
}

}  // namespace
