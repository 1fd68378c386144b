// TString: sharing and copy-on-write, searching, building and editing.
#include <gtest/gtest.h>

#include <string>

#include "tstring.h"

// Each test builds strings from literals and reads them back through calls such as CStr, Length,
// Capacity and RefCount. Edits are run on copies that share one buffer, so a mutator that writes
// before it detaches shows up as a change in the other string. Table rows drive the searches, and
// the last test compares a thousand cursor writes with a std::string built in parallel.
TEST(TString, EmptyFormsAgree) {
  TString a, b(""), c(static_cast<const char*>(nullptr));
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, c);
  EXPECT_EQ(a.Length(), 0);
  EXPECT_STREQ(a.CStr(), "");
  // The empty forms compare equal although their buffers differ: the null pointer gives a capacity
  // of 16 and the empty literal 1. Equality must therefore depend on the text alone.
  EXPECT_EQ(c.Capacity(), 16);
  EXPECT_EQ(b.Capacity(), 1);
  EXPECT_LT(a, TString("x"));
  EXPECT_GT(TString("x").Compare(a), 0);
}

TEST(TString, CopiesShareUntilWritten) {
  TString a("hello");
  TString b = a;
  EXPECT_EQ(a.Data(), b.Data());
  EXPECT_EQ(a.RefCount(), 2);
  using Edit = void (*)(TString&);
  // Lambdas without captures convert to the plain function pointer type. Each edit has to change
  // "hello", because the loop also checks that the copy differs; Erase(1, 2), for example, leaves
  // "hlo".
  const Edit edits[] = {
      [](TString& s) { s += TString("!"); },
      [](TString& s) { s.Erase(1, 2); },
      [](TString& s) { s.Replace("l", "L", TString::kReplaceAll); },
      [](TString& s) { s.Printf("%d", 5); },
      [](TString& s) { s.WriteAt(0, "J", 1, false); },
  };
  for (Edit edit : edits) {
    TString original("hello");
    TString copy = original;
    edit(copy);
    EXPECT_STREQ(original.CStr(), "hello");
    EXPECT_STRNE(copy.CStr(), "hello");
  }
}

TEST(TString, SelfAppendAndSelfAssign) {
  TString s("ab");
  s += s;
  EXPECT_STREQ(s.CStr(), "abab");
  TString shared = s;
  // The buffer is now shared as well as being the source, so the append has to detach and still
  // read its own old text: s doubles to 8 characters while the other string keeps 4.
  s += s;
  EXPECT_STREQ(s.CStr(), "abababab");
  EXPECT_STREQ(shared.CStr(), "abab");
  s = s;
  EXPECT_STREQ(s.CStr(), "abababab");
  s = s.CStr() + 2;  // text pointing into its own buffer
  EXPECT_STREQ(s.CStr(), "ababab");
}

TEST(TString, Searching) {
  // In a backward search, start counts characters skipped from the end. In "a/b/c" a start of 2
  // leaves "a/b", so the match is at 1 and not at 3.
  struct Case {
    const char* text;
    const char* sub;
    int flags, start, expected;
  } cases[] = {
      {"a/b/c", "/", TString::kBackwards, 0, 3},
      {"a/b/c", "/", TString::kBackwards, 2, 1},
      {"abc", "B", 0, 0, -1},
      {"abc", "B", TString::kIgnoreCase, 0, 1},
      {"abcabc", "bc", 0, 2, 4},
      {"abcabc", "bc", TString::kBackwards, 0, 4},
      {"abcabc", "bc", TString::kBackwards, 1, 1},
      {"abc", "", 0, 1, 1},
      {"abc", "x", 0, 5, -1},
      {"", "a", 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TString(c.text).Find(c.sub, c.flags, c.start), c.expected) << c.text << " / " << c.sub;
    if (std::string(c.sub).size() == 1) {
      EXPECT_EQ(TString(c.text).FindChar(c.sub[0], c.flags, c.start), c.expected) << c.text;
    }
  }
  EXPECT_EQ(TString().FindChar('a'), -1);
}

TEST(TString, ReplaceMidErase) {
  TString path("a\\b\\c");
  path.Replace("\\", "/", TString::kReplaceAll);
  EXPECT_STREQ(path.CStr(), "a/b/c");
  TString grow("abab");
  // The replacement contains the pattern, so the search has to go on behind the inserted text;
  // rescanning it would find new matches without end.
  grow.Replace("ab", "abab", TString::kReplaceAll);
  EXPECT_STREQ(grow.CStr(), "abababab");
  TString once("xxx");
  once.Replace("x", "yy");
  EXPECT_STREQ(once.CStr(), "yyxx");
  TString shrink("aXXbXXc");
  shrink.Replace("XX", "", TString::kReplaceAll);
  EXPECT_STREQ(shrink.CStr(), "abc");

  EXPECT_STREQ(TString("abc").Mid(1, -1).CStr(), "bc");
  EXPECT_STREQ(TString("abc").Mid(5, 2).CStr(), "");
  EXPECT_STREQ(TString("abc").Mid(1, 10).CStr(), "bc");
  TString e("abc");
  e.Erase(1, -1);
  EXPECT_STREQ(e.CStr(), "a");
  TString f("abcdef");
  f.Erase(1, 2);
  EXPECT_STREQ(f.CStr(), "adef");
  f.Erase(10, 1);
  EXPECT_STREQ(f.CStr(), "adef");
}

TEST(TString, FormatAndReserve) {
  std::string big(5000, 'x');
  TString s = TString::Format("%s", big.c_str());
  EXPECT_EQ(s.Length(), 4095);
  EXPECT_STREQ(TString::Format("%d-%s", 7, "a").CStr(), "7-a");
  TString r;
  r.Reserve(8);
  EXPECT_EQ(r.Capacity(), 16);
  TString t("abc");
  EXPECT_EQ((t + TString("de")).Capacity(), 16);
  EXPECT_STREQ((t + 'd').CStr(), "abcd");
  EXPECT_EQ(TString("42abc").ToInt(), 42);
  EXPECT_EQ(TString().ToInt(), 0);
  EXPECT_EQ(TString("abc").CharAt(3), 0);
  EXPECT_EQ(TString("abc").CharAt(-1), 0);
}

TEST(TString, WriteAtIsAnAppendCursor) {
  TString s;
  int pos = 0;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    char piece[8];
    int n = std::snprintf(piece, sizeof piece, "%d,", i);
    // The returned position is the next write offset, so it must be fed back in.
    pos = s.WriteAt(pos, piece, n, i % 7 == 0);
    expected += piece;
  }
  // The last pass has i = 999 and 999 % 7 is 5, so its flag was false; this empty write passes
  // true before the text is read.
  s.WriteAt(pos, "", 0, true);
  EXPECT_EQ(std::string(s.CStr()), expected);
  EXPECT_GE(s.Capacity(), static_cast<int>(expected.size()) + 1);
}
