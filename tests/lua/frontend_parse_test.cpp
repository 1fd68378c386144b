// Parser and code generator tests: opcode listings, loop control, size hints and syntax errors.
#include <gtest/gtest.h>

#include "frontend_support.h"

namespace {

using tbtest::Compile;
using tbtest::RunChunk;
using tbtest::TState;

// Operator priorities show in the order of the arithmetic and bitwise instructions.
TEST(FrontendParse, OperatorPriorities) {
  TState L;
  struct {
    const char* text;
    const char* listing;
  } cases[] = {
      // 1 + (2 & 3)
      {"local a, b, c; return a + b & c", "LOADNIL 0 2 0\nBAND 3 1 2\nADD 3 0 3\nRETURN 3 2 0\nRETURN 0 1 0\n"},
      // (a << b) | c
      {"local a, b, c; return a << b | c", "LOADNIL 0 2 0\nSHL 3 0 1\nBOR 3 3 2\nRETURN 3 2 0\nRETURN 0 1 0\n"},
      // (a ^ b) & c
      {"local a, b, c; return a ^ b & c", "LOADNIL 0 2 0\nPOW 3 0 1\nBAND 3 3 2\nRETURN 3 2 0\nRETURN 0 1 0\n"},
      // a & (b ^ c)
      {"local a, b, c; return a & b ^ c", "LOADNIL 0 2 0\nPOW 3 1 2\nBAND 3 0 3\nRETURN 3 2 0\nRETURN 0 1 0\n"},
      // (-a) & b and (not a) | b
      {"local a, b; return -a & b", "LOADNIL 0 1 0\nUNM 2 0 0\nBAND 2 2 1\nRETURN 2 2 0\nRETURN 0 1 0\n"},
      {"local a, b; return not a | b", "LOADNIL 0 1 0\nNOT 2 0 0\nBOR 2 2 1\nRETURN 2 2 0\nRETURN 0 1 0\n"},
      // (a & b) == c
      {"local a, b, c; return a & b == c",
       "LOADNIL 0 2 0\nBAND 3 0 1\nEQ 1 3 2\nJMP 0 1\nLOADBOOL 3 0 1\nLOADBOOL 3 1 0\nRETURN 3 2 0\nRETURN 0 1 0\n"},
      // left associative: (a >> b) >> c; constants are RK operands
      {"local a; return a >> 2 >> 3", "LOADNIL 0 0 0\nSHR 1 0 250\nSHR 1 1 251\nRETURN 1 2 0\nRETURN 0 1 0\n"},
      // ^ stays right associative
      {"local a, b, c; return a ^ b ^ c", "LOADNIL 0 2 0\nPOW 3 1 2\nPOW 3 0 3\nRETURN 3 2 0\nRETURN 0 1 0\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compile(L, c.text), c.listing) << c.text;
}

TEST(FrontendParse, WideConstantsAndCalls) {
  TState L;
  // `f L"x"' is a call with one wide argument; the wide constant never merges with "hi".
  EXPECT_EQ(Compile(L, "print L\"hi\" print \"hi\" print(L\"hi\")"),
            "GETGLOBAL 0 0\nLOADK 1 1\nCALL 0 2 1\nGETGLOBAL 0 0\nLOADK 1 2\nCALL 0 2 1\n"
            "GETGLOBAL 0 0\nLOADK 1 1\nCALL 0 2 1\nRETURN 0 1 0\n");
  ASSERT_EQ(tbtest::Load(L, "return L\"hi\", \"hi\", L\"hi\""), "");
  Proto* f = tbtest::TopProto(L);
  ASSERT_EQ(f->sizek, 2);
  EXPECT_EQ(ttype(&f->k[0]), LUA_TWSTRING);
  EXPECT_EQ(ttype(&f->k[1]), LUA_TSTRING);
  lua_pop(L, 1);
}

TEST(FrontendParse, SizeHints) {
  TState L;
  struct {
    const char* text;
    const char* newtable;
  } cases[] = {
      {"local t = {}", "NEWTABLE 0 0 0"},
      {"local t = {&100}", "NEWTABLE 0 0 7"},         // hash size 2^(log2(100)+1)
      {"local t = {&0 &50; 1, 2}", "NEWTABLE 0 31 0"},  // array int2fb(50) = 7 << 3
      {"local t = {&2.9; x = 1}", "NEWTABLE 0 0 2"},    // hint truncated to 2
      {"local t = {&1e300}", "NEWTABLE 0 0 31"},      // clamped; fails when built
      {"local t = {1, 2, 3, x = 1, y = 2}", "NEWTABLE 0 3 2"},
  };
  for (const auto& c : cases) {
    std::string listing = Compile(L, c.text);
    EXPECT_EQ(listing.substr(0, listing.find('\n')), c.newtable) << c.text;
  }
  // The hints never move the array items: SETLIST counts the items only.
  EXPECT_EQ(Compile(L, "local t = {&0 &50; 1, 2}"),
            "NEWTABLE 0 31 0\nLOADK 1 0\nLOADK 2 1\nSETLIST 0 1\nRETURN 0 1 0\n");
  EXPECT_EQ(RunChunk(L, "local t = {&0 &50; 7, 8} return t[1] + t[2] * 10"), "87");
  EXPECT_EQ(RunChunk(L, "local t = {&100} t.x = 5 return t.x"), "5");
  // Hints beyond the table limits fail when the constructor runs.
  EXPECT_EQ(RunChunk(L, "local t = {&1e300}"), "error: t:1: table overflow");
  EXPECT_EQ(RunChunk(L, "local t = {&0 &1e300}"), "error: t:1: table overflow");
}

TEST(FrontendParse, WhileConditionMovesBehindBody) {
  TState L;
  // The entry jump lands on the condition; the condition jumps back into the body.
  EXPECT_EQ(Compile(L, "local a while a do a = a - 1 end"),
            "LOADNIL 0 0 0\nJMP 0 1\nSUB 0 0 250\nTEST 0 0 1\nJMP 0 -3\nRETURN 0 1 0\n");
  // continue goes to the condition, break past it; the jump to the break takes its target.
  EXPECT_EQ(Compile(L, "local a, b while a do if b then continue end break end"),
            "LOADNIL 0 1 0\nJMP 0 4\nTEST 1 1 0\nJMP 0 4\nJMP 0 1\nJMP 0 2\nTEST 0 0 1\nJMP 0 -6\nRETURN 0 1 0\n");
}

TEST(FrontendParse, LoopControlSemantics) {
  TState L;
  struct {
    const char* text;
    const char* result;
  } cases[] = {
      // continue in a numeric for steps the counter
      {"local s = '' for i = 1, 5 do if i == 3 then continue end s = s .. i end return s", "1245"},
      // continue in a generic for calls the iterator again
      {"local function it(t, k) k = (k or 0) + 1 if t[k] then return k, t[k] end end "
       "local s = '' for k, v in it, {10, 20, 30} do if k == 2 then continue end s = s .. v end "
       "return s", "1030"},
      // continue in while evaluates the moved condition
      {"local i, s = 0, '' while i < 5 do i = i + 1 if i == 2 then continue end s = s .. i end "
       "return s", "1345"},
      // continue in repeat evaluates the until condition
      {"local i, s = 0, '' repeat i = i + 1 if i < 3 then continue end s = s .. i until i >= 4 "
       "return s", "34"},
      // break 2 leaves both loops
      {"local n = 0 for i = 1, 2 do while true do n = n + 1 break 2 end end return n", "1"},
      {"local s = '' for i = 1, 3 do for j = 1, 3 do if j == 2 then continue 2 end s = s .. i .. j "
       "end end return s", "112131"},
      {"local s = '' for i = 1, 3 do for j = 1, 3 do if j == 2 then break 1 end s = s .. i .. j "
       "end end return s", "112131"},
      // each turn's local is closed before continue
      {"local f = {} for i = 1, 3 do local x = i f[i] = function() return x end if i < 3 then "
       "continue end end return f[1]() .. f[2]() .. f[3]()", "123"},
      // continue 2 closes the inner loop's locals
      {"local f, n = {}, 0 for i = 1, 2 do for j = 1, 2 do local y = i * 10 + j n = n + 1 "
       "f[n] = function() return y end continue 2 end end return f[1]() .. ',' .. f[2]()", "11,21"},
      // a closure made later in the text but earlier in time is closed by continue 2
      {"local f, flag = {}, false for i = 1, 2 do local x = i while true do if flag then flag = "
       "false continue 2 end f[i] = function() return x end flag = true end end "
       "return f[1]() .. f[2]()", "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunChunk(L, c.text), c.result) << c.text;
}

// Values of conditional expressions, assignments and calls: jump lists and register reuse.
TEST(FrontendParse, ExpressionSemantics) {
  TState L;
  struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"local a, b = nil, 2 return a and b", "nil"},
      {"local a, b = 1, 2 return a and b", "2"},
      {"local a, b = false, 2 return a or b", "2"},
      {"local a, b = 1, nil return (a or b) and 'y' or 'n'", "y"},
      {"local a, b = nil, nil return (a or b) and 'y' or 'n'", "n"},
      {"local a = 3 return not (a == 3) == false", "true"},
      {"local a, b = 1, 2 return a < b and b > a and a <= 1 and b >= 2 and a ~= b", "true"},
      {"local a = nil return not a and 'x'", "x"},
      {"local x = 5 local y = x > 3 and x < 10 return y", "true"},
      {"local x = 5 local y = x > 3 and x > 10 return y", "false"},
      {"local t = {} t.a = 1 and nil or 3 return t.a", "3"},
      {"local a, b, c = 1 return c == nil and b == nil and a", "1"},
      {"local a, b = 1, 2 a, b = b, a return a .. b", "21"},
      {"local t = {1, 2} local i = 1 i, t[i] = i + 1, 20 return t[1] .. t[2] .. i", "2022"},
      {"local function f() return 1, 2, 3 end local a, b, c, d = f() return a + b + c + (d or 0)", "6"},
      {"local function f() return 1, 2, 3 end local t = {f(), f()} return t[1] + t[2] + t[4]", "5"},
      {"local function f(...) return arg.n end return f(1, nil, 3)", "3"},
      {"local function f(a, b) return b end return f(1, 2, 3)", "2"},
      {"local s = 'a' .. 'b' .. 1 .. 2 return s", "ab12"},
      {"local x = 0 while x < 3 and x ~= 10 do x = x + 1 end return x", "3"},
      {"local x = 10 repeat x = x - 3 until x < 0 or x == 4 return x", "4"},
      {"local n = 0 for i = 10, 1, -3 do n = n + i end return n", "22"},
      {"local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
       "return fib(15)", "610"},
      {"local t = {x = {y = {z = 7}}} return t.x.y.z + t['x'].y['z']", "14"},
      {"local o = {v = 4} function o:get(k) return self.v * k end return o:get(3)", "12"},
      {"local a = 5 local function inc() a = a + 1 return a end inc() return inc() + a", "14"},
      {"return 0xff & 0x0f | 1 << 8", "3840"},  // one priority, left to right
      {"return (7 ^ 2) .. (-1 >> 28) .. (0 | -1)", "5154294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunChunk(L, c.text), c.result) << c.text;
}

TEST(FrontendParse, SyntaxErrors) {
  TState L;
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"while true do break 2 end", "t:1: no loop to break near `end'"},
      {"break", "t:1: no loop to break near `<eof>'"},
      {"continue", "t:1: no loop to continue near `<eof>'"},
      {"if x then continue end", "t:1: no loop to continue near `end'"},
      {"while 1 do break 0 end", "t:1: loop block number out of range near `end'"},
      {"while 1 do continue 101 end", "t:1: loop block number out of range near `end'"},
      {"while 1 do break 1.5 end", "t:1: loop block number must be integer near `end'"},
      {"while 1 do break x = 1 end", "t:1: `end' expected near `x'"},
      {"while 1 do continue\nx = 1 end", "t:2: `end' expected (to close `while' at line 1) near `x'"},
      {"t = {&x}", "t:1: size expected following & (line 1) near `x'"},
      {"t = {&1 &\n}", "t:2: size expected following & (line 2) near `}'"},
      {"t = {1, &2}", "t:1: unexpected symbol near `&'"},
      {"x = 1 &", "t:1: unexpected symbol near `<eof>'"},
      {"x = = 1", "t:1: unexpected symbol near `='"},
      {"x = \xe9", "t:1: unexpected symbol near `\xe9'"},
      {"local function f() return 1 2 end", "t:1: `end' expected near `2'"},
      {"(x) = 1", "t:1: syntax error near `='"},
      {"f() = 1", "t:1: unexpected symbol near `='"},
      {"x = 'a' 'b'", "t:1: unexpected symbol near `'b''"},
      {"x", "t:1: `=' expected near `<eof>'"},
      {"t = {&-4}", "t:1: size expected following & (line 1) near `-'"},
      {"for i do end", "t:1: `=' or `in' expected near `do'"},
      {"if x then\n\nelse", "t:3: `end' expected (to close `if' at line 1) near `<eof>'"},
      {"f\n(g)", "t:2: ambiguous syntax (function call x new statement) near `('"},
      {"local continue = 1", "t:1: <name> expected near `continue'"},
      {"x = L\"a\" y", "t:1: `=' expected near `<eof>'"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compile(L, c.text), c.message) << c.text;
}

TEST(FrontendParse, Limits) {
  TState L;
  std::string cond = "while a";
  for (int i = 0; i < 60; i++) cond += " and a";
  EXPECT_EQ(Compile(L, cond + " do end"), "t:1: `while' condition too complex near `do'");
  std::string deep = "x = ";
  for (int i = 0; i < 300; i++) deep += "(";
  EXPECT_EQ(Compile(L, deep), "t:1: too many syntax levels near `('");
  std::string locals = "local a0";
  for (int i = 1; i < 201; i++) locals += ", a" + std::to_string(i);
  EXPECT_EQ(Compile(L, locals), "t:1: too many local variables (limit=200) near `<eof>'");
  // Constants beyond the RK range go through registers; wide and 8-bit ones stay apart.
  std::string sum = "return 0";
  for (int i = 1; i < 400; i++) sum += " + " + std::to_string(i);
  EXPECT_EQ(RunChunk(L, sum), "79800");
  std::string keys = "local t = {} ";
  for (int i = 0; i < 300; i++) keys += "t.k" + std::to_string(i) + " = " + std::to_string(i) + " ";
  keys += "t[L\"k299\"] = 1 return t.k299 + t[L\"k299\"] + t.k0";
  EXPECT_EQ(RunChunk(L, keys), "300");
  std::string targets = "a";
  for (int i = 0; i < 100000; i++) targets += ",a";
  EXPECT_EQ(Compile(L, targets + " = 1"), "t:1: too many syntax levels near `,'");
}

}  // namespace
