// Script-level tests of the runtime: operators, per-type metatables, wide strings, errors, coroutines, collector.
#include <gtest/gtest.h>

#include "lgc.h"
#include "lstate.h"
#include "runtime_support.h"

namespace {

// Runs short Lua snippets and compares the text of their results, or of their error, with an
// expected string. Each test is a static table handed to RunCases, which goes through
// tbrt::RunCode: results come back joined by commas, a failed load or call as "error: " and the
// message. Error positions read "t:1:" because the chunk is named "=t" and the snippets are single
// lines. Every run gets a state of its own, since a snippet may change globals or the tables
// shared by all values of a type.
struct TCase {
  const char* code;
  const char* expected;
};

// Each case runs twice: normally, and with a full collection at every collection point.
void RunCases(const TCase* cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // This overload opens and closes its own state. EXPECT rather than ASSERT lets the rest of the
    // table run after a mismatch, and the snippet is printed to tell the cases apart.
    EXPECT_EQ(tbrt::RunCode(cases[i].code), cases[i].expected) << cases[i].code;
#ifdef TB_TEST_BUILD
    // The state of the first run cannot be reused: a case such as `n.x = 7` would leave its field
    // behind for the second run.
    tbrt::TStatePtr L = tbrt::NewState();
    // Switched on after NewState has opened the libraries, so the stress covers loading and
    // running the snippet but not the set-up.
    luaC_teststress(L.get(), 1);
    EXPECT_EQ(tbrt::RunCode(L.get(), cases[i].code), cases[i].expected) << "(collecting) " << cases[i].code;
#endif
  }
}

TEST(LuaRuntimeScript, BitwiseOperatorsAndXor) {
  // `^` is xor on numbers (6 ^ 3 is 5) but goes to the global __pow or a metatable's __pow when an
  // operand is a string or table. L"2" must arrive there already converted, because joining a wide
  // string with ":" would raise an error. The bitwise cases with numeric strings expect an error
  // that speaks of a number value, not of a string.
  static const TCase cases[] = {
      {"return 5 & 3, 5 | 2, 1 << 31, 1 << 32, -1 >> 28", "1,7,2147483648,1,15"},
      {"return 0 | -1, 6 ^ 3, 2.9 & 3, -2.5 | 0, 2 ^ 3", "4294967295,5,2,4294967294,1"},
      {"local a, b = 1e300, 7 return a | b, -a & 255", "7,0"},  // out of range: indefinite, low half 0
      {"local x = 0/0 return x | 1", "1"},
      {"return \"1\" & 1", "error: t:1: attempt to perform arithmetic on a number value"},
      {"return {} | 1", "error: t:1: attempt to perform arithmetic on a table value"},
      {"local s = \"3\" return s << 1", "error: t:1: attempt to perform arithmetic on a number value"},
      {"local s = \"x\" return s << 1", "error: t:1: attempt to perform arithmetic on local `s' (a string value)"},
      {"return \"2\" ^ 3", "error: t:1: `__pow' (`^' operator) is not a function"},
      {"function __pow(a, b) return a .. \":\" .. b end return \"2\" ^ 3, L\"2\" ^ \"1\"", "2:3,2:1"},
      {"local t = setmetatable({}, {__pow = function() return \"p\" end}) return t ^ 1", "p"},
  };
  RunCases(cases, std::size(cases));
}

// A value without fields of its own is indexed through the table of its type, and writes land
// there too: after n.x = 7 on the number 5, (9).x is 7. For strings that table is the `string`
// library itself, so s.extra shows up as string.extra.
TEST(LuaRuntimeScript, PerTypeMetatables) {
  // Fields are found in the metatable itself, without __index: setting k on a proxy's metatable
  // makes u.k readable. __add is looked up on the left operand, so t + 1 works while 1 + t fails
  // and names t. Passing nil to setmetatable still leaves the table with a metatable, distinct
  // from that of another fresh table.
  static const TCase cases[] = {
      {"return (\"abc\"):upper(), (5).x, (true).y", "ABC,nil,nil"},
      {"local n = 5; n.x = 7; return (9).x", "7"},
      {"local s = \"q\"; s.extra = 1; return string.extra", "1"},
      {"local a; return a.b", "error: t:1: attempt to index local `a' (a nil value)"},
      {"return getmetatable(\"\") == string, type(getmetatable({})), getmetatable(nil)", "true,table,nil"},
      {"local t = setmetatable({}, nil) return type(getmetatable(t)), getmetatable(t) ~= getmetatable({})", "table,true"},
      {"return true < false", "error: t:1: attempt to call a table value"},
      {"return {} < {}", "error: t:1: attempt to compare two table values"},
      {"return 1 < \"x\"", "error: t:1: attempt to compare number with string"},
      {"local t = setmetatable({}, {__add = function() return 1 end}) return t + 1", "1"},
      {"local t = setmetatable({}, {__add = function() return 1 end}) return 1 + t",
       "error: t:1: attempt to perform arithmetic on local `t' (a table value)"},
      {"local u = newproxy(true) return pcall(function() u.x = 1 end)", "false,t:1: attempt to index upvalue `u' (a userdata value)"},
      {"local u = newproxy(true) getmetatable(u).k = 3 return u.k", "3"},
      {"local f = function() end return f.x, coroutine.create(f).y", "nil,nil"},
  };
  RunCases(cases, std::size(cases));
}

// Wide and plain strings are separate types: equal text makes two different table keys, and
// joining one with the other fails in either order, with the wide operand named. Numbers may stand
// on either side of a wide string and give a wide result.
TEST(LuaRuntimeScript, WideStrings) {
  // Wide number parsing has rules of its own: blanks may follow the digits but not precede them,
  // so L"5  " is 5 and L"  5" is nil. A binary exponent needs a hexadecimal fraction: 0x1.8p1 is
  // 1.5 * 2 = 3, but 0x10p1 is nil. The string of 101 digits checks that long input is not cut
  // short.
  static const TCase cases[] = {
      {"return L\"\" ~= \"\", L\"abc\" == L\"abc\", type(L\"x\")", "true,true,wstring"},
      {"local t = {} t[L\"k\"] = 1 t.k = 2 return t[L\"k\"], t.k", "1,2"},
      {"return L\"x\" .. 1.5, 1 .. L\"x\", L\"a\" .. L\"\" .. L\"b\"", "L\"x1.5\",L\"1x\",L\"ab\""},
      {"return L\"a\" .. \"b\"", "error: t:1: attempt to concatenate a wstring value"},
      {"return \"a\" .. L\"b\"", "error: t:1: attempt to concatenate a wstring value"},
      {"local w = L\"b\" return \"a\" .. w", "error: t:1: attempt to concatenate local `w' (a wstring value)"},
      {"return L\"12\" + 1, tonumber(L\"  5\"), tonumber(L\"5  \")", "13,nil,5"},
      {"return tonumber(L\"0x10\"), tonumber(L\"0x1.8p1\"), tonumber(L\"-\"), tonumber(L\".\")", "16,3,nil,nil"},
      {"return tonumber(L\"1e2\"), tonumber(L\"0x10p1\"), tonumber(L\"-2.5\")", "100,nil,-2.5"},
      {"local w = towstring(\"1\" .. string.rep(\"0\", 100)) return w + 0 == 1e100, tonumber(L\"+7\"), tonumber(L\"1e\"), tonumber(L\"0x\")", "true,7,nil,nil"},
      {"return L\"a\" < L\"b\"", "error: t:1: attempt to call a table value"},
      {"return L\"a\" < 1", "error: t:1: attempt to compare wstring with number"},
      {"return (L\"x\").len", "nil"},
      {"return (L\"x\"):len()", "error: t:1: attempt to call method `len' (a nil value)"},
      {"local t = {} for i = 1, 3 do t[L\"k\" .. i] = i end local n = 0 for k, v in pairs(t) do n = n + v end return n", "6"},
  };
  RunCases(cases, std::size(cases));
}

// The message names the variable by how the code reached it: global, local, upvalue, field or
// method. A temporary such as {} in `-{}` has no name, so only its type is given.
TEST(LuaRuntimeScript, ErrorMessagesNameTheCulprit) {
  // The overflow case calls f() as a statement, not as `return f()`, since a tail call would reuse
  // the frame and never end. Level 0 keeps the position off the message, giving plain "m". An
  // error value that is a table prints as its type name.
  static const TCase cases[] = {
      {"return x.y", "error: t:1: attempt to index global `x' (a nil value)"},
      {"local t = {} return t.a.b", "error: t:1: attempt to index field `a' (a nil value)"},
      {"local t = {} t:nope()", "error: t:1: attempt to call method `nope' (a nil value)"},
      {"undefinedfn()", "error: t:1: attempt to call global `undefinedfn' (a nil value)"},
      {"local up = nil return (function() return up.x end)()", "error: t:1: attempt to index upvalue `up' (a nil value)"},
      {"local a = {} return a + 1", "error: t:1: attempt to perform arithmetic on local `a' (a table value)"},
      {"return -{}", "error: t:1: attempt to perform arithmetic on a table value"},
      {"local a = {} return a .. \"x\"", "error: t:1: attempt to concatenate local `a' (a table value)"},
      {"return ({}).x.y", "error: t:1: attempt to index field `x' (a nil value)"},
      {"local t = setmetatable({}, {}) getmetatable(t).__index = t return t.x", "error: t:1: loop in gettable"},
      {"local t = setmetatable({}, {}) getmetatable(t).__newindex = t t.x = 1", "error: t:1: loop in settable"},
      {"local function f() f() end f()", "error: t:1: stack overflow"},
      {"local t = {} t[nil] = 1", "error: t:1: table index is nil"},
      {"for i = 1, \"x\" do end", "error: t:1: `for' limit must be a number"},
      {"return pcall(error, {})", "false,table"},
      {"return pcall(error, \"m\", 0)", "false,m"},
      {"return select(2, pcall(error, \"m\"))", "error: t:1: attempt to call global `select' (a nil value)"},
  };
  RunCases(cases, std::size(cases));
}

// The 100000-deep countdown passes only if tail calls reuse their frame; the plain recursion in
// the error tests overflows.
TEST(LuaRuntimeScript, CallsAndClosures) {
  // A call that is not last in a list is cut to one value, so {f(), f()} holds 1, 1, 2, 3 and t[4]
  // is 3. arg.n counts nil arguments. A table after `in` is walked directly, k being its keys 1 to
  // 3. 2^53 is xor again: 000010 with 110101 gives 110111, or 55.
  static const TCase cases[] = {
      {"local function f(n) if n < 2 then return n end return f(n-1) + f(n-2) end return f(20)", "6765"},
      {"local function f(n, a) if n == 0 then return a end return f(n - 1, a + 1) end return f(100000, 0)", "100000"},
      {"local function v(...) return arg.n, arg[1], arg[3] end return v(1, nil, 3)", "3,1,3"},
      {"local fs = {} for i = 1, 3 do local x = i fs[i] = function() return x end end return fs[1](), fs[2](), fs[3]()", "1,2,3"},
      {"local function mk() local c = 0 return function() c = c + 1 return c end end local a, b = mk(), mk() a() a() return a(), b()", "3,1"},
      {"local t = setmetatable({}, {__call = function(self, a) return a * 2 end}) return t(21)", "42"},
      {"local t = {} for k in {10, 20, 30} do t[k] = true end return t[1], t[3]", "true,true"},
      {"local s = 0 for i = 10, 1, -2 do s = s + i end return s", "30"},
      {"local function f() return 1, 2, 3 end local t = {f(), f()} return t[1], t[2], t[4]", "1,1,3"},
      {"local function f() return x end setfenv(f, {x = 5}) return f(), getfenv(f).x", "5,5"},
      {"return \" 5 \" + 1, \"1e2\" * 1, \".5\" + 0, tonumber(\"inf\"), tonumber(\"nan\"), tonumber(\"1e\")", "6,100,0.5,nil,nil,nil"},
      {"return \"0x10\" + 0", "error: t:1: attempt to perform arithmetic on a string value"},
      {"return 1e15, 2^53, -(0), 1/3", "1e+15,55,0,0.33333333333333"},
      {"return string.len(string.rep(\"ab\", 3) .. 12 .. 1.5)", "11"},
  };
  RunCases(cases, std::size(cases));
}

// Resume arguments become the results of the pending yield: 1 + 2 yields 3, then 10 gives 20, then
// 3 + 4 returns 7 and the coroutine is dead.
TEST(LuaRuntimeScript, Coroutines) {
  // A yield may not cross a C call. Under pcall the error is caught inside, so the outer resume
  // still reports true; from an __index function it ends the coroutine and resume reports false.
  // In the nested resume case each level puts another `true` in front, so the message is read from
  // the last slot.
  static const TCase cases[] = {
      {"local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) local d, e = coroutine.yield(c * 2) "
       "return d + e end) local _, x = coroutine.resume(co, 1, 2) local _, y = coroutine.resume(co, 10) "
       "local _, z = coroutine.resume(co, 3, 4) return x, y, z, coroutine.resume(co)",
       "3,20,7,false,cannot resume dead coroutine"},
      {"local co co = coroutine.create(function() return coroutine.resume(co) end) return coroutine.resume(co)",
       "true,false,cannot resume non-suspended coroutine"},
      {"local co = coroutine.create(function() error(\"boom\") end) local ok, m = coroutine.resume(co) "
       "return ok, m, coroutine.status(co)",
       "false,t:1: boom,dead"},
      {"local co = coroutine.create(function() return pcall(coroutine.yield) end) return coroutine.resume(co)",
       "true,false,attempt to yield across metamethod/C-call boundary"},
      {"local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end) return gen(), gen(), gen()", "1,2,3"},
      {"local co = coroutine.create(function() local t = setmetatable({}, {__index = function() coroutine.yield() end}) "
       "return t.x end) return coroutine.resume(co)",
       "false,attempt to yield across metamethod/C-call boundary"},
      {"local function r() return coroutine.resume(coroutine.create(r)) end local t = {r()} return t[table.getn(t)]",
       "C stack overflow"},
  };
  RunCases(cases, std::size(cases));
}

// Counts are chosen so that survivors are known exactly: with weak keys only the string key "s"
// stays, with weak values only `keep` and the string "s".
TEST(LuaRuntimeScript, CollectorAndTables) {
  // Proxies made by newproxy(p) share p's metatable and so its __gc; p itself is still held, hence
  // 50 and not 51. Finalizers run newest first, giving 2,1, and can still read a weak-keyed entry
  // of the dying object. The closure must keep its value "hi" after the suspended coroutine that
  // owned the local is collected. Size hints such as &100 add no entries, so next finds nothing.
  static const TCase cases[] = {
      {"local w = setmetatable({}, {__mode = \"k\"}) for i = 1, 100 do w[{}] = i end w.s = 1 collectgarbage() "
       "local n = 0 for k in pairs(w) do n = n + 1 end return n",
       "1"},
      {"local w = setmetatable({}, {__mode = \"v\"}) local keep = {} for i = 1, 100 do w[i] = {} end w[1] = keep "
       "w[200] = \"s\" collectgarbage() local n = 0 for k in pairs(w) do n = n + 1 end return n",
       "2"},
      {"local n = 0 local p = newproxy(true) getmetatable(p).__gc = function() n = n + 1 end "
       "for i = 1, 50 do newproxy(p) end collectgarbage() return n",
       "50"},
      {"local order = {} local p = newproxy(true) local mt = getmetatable(p) local ids = {} "
       "local n = 0 mt.__gc = function(u) n = n + 1 order[n] = ids[u] end local a, b = newproxy(p), newproxy(p) "
       "ids[a] = 1 ids[b] = 2 setmetatable(ids, {__mode = \"k\"}) a, b = nil, nil collectgarbage() return order[1], order[2]",
       "2,1"},
      {"local f do local co = coroutine.create(function() local v = {\"hi\"} f = function() return v[1] end "
       "coroutine.yield() end) coroutine.resume(co) end collectgarbage() collectgarbage() return f()",
       "hi"},
      {"local t = {} for i = 1, 10 do t[i] = i end t.x = 1 local keys = \"\" for k in pairs(t) do keys = keys .. k .. \" \" end return keys",
       "1 2 3 4 5 6 7 8 9 10 x "},
      // Traversal order follows the published hash and sizing rules.
      {"local s = \"\" for k in pairs({a = 1, b = 2, c = 3}) do s = s .. k end "
       "local t = {} t.x = 1 t.y = 2 t[1] = 1 t[2] = 2 t[10] = 3 local u = \"\" for k in pairs(t) do u = u .. k .. \" \" end "
       "return s, u",
       "acb,1 2 y x 10 "},
      {"return {&1e300}", "error: t:1: table overflow"},
      {"local t = {&0 &50; 1, 2} return t[2], next({&100})", "2,nil"},
      {"local t = {a = 1, b = 2} for k in pairs(t) do t[k] = nil end return next(t)", "nil"},
      {"local t = {} for i = 1, 1000 do t[i] = {} end for i = 1, 1000 do t[i] = nil end collectgarbage() return next(t)", "nil"},
  };
  RunCases(cases, std::size(cases));
}

}  // namespace
