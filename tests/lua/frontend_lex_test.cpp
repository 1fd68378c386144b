// Lexer tests: token forms, literal values, UTF-16LE sources and every lexical error text.
#include <gtest/gtest.h>

#include "frontend_support.h"
#include "lstring.h"

namespace {

using tbtest::TState;

struct TLexRun {
  const std::string* mText;
  size_t mStep;
  std::vector<std::string> mTokens;
};

std::string Describe(LexState* ls, int token, const SemInfo& si) {
  char buf[64];
  switch (token) {
    case TK_NAME:
      return std::string("name:") + getstr(si.ts);
    case TK_NUMBER:
      std::snprintf(buf, sizeof buf, "num:%.14g", si.r);
      return buf;
    case TK_STRING: {
      std::string out = "str:";
      for (size_t i = 0; i < si.ts->tsv.len; i++) {
        unsigned char c = static_cast<unsigned char>(getstr(si.ts)[i]);
        if (c >= 32 && c < 127) {
          out += static_cast<char>(c);
        } else {
          std::snprintf(buf, sizeof buf, "\\%d", c);
          out += buf;
        }
      }
      return out;
    }
    case TK_WSTRING:
      return "wstr:" + tbtest::Units(getwstr(si.ts), si.ts->tsv.len);
    default:
      return luaX_token2str(ls, token);
  }
}

void LexAll(lua_State* L, void* ud) {
  auto* run = static_cast<TLexRun*>(ud);
  tbtest::TBlockReader reader{run->mText, 0, run->mStep};
  ZIO z;
  luaZ_init(&z, tbtest::TBlockReader::Read, &reader, "=lex");
  Mbuffer buff;
  luaZ_initbuffer(L, &buff);
  LexState ls;
  ls.buff = &buff;
  ls.nestlevel = 0;
  luaZ_initbuffer(L, &ls.wbuff);
  struct TFree {  // the buffers go however the lexer ends
    lua_State* L;
    Mbuffer* a;
    Mbuffer* b;
    ~TFree() {
      luaZ_freebuffer(L, a);
      luaZ_freebuffer(L, b);
    }
  } release{L, &buff, &ls.wbuff};
  luaX_setinput(L, &ls, &z, luaS_new(L, "=lex"));
  for (;;) {
    SemInfo si;
    int token = luaX_lex(&ls, &si);
    run->mTokens.push_back(Describe(&ls, token, si));
    if (token == TK_EOS) break;
  }
}

// Space-separated token descriptions of the text, read in blocks of `step` bytes.
std::string Lex(const std::string& text, size_t step = 1 << 20) {
  TState L;
  TLexRun run{&text, step, {}};
  int status = luaD_rawrunprotected(L, LexAll, &run);
  if (status != 0) return std::string("error: ") + lua_tostring(L, -1);
  std::string out;
  for (const std::string& t : run.mTokens) out += (out.empty() ? "" : " ") + t;
  return out;
}

// UTF-16LE bytes (with the FF FE mark) of a text given as units.
std::string Utf16(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

TEST(FrontendLex, TokenForms) {
  struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"a<<b a<=b a< <b", "name:a << name:b name:a <= name:b name:a < < name:b <eof>"},
      {"a>>b a>=b a> >b", "name:a >> name:b name:a >= name:b name:a > > name:b <eof>"},
      {"& | ^ .. ... == ~= ~", "& | ^ .. ... == ~= ~ <eof>"},
      {"continue break while", "continue break while <eof>"},
      {"0x10 0x0 0xffffffff 0x7FFFFFFF 0x80000000",
       "num:16 num:0 num:-1 num:2147483647 num:-2147483648 <eof>"},
      {"0x123456789", "num:305419896 num:9 <eof>"},
      {"0X10", "num:0 name:X10 <eof>"},
      {"0xg", "num:0 name:g <eof>"},
      {"3 .5 1e2 2.5E-1 007", "num:3 num:0.5 num:100 num:0.25 num:7 <eof>"},
      {"L\"x\" L \"x\" L'x' Lx", "wstr:0x0078 name:L str:x name:L str:x name:Lx <eof>"},
      {"f L\"hi\"", "name:f wstr:0x0068 0x0069 <eof>"},
      {"[[a\n[[b]]c]] --[[x\n]] y -- z\nw", "str:a\\10[[b]]c name:y name:w <eof>"},
      {"#!/bin/lua\nx", "name:x <eof>"},
      {"\xe9 \x80", "\xe9 \x80 <eof>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
}

TEST(FrontendLex, Escapes) {
  struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"\"\\x41\\x4a\"", "str:AJ <eof>"},
      {"\"\\x4\"", "str:\\4 <eof>"},
      {"\"\\xg\"", "str:xg <eof>"},
      {"\"\\x414\"", "str:A4 <eof>"},
      {"\"\\65\\066\\0677\"", "str:ABC7 <eof>"},
      {"'\\a\\b\\f\\n\\r\\t\\v\\\\\\\"\\'\\q'", "str:\\7\\8\\12\\10\\13\\9\\11\\\"'q <eof>"},
      {"\"a\\\nb\"", "str:a\\10b <eof>"},
      {"L\"\\x263A\"", "wstr:0x263a <eof>"},
      {"L\"\\x263A5\"", "wstr:0x263a 0x0035 <eof>"},
      {"L\"\\xz\\255\\n\"", "wstr:0x0078 0x007a 0x00ff 0x000a <eof>"},
      {"L\"\xe9\"", "wstr:0x00e9 <eof>"},
      {"L\"\"", "wstr: <eof>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
}

TEST(FrontendLex, Utf16Source) {
  // x = L"é" .. L"\x20AC"; s = "é€"
  std::string text = Utf16(u"x = L\"\u00e9\" .. L\"\\x20AC\" s = \"\u00e9\u20ac\"");
  const char* expected = "name:x = wstr:0x00e9 .. wstr:0x20ac name:s = str:\\233\\172 <eof>";
  EXPECT_EQ(Lex(text), expected);
  EXPECT_EQ(Lex(text, 1), expected);  // units and the mark split across blocks
  EXPECT_EQ(Lex(text, 3), expected);
  // A raw wide character in a wide literal is kept whole.
  EXPECT_EQ(Lex(Utf16(u"L\"\u20ac\"")), "wstr:0x20ac <eof>");
  // The same text as 8-bit bytes gives the same wide units for é.
  EXPECT_EQ(Lex("x = L\"\xe9\""), "name:x = wstr:0x00e9 <eof>");
  // 8-bit text read a byte at a time: the first byte, looked at for the mark, is not lost.
  EXPECT_EQ(Lex("ab cd", 1), "name:ab name:cd <eof>");
  EXPECT_EQ(Lex("a", 1), "name:a <eof>");
  EXPECT_EQ(Lex(""), "<eof>");
  // FE FF is no mark: it is read as 8-bit text.
  EXPECT_EQ(Lex("\xfe\xffx"), "error: lex:1: invalid wide char near `char(255)'");
  // A lone FF (or FF then something else) is 8-bit text too.
  EXPECT_EQ(Lex("\xff"), "error: lex:1: invalid wide char near `char(255)'");
  EXPECT_EQ(Lex(std::string("\xff\x00", 2)), "error: lex:1: invalid wide char near `char(255)'");
  // An odd trailing byte ends a wide stream.
  EXPECT_EQ(Lex(Utf16(u"ab") + "c"), "name:ab <eof>");
  EXPECT_EQ(Lex(Utf16(u"a\nb"), 1), "name:a name:b <eof>");
}

TEST(FrontendLex, Errors) {
  struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"x = \"abc", "lex:1: unfinished string near `<eof>'"},
      {"x = \"abc\ny\"", "lex:1: unfinished string near `\"abc'"},
      {"x = L\"ab", "lex:1: unfinished string near `<eof>'"},
      {"x = L\"ab\n\"", "lex:1: unfinished string near `L\"ab'"},
      {"x = 'a\\300'", "lex:1: escape sequence too large near `'a'"},
      {"x = L\"\\256\"", "lex:1: escape sequence too large near `L\"'"},
      {"x = 1..2", "lex:1: ambiguous syntax (decimal point x string concatenation) near `1..'"},
      {"x = 3e", "lex:1: malformed number near `3e'"},
      {"x = [[abc\n", "lex:2: unfinished long string near `<eof>'"},
      {"--[[ abc", "lex:1: unfinished long comment near `<eof>'"},
      {"x = \x01", "lex:1: invalid control char near `char(1)'"},
      {"\n\n\x7f", "lex:3: invalid control char near `char(127)'"},
      {"x = \xff", "lex:1: invalid wide char near `char(255)'"},
      {Utf16(u"x = \u20ac"), "lex:1: invalid wide char near `char(8364)'"},
      {Utf16(u"-- \u20ac\nx = '\u20ac' y = \u00ff"), "lex:2: invalid wide char near `char(255)'"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lex(c.text), std::string("error: ") + c.message) << c.text;
}

}  // namespace
