// String table: the raw row scanner, substitution rules, failures and the literal-argument path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stringtable.h"

namespace {
// Loads a small spreadsheet-style XML text into a string table and checks what lookups return. Row
// builds one two-cell row, a label and its text; the fixture loads a fresh table from such rows
// before each test, and Get looks up a label with up to two arguments. Failed lookups are
// recognised by the text "#####". The last tests use tables of their own, for missing, truncated
// and shipped input.
std::string Row(const std::string& label, const std::string& text) {
  return "<Row ss:Height=\"12\"><Cell ss:StyleID=\"s1\"><Data ss:Type=\"String\">" + label +
         "</Data></Cell><Cell><Data ss:Type=\"String\">" + text + "</Data></Cell></Row>\n";
}

class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The irregular rows matter: "twice" is defined two times, "lonely" has a label cell only, and
    // one row has a cell without Data.
    std::string file = "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n" +
                       Row("score", "You scored %1% points (%2%%%)") + Row("title", "Big %1% Day") +
                       Row("line", "%title% - %1%") + Row("bonus", "Bonus!") + Row("twice", "first") +
                       Row("twice", "second") + Row("multi", "a&#10;b &amp; &lt;c&gt;") +
                       "<Row><Cell><Data>lonely</Data></Cell></Row>\n" +
                       "<Row><Cell>no data here</Cell></Row>\n" + Row("open", "50% off") +
                       Row("tail", "100%") + Row("zero", "%0%") + Row("six", "%6%") + "</Table></Worksheet></Workbook>";
    mTable.LoadFromMemory(file.data(), file.size());
  }
  std::string Get(const char* label, const char* a1 = "", const char* a2 = "") {
    return mTable.GetString(label, a1, a2).CStr();
  }
  TStringTable mTable;
};
}  // namespace

TEST_F(StringTableTest, Substitution) {
  // In "%2%%%" the first three characters are the placeholder and the remaining "%%" yields one
  // percent sign, so 50 becomes "50%".
  EXPECT_EQ(Get("score", "120", "50"), "You scored 120 points (50%)");
  // A label reference is inserted unchanged; its own placeholders stay.
  EXPECT_EQ(Get("line", "now"), "Big %1% Day - now");
  // Arguments of the forms "%label%" and "%%".
  EXPECT_EQ(Get("line", "%bonus%"), "Big %1% Day - Bonus!");
  EXPECT_EQ(Get("line", "%%"), "Big %1% Day - %");
  EXPECT_EQ(Get("multi"), "a\nb & <c>");
  // A single percent sign at the very end is kept as text, unlike the one in "50% off", which
  // makes the lookup fail.
  EXPECT_EQ(Get("tail"), "100%");
}

TEST_F(StringTableTest, RowsAndCells) {
  // A later row with the same label replaces the earlier one.
  EXPECT_EQ(Get("twice"), "second");
  EXPECT_TRUE(mTable.Has("lonely"));
  // A label without a text cell gives empty text, not the missing-text marker.
  EXPECT_EQ(Get("lonely"), "");
  EXPECT_FALSE(mTable.Has("no data here"));
}

TEST_F(StringTableTest, FailuresGiveMissingText) {
  // Each pair is a label and its first argument. The first four fail through the label or its
  // stored text, the last three through the argument put into "%title% - %1%".
  const char* failing[][2] = {{"zero", ""}, {"six", ""}, {"nothere", ""}, {"open", ""},
                              {"line", "%nolabel%"}, {"line", "%3"}, {"line", "%a%b%"}};
  for (auto& f : failing) EXPECT_EQ(Get(f[0], f[1]), "#####") << f[0] << " " << f[1];
}

TEST_F(StringTableTest, LiteralArgumentsAreNeverInterpreted) {
  // Through Get, "%bonus%" would turn into "Bonus!" and "%3" would fail; here both must come out
  // character for character.
  const char* names[] = {"%bonus%", "%3", "%%", "%title%"};
  for (const char* name : names)
    EXPECT_EQ(std::string(mTable.GetStringLiteral("line", name).CStr()), std::string("Big %1% Day - ") + name);
}

TEST(StringTableFile, MissingFileAndTruncatedRows) {
  TStringTable table;
  EXPECT_FALSE(table.Load("/nonexistent/strings.xml"));
  EXPECT_EQ(std::string(table.GetString("windowtitle").CStr()), "#####");
  const char* broken[] = {"<Row><Data", "<Row><Data>abc", "<Row><Data x>k</Data><Data", "<Ro", "<Row<Row<Row>"};
  for (const char* b : broken) {
    TStringTable t;
    t.LoadFromMemory(b, std::strlen(b));
    // The third input completes the label "k" before it breaks off, so one entry is allowed.
    EXPECT_LE(t.Size(), 1u);
  }
  TStringTable t;
  // The length 14 covers the whole text: 5 for the row tag, 6 for the data tag, 3 for "abc". The
  // label counts although its tag is never closed.
  t.LoadFromMemory("<Row><Data>abc", 14);
  EXPECT_EQ(std::string(t.GetString("abc").CStr()), "");
}

TEST(StringTableFile, ShippedTableHasStartupLabels) {
  TStringTable table;
  ASSERT_TRUE(table.Load(TB_TEST_SOURCE_DIR "/../../content/assets/strings.xml"));
  EXPECT_NE(std::string(table.GetString("windowtitle").CStr()), "#####");
  int mode = table.GetString("highscoremode").ToInt();
  EXPECT_TRUE(mode >= 0 && mode <= 2);
}
