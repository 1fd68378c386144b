// Script-level tests of the base, coroutine, string and table libraries: snippets and results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib_test_support.h"

namespace {

// Both fields are C strings and end at the first zero byte. Cases whose result contains zeros
// therefore compare inside the script and expect "true". An empty expectation fits no results at
// all as well as one empty string.
struct TCase {
  const char *mCode;      // a chunk named "=t"; its results are joined with ","
  const char *mExpected;  // the joined results, or "error: " and the message
};

void RunCases(const std::vector<TCase> &cases) {
  for (const TCase &c : cases) {
    // All cases are checked on the same source line, so the trace adds the snippet to a failure
    // message to tell them apart.
    SCOPED_TRACE(c.mCode);
    // A mismatch is recorded and the loop goes on, so one run shows all failing snippets of a
    // table.
    EXPECT_EQ(tbtest::RunSnippet(c.mCode), c.mExpected);
  }
}

// Besides the names that must exist, the test fixes which must not. Reading an unset global or
// field gives nil without an error, so the eight absent names can be listed in one return.
TEST(LuaBaseLib, TypesVersionAndRegisteredNames) {
  // The list ends with "nil" eight times, from select to debug. Registering one of these names
  // later changes this expectation.
  RunCases({
      {"return type(nil), type(1), type(''), type({}), type(print)",
       "nil,number,string,table,function"},
      {"return type(L\"x\"), type(coroutine.create(function() end))", "wstring,thread"},
      {"return _VERSION", "Lua 5.0.2"},
      {"return _G._G == _G, type(newproxy), type(gcinfo), type(unpack)",
       "true,function,function,function"},
      {"return select, string.gmatch, string.match, string.reverse, math, os, io, debug",
       "nil,nil,nil,nil,nil,nil,nil,nil"},
      {"return type(string.lualex), type(string.pack), type(string.unpack), type(towstring)",
       "function,function,function,function"},
      {"return type(_LOADED), type(require)", "table,function"},
  });
}

// Extra arguments arrive in a table called arg whose field n holds their number, so f(1) with one
// named parameter gives arg.n = 0. A table can also stand directly after `in', without pairs.
TEST(LuaBaseLib, VarargsThroughArgAndIteration) {
  // ipairs stops at the first nil: {1, 2, nil, 4} yields 1,1 and 2,2, joined to "1122". unpack
  // obeys a field n, so n = 2 returns two of the three items.
  RunCases({
      {"local function f(...) return arg.n, arg[1], arg[3] end return f(1, 2, 3)", "3,1,3"},
      {"local function f(a, ...) return a, arg.n end return f(1)", "1,0"},
      {"local s = 0 for k, v in {10, 20, 30} do s = s + v end return s", "60"},
      {"local s = '' for i, v in ipairs({1, 2, nil, 4}) do s = s .. i .. v end return s",
       "1122"},
      {"local n = 0 for k, v in pairs({a = 1, b = 2, 3}) do n = n + v end return n", "6"},
      {"return next({})", "nil"},
      {"return unpack({1, 2, 3})", "1,2,3"},
      {"return unpack({n = 2, 1, 2, 3})", "1,2"},
  });
}

// One digit outside the base makes the whole text invalid: '1z' in base 16 is nil, not 1.
// Surrounding spaces and, in base 16, a 0x prefix are accepted.
TEST(LuaBaseLib, ConversionsToAndFromNumbers) {
  // With a base given, results stay within 32 unsigned bits: nine f digits and '-1' both end at
  // 4294967295. For tables and functions only the start of the text is compared, because the rest
  // differs from run to run.
  RunCases({
      {"return tonumber('10'), tonumber(' 12 '), tonumber('1e2'), tonumber('x')",
       "10,12,100,nil"},
      {"return tonumber('ff', 16), tonumber('1z', 16), tonumber('z', 36), tonumber('8', 8)",
       "255,nil,35,nil"},
      {"return tonumber(' 11 ', 2), tonumber('', 10), tonumber('0x1F', 16)", "3,nil,31"},
      {"return tonumber('fffffffff', 16), tonumber('-1', 16)", "4294967295,4294967295"},
      {"return tonumber('10', 99)", "error: t:1: bad argument #2 to `tonumber' (base out of range)"},
      {"return tonumber()", "error: t:1: bad argument #1 to `tonumber' (value expected)"},
      {"return tostring(nil), tostring(true), tostring(12), tostring(1.5), tostring('s')",
       "nil,true,12,1.5,s"},
      {"return string.sub(tostring({}), 1, 7), string.sub(tostring(print), 1, 10)",
       "table: ,function: "},
      {"local t = setmetatable({}, {__tostring = function() return 'T!' end}) return tostring(t)",
       "T!"},
  });
}

TEST(LuaBaseLib, ErrorsAndProtectedCalls) {
  // pcall(error) calls a C function straight from C, so no Lua line or name is known and the
  // message has `?' and no "t:1: ". Note that assert hands back just its first argument, and that
  // it does add a position to its message.
  RunCases({
      {"local ok, e = pcall(function() error('boom') end) return ok, e", "false,t:1: boom"},
      {"local ok, e = pcall(function() error('boom', 0) end) return e", "boom"},
      {"local ok, e = pcall(function()\n local function g() error('deep', 2) end\n g()\n end)"
       " return e",
       "t:3: deep"},
      {"local ok, e = pcall(error, {}) return ok, type(e)", "false,table"},
      {"local ok, e = pcall(error) return ok, e",
       "false,bad argument #1 to `?' (value expected)"},
      {"assert(false)", "error: t:1: assertion failed!"},
      {"assert(nil, 'custom')", "error: t:1: custom"},
      {"return assert(1, 2)", "1"},
      {"local ok, m = xpcall(function() error('e', 0) end, function(m) return 'h:' .. m end)"
       " return ok, m",
       "false,h:e"},
      {"return xpcall(function() return 1, 2 end, print)", "true,1,2"},
      {"local x = nil; x.y = 1", "error: t:1: attempt to index local `x' (a nil value)"},
      {"undefinedfn()", "error: t:1: attempt to call global `undefinedfn' (a nil value)"},
  });
}

// Strings have the string library itself as metatable, which is what makes calls like s:sub work.
// Plain tables and userdata without a metatable of their own get the table of their type, so
// getmetatable is nil for nil but not for {} or newproxy().
TEST(LuaBaseLib, MetatablesAndRawAccess) {
  // A __metatable field is returned in place of the real table and blocks setmetatable. rawget and
  // rawset step around the handlers: a is stored by rawset, while b goes to the empty __newindex
  // function and stays nil.
  RunCases({
      {"return getmetatable('').len == string.len, getmetatable('') == string", "true,true"},
      {"return type(getmetatable({})), getmetatable(nil)", "table,nil"},
      {"local t = setmetatable({}, {__metatable = 'locked'}) return getmetatable(t)", "locked"},
      {"local t = setmetatable({}, {__metatable = 1}) setmetatable(t, {})",
       "error: t:1: cannot change a protected metatable"},
      {"setmetatable({}, 1)",
       "error: t:1: bad argument #2 to `setmetatable' (nil or table expected)"},
      {"setmetatable(1, {})",
       "error: t:1: bad argument #1 to `setmetatable' (table expected, got number)"},
      {"local t = setmetatable({}, {__index = function() return 'm' end})"
       " return t.a, rawget(t, 'a')",
       "m,nil"},
      {"local t = setmetatable({}, {__newindex = function() end})"
       " rawset(t, 'a', 1) t.b = 2 return t.a, t.b",
       "1,nil"},
      {"return rawequal('a', 'a'), rawequal({}, {})", "true,false"},
      {"local p = newproxy(true) local q = newproxy(p)"
       " return type(p), getmetatable(p) == getmetatable(q), getmetatable(newproxy()) == nil",
       "userdata,true,false"},
  });
}

// A syntax error in loadstring comes back as nil and a message and does not raise. setfenv changes
// where a function looks up its globals, so `return y' finds 5 in the table given to it.
TEST(LuaBaseLib, EnvironmentsAndLoading) {
  // An entry placed in _LOADED makes require return it without searching for a file. The argument
  // of collectgarbage becomes the threshold, which gcinfo reports as its second result: 100000 in,
  // 100000 out.
  RunCases({
      {"local f = loadstring('return 1 + 1') return f()", "2"},
      {"local f, e = loadstring('x = ') return f, type(e)", "nil,string"},
      {"local env = {y = 5} local f = loadstring('return y') setfenv(f, env) return f()", "5"},
      {"return getfenv(1) == _G, getfenv(print) == _G", "true,true"},
      {"getfenv(99)", "error: t:1: bad argument #1 to `getfenv' (invalid level)"},
      {"getfenv(-1)", "error: t:1: bad argument #1 to `getfenv' (level must be non-negative)"},
      {"LUA_PATH = '/nonexistent/?.lua' require('nope')",
       "error: t:1: could not load package `nope' from path `/nonexistent/?.lua'"},
      {"_LOADED.mod = 'cached' return require('mod')", "cached"},
      {"collectgarbage() local k, t = gcinfo() return type(k), k <= t", "number,true"},
      {"collectgarbage(100000) local k, t = gcinfo() return t", "100000"},
  });
}

// Byte and wide strings convert unit by unit: byte 233 becomes unit 0x00e9 and back. Nil is a
// special case, since towstring(nil) gives the byte string "nil", whereas true or a missing
// argument is an error.
TEST(LuaBaseLib, WideStringConversions) {
  // The two kinds differ for a hundred digits in base 16: the byte string still gives a number,
  // the wide one gives nil. Unit 0x0131 has the low byte of the digit 1, so reading it as nil
  // proves that the full unit is looked at.
  RunCases({
      {"return tostring(L\"h\\x00e9\") == 'h\\233', tostring(L\"\") == ''", "true,true"},
      {"return towstring('h\\233') == L\"h\\x00e9\", towstring(12) == L\"12\"", "true,true"},
      {"return towstring(nil), type(towstring(nil)), towstring('') == L\"\"", "nil,string,true"},
      {"return towstring(L\"w\") == L\"w\"", "true"},
      {"towstring(true)", "error: t:1: bad argument #1 to `towstring' (value expected)"},
      {"towstring()", "error: t:1: bad argument #1 to `towstring' (value expected)"},
      {"local t = {} return tostring(towstring(t)) == tostring(t)", "true"},
      {"return tonumber(L\"ff\", 16), tonumber(L\"1z\", 16), tonumber(L\"12\")", "255,nil,12"},
      {"return tonumber(string.rep('1', 100), 16) ~= nil,"
       " tonumber(towstring(string.rep('1', 100)), 16)",
       "true,nil"},
      {"return tonumber(L\"\\x0131\", 16)", "nil"},
      {"local ok, e = pcall(error, L\"w\") return type(e)", "wstring"},
  });
}

// Values cross in both directions. resume(co, 1, 2) starts the body and receives 3 from yield(a +
// b); resume(co, 10) makes that yield return 10, and the body ends with 20.
TEST(LuaCoroutineLib, StatusesAndValues) {
  // Where the body refers to its own coroutine, co is declared first and assigned after. In a
  // single `local co = ...' the name inside the function would mean a global. A wrapped function
  // returns the values without the leading true.
  RunCases({
      {"local co = coroutine.create(function() coroutine.yield() end)"
       " local a = coroutine.status(co) coroutine.resume(co) local b = coroutine.status(co)"
       " coroutine.resume(co) return a, b, coroutine.status(co)",
       "suspended,suspended,dead"},
      {"local co co = coroutine.create(function() return coroutine.status(co) end)"
       " return coroutine.resume(co)",
       "true,running"},
      {"local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b)"
       " return c * 2 end) local _, x = coroutine.resume(co, 1, 2)"
       " local _, y = coroutine.resume(co, 10) return x, y",
       "3,20"},
      {"local co = coroutine.create(function() return 1, 2, 3 end) return coroutine.resume(co)",
       "true,1,2,3"},
      {"local f = coroutine.wrap(function(a) while true do a = coroutine.yield(a * 2) end end)"
       " return f(1), f(2), f(3)",
       "2,4,6"},
  });
}

// resume reports failure as false and a message, while a wrapped function raises the error again
// with its value unchanged: the text keeps its single position and a table stays a table.
TEST(LuaCoroutineLib, ErrorTexts) {
  // A yield cannot cross a C function. The main program has no coroutine to leave, and inside a
  // coroutine pcall itself is the C call in the way. In that last case resume still succeeds, so
  // the result is true followed by the inner false.
  RunCases({
      {"local co = coroutine.create(function() end) coroutine.resume(co)"
       " return coroutine.resume(co)",
       "false,cannot resume dead coroutine"},
      {"local co = coroutine.create(function() error('bad') end)"
       " local ok, e = coroutine.resume(co) return ok, e, coroutine.status(co)",
       "false,t:1: bad,dead"},
      {"local co co = coroutine.create(function() return coroutine.resume(co) end)"
       " return coroutine.resume(co)",
       "true,false,cannot resume non-suspended coroutine"},
      {"local f = coroutine.wrap(function() error('x') end) local ok, e = pcall(f) return e",
       "t:1: x"},
      {"local f = coroutine.wrap(function() error({}) end) local ok, e = pcall(f)"
       " return type(e)",
       "table"},
      {"coroutine.create(print)",
       "error: t:1: bad argument #1 to `create' (Lua function expected)"},
      {"coroutine.resume(1)", "error: t:1: bad argument #1 to `resume' (coroutine expected)"},
      {"coroutine.status({})", "error: t:1: bad argument #1 to `status' (coroutine expected)"},
      {"local ok, e = pcall(coroutine.yield, 1) return ok, e",
       "false,attempt to yield across metamethod/C-call boundary"},
      {"local co = coroutine.create(function() local ok, e = pcall(coroutine.yield)"
       " return ok, e end) return coroutine.resume(co)",
       "true,false,attempt to yield across metamethod/C-call boundary"},
  });
}

// Negative positions count from the end and 0 acts like 1, so for 'hello' sub(2, -2) is "ell" and
// sub(0) the whole text. Ranges past the end or reversed give an empty string, seen as the two
// trailing commas.
TEST(LuaStringLib, BasicFunctions) {
  // string.byte beyond the end returns no value at all. As the last item of the list it simply
  // vanishes, which is why three calls give "65,99". In t:f() the table is the hidden first
  // argument, so the message speaks of a bad self.
  RunCases({
      {"local s = 'hello' return s:sub(2, -2), s:sub(-3), s:sub(0), s:sub(10), s:sub(3, 2)",
       "ell,llo,hello,,"},
      {"return string.len('abc'), ('\\0a'):len(), string.len(12)", "3,2,2"},
      {"return string.upper('aBc1'), string.lower('AbC1')", "ABC1,abc1"},
      {"return string.rep('ab', 3), string.rep('x', 0), string.rep('x', -1)", "ababab,,"},
      {"return string.byte('A'), string.byte('abc', -1), string.byte('abc', 10)", "65,99"},
      {"return string.char(72, 105), string.char()", "Hi,"},
      {"string.char(256)", "error: t:1: bad argument #1 to `char' (invalid value)"},
      {"string.len(L\"w\")", "error: t:1: bad argument #1 to `len' (string expected, got wstring)"},
      {"string.sub()", "error: t:1: bad argument #1 to `sub' (string expected, got no value)"},
      {"local t = {f = string.rep} t:f()",
       "error: t:1: calling `f' on bad self (string expected, got table)"},
      {"local f = loadstring(string.dump(function(a) return a * 3 end)) return f(5)", "15"},
      {"string.dump(print)", "error: t:1: unable to dump given function"},
      {"return ('abc'):upper()", "ABC"},
  });
}

// find returns start, end and then the captures, but a call that is not last in a list keeps just
// its first value. An empty match ends one before its start, so '' in '' is 1,0. An empty pair ()
// captures a position.
TEST(LuaStringLib, FindAndPatterns) {
  // %1 inside a pattern repeats the first capture, so the closing quote must equal the opening
  // one: positions 5 to 8 in the sample. A start position beyond the text is an error and not a
  // failed match. The thousand optional items show that deep matching stops with an error.
  RunCases({
      {"return string.find('hello world', 'o w')", "5,7"},
      {"return string.find('hello', 'l+')", "3,4"},
      {"return string.find('hello', '(l)(l)')", "3,4,l,l"},
      {"return string.find('a.b', '.', 1, true)", "2,2"},
      {"return string.find('abc', 'b', -1), string.find('abc', '^b')", "nil,nil"},
      {"return string.find('', '')", "1,0"},
      {"return string.find('abc', 'c', -1)", "3,3"},
      {"string.find('abc', 'x', 10)", "error: t:1: bad argument #3 to `find' (out of range)"},
      {"return string.find('x(a(b)c)y', '%b()')", "2,8"},
      {"return string.find('hello', '()ll()')", "3,4,3,5"},
      {"return string.find('say \"hi\" now', '([\"\\'])(.-)%1')", "5,8,\",hi"},
      {"return string.find('key = val', '(%w+)%s*=%s*(%w+)')", "1,9,key,val"},
      {"return string.find('a\\0b', '%z'), string.find('abc', '[^%a]')", "2,nil"},
      {"return string.find('x-y', '[a-c-]'), string.find('ABC', '%u+$')", "2,1,3"},
      {"return string.find('aaab', 'a-b'), string.find('aaa', 'a-$')", "1,1,3"},
      {"return string.find('abc', 'b?c'), string.find('ac', 'ab?c')", "2,1,2"},
      {"return string.find('a', '%')", "error: t:1: malformed pattern (ends with `%')"},
      {"return string.find('a', '[a')", "error: t:1: malformed pattern (missing `]')"},
      {"return string.find('a', '(')", "error: t:1: unfinished capture"},
      {"return string.find('a', '%1')", "error: t:1: invalid capture index"},
      {"return string.find('a', ')'), string.find('a)', '%a)')",
       "error: t:1: invalid pattern capture"},
      {"return string.find('a', '%b')", "error: t:1: unbalanced pattern"},
      {"return string.find(string.rep('a', 1000), string.rep('a?', 1000))",
       "error: t:1: pattern too complex"},
  });
}

// A zero byte is an ordinary character in subjects and patterns: in 'x\0y x\0y' a search from 2
// finds the second group at 5. A start of -4 in an eight-character text means 5, so '.23' matches
// 6 to 8.
TEST(LuaStringLib, PatternItemsAndEmbeddedZeros) {
  // `$' anchors only at the end of a pattern and %$ is the plain character. The last case shows
  // that ^ is not a power in this dialect: 2^53 gives 55. In the case starting with `return m', m
  // is an unset global and gives nil.
  RunCases({
      {"return string.sub('\\0abc', 2, 3), string.sub('abc', -10, 10), string.sub('abc', -10, -20)",
       "ab,abc,"},
      {"return string.find('x\\0y x\\0y', 'x\\0y', 2), string.find('abc', '\\0', 1, 1)", "5,nil"},
      {"return string.find('12345123', '23', 3), string.find('12345123', '.23', -4)", "7,6,8"},
      {"local function m(s, p) local i, e = string.find(s, p) return i and string.sub(s, i, e) end"
       " return m('aloALO', '%l*'), m('aaab', 'a-'), m('a$a', '.%$'), m('a$b', 'a$'),"
       " m('  xy', '%S+'), m(']]]x', '[^]]'), m('0alo', '%x*'), m('ab c', '%C+')",
       "alo,,a$,nil,xy,x,0a,ab c"},
      {"return m, string.find('aXb', '[%u]'), string.find('a.b', '%.'), string.find('a+b', '[+]')",
       "nil,2,2,2,2"},
      {"return string.gsub('  both  ends  ', '^%s*(.-)%s*$', '%1')", "both  ends,1"},
      {"return string.gsub('one two', '(%w+)', '<%1>')", "<one> <two>,2"},
      {"return string.gsub('(a(b)c) x', '%b()', '')", " x,1"},
      {"local t = {'p', 'q'} local n = 0"
       " return string.gsub('x-x', 'x', function() n = n + 1 return t[n] end)",
       "p-q,2"},
      {"return string.upper('a\\0b') == 'A\\0B', string.rep('a\\0', 2) == 'a\\0a\\0'", "true,true"},
      {"return string.format('%s|%5.1f|%-3d|%03d', 'x', 2.25, 7, 5)", "x|  2.2|7  |005"},
      {"return string.format('\\0%c', 65) == '\\0A', string.format('')", "true,"},
      {"return tostring(-1203), tostring(1203.125), tostring(1e15), tostring(2^53)",
       "-1203,1203.125,1e+15,55"},
  });
}

// An empty pattern matches before each character and once at the end, so 'abc' gives 4 matches and
// 'hello' 6 replacements. The second result of gsub counts matches, even those replaced by
// nothing.
TEST(LuaStringLib, GfindAndGsub) {
  // A replacement function returning nil or a wide string removes the match, while a number is
  // turned into text. An anchored pattern is tried once, so '^a' changes just the first of three.
  // In a replacement text %1 needs a real capture and %% stands for one percent sign.
  RunCases({
      {"local s = '' for w in string.gfind('one two three', '%a+') do s = s .. w .. '.' end"
       " return s",
       "one.two.three."},
      {"local s = '' for k, v in string.gfind('a=1, b=2', '(%w+)=(%w+)') do s = s .. k .. v end"
       " return s",
       "a1b2"},
      {"local n = 0 for w in string.gfind('abc', '') do n = n + 1 end return n", "4"},
      {"return string.gsub('hello world', 'o', '0')", "hell0 w0rld,2"},
      {"return string.gsub('hello', '', '-')", "-h-e-l-l-o-,6"},
      {"return string.gsub('abc', '(%w)', '%1%1')", "aabbcc,3"},
      {"return string.gsub('abc', '%w', '%1')", "error: t:1: invalid capture index"},
      {"return string.gsub('abc', 'b', function() end)", "ac,1"},
      {"return string.gsub('abc', '%w', function(c) return c == 'b' and 'B' or nil end)", "B,3"},
      {"return string.gsub('abc', '%w', function(c) return 1 end)", "111,3"},
      {"return string.gsub('abc', 'b', function() return L\"w\" end)", "ac,1"},
      {"return string.gsub('aaa', 'a', 'b', 2)", "bba,2"},
      {"return string.gsub('aaa', '^a', 'b')", "baa,1"},
      {"return string.gsub('a b', '%s', '%%')", "a%b,1"},
      {"return string.gsub('$x', '%$(%w+)', {x = 1})",
       "error: t:1: bad argument #3 to `gsub' (string or function expected)"},
      {"return string.gsub('abc', 'b', L\"w\")",
       "error: t:1: bad argument #3 to `gsub' (string or function expected)"},
  });
}

// %q writes text that Lua can read back: quotes get a backslash, a newline becomes backslash and
// newline, and a zero becomes \000. -1 with %X shows 32 bits, FFFFFFFF.
TEST(LuaStringLib, PublishedFormatConversions) {
  // Argument numbers count the format string as 1, so %Q after one used value asks for number 3.
  // The 600 bytes already written must not be taken for that missing argument. Eighteen flags are
  // still accepted and nineteen are too long.
  RunCases({
      {"return string.format('%d %5.2f %s', 3, 1.5, 'x')", "3  1.50 x"},
      {"return string.format('%q', 'a\"b\\n\\0')", "\"a\\\"b\\\n\\000\""},
      {"return string.format('%x %X %o', 255, -1, 8)", "ff FFFFFFFF 10"},
      {"return string.format('%c%c', 65, 66), string.format('%5s|%-5s|', 'a', 'b')",
       "AB,    a|b    |"},
      {"return string.format('%.3s', 'abcdef'), string.format('%%'), string.format('%s', 1)",
       "abc,%,1"},
      {"return string.format('%g %e', 1e20, 1.5)", "1e+20 1.500000e+00"},
      {"return string.len(string.format('%s', string.rep('x', 300)))", "300"},
      {"return string.format('%5.1s|', 'abc')", "    a|"},
      {"string.format('%y', 1)", "error: t:1: invalid option to `format'"},
      {"string.format('%', 1)", "error: t:1: invalid option to `format'"},
      {"string.format('%100d', 1)", "error: t:1: invalid format (width or precision too long)"},
      {"string.format('%1$d', 1)", "error: t:1: obsolete option (d$) to `format'"},
      {"string.format('%d')",
       "error: t:1: bad argument #2 to `format' (number expected, got no value)"},
      {"string.format(string.rep('x', 600) .. '%s%Q', 'a')",
       "error: t:1: bad argument #3 to `format' (string expected, got no value)"},
      {"string.format('%' .. string.rep('-', 19) .. 'd', 1)", "error: t:1: invalid format (too long)"},
      {"return string.format('%' .. string.rep('-', 18) .. 'd|', 1)", "1|"},
  });
}

// %B takes nil or a boolean and refuses 0; a width has no effect on it. %Q writes a literal with
// hex escapes, and the two loadstring cases prove that it reads back to the same value, once for
// all 256 byte values and once for a wide string.
TEST(LuaStringLib, DialectFormatConversions) {
  // The %b conversions append raw bytes, lowest first: 258 is 0x0102 and becomes 2, 1, and -2
  // becomes 254, 255, 255, 255. An unknown letter such as q writes nothing but still uses up its
  // argument, so the %d after it prints 2.
  RunCases({
      {"return string.format('%B %B', nil, 1 == 1)", "false true"},
      {"return string.format('%5B|', true)", "true|"},
      {"string.format('%B', 0)",
       "error: t:1: bad argument #2 to `format' (boolean expected, got number)"},
      {"return string.format('%Q', L\"a\\\"\\n\" .. L\"\\x263A\")", "L\"a\\\"\\n\\x263a\""},
      {"return string.format('%Q', '\\1'), string.format('%Q', 'a\\\\b\\t')",
       "\"\\x01\",\"a\\\\b\\t\""},
      {"local s = '' for i = 0, 255 do s = s .. string.char(i) end"
       " return loadstring('return ' .. string.format('%Q', s))() == s",
       "true"},
      {"local w = L\"\\x0000\\x00ff\\x0100\\xffff\\\\\" return loadstring('return '"
       " .. string.format('%Q', w))() == w",
       "true"},
      {"return string.format('%bw%bb', 258, 65) == '\\2\\1A'", "true"},
      {"return string.format('%bF', 1) == '\\0\\0\\0\\0\\0\\0\\240\\63'", "true"},
      {"return string.format('%bf%bd', 1, -2) == '\\0\\0\\128\\63\\254\\255\\255\\255'", "true"},
      {"return string.format('%bq%d', 1, 2)", "2"},
      {"return string.len(string.format('%b', 1))", "0"},
  });
}

// The second argument selects the output: 0 gives one byte per character, 1 gives two with the low
// byte first. So 0x263A becomes 58, 38 in the result, which is a byte string in both cases.
TEST(LuaStringLib, Lualex) {
  // A decimal escape above 255 wraps: 300 - 256 = 44 is a comma, so the first expected character
  // is that result and the second the separator. In byte mode \x takes two digits, which turns
  // \x4142 into "A42". A backslash at the very end becomes a zero byte.
  RunCases({
      {"return string.lualex('a\\\\x41\\\\66b', 0)", "aABb"},
      {"return string.lualex('A\\\\x263A', 1) == 'A\\0\\58\\38'", "true"},
      {"return string.lualex('\\\\', 0) == '\\0', string.lualex('\\\\q\\\\xg', 0)", "true,qxg"},
      {"return string.lualex('\\\\300', 0), string.lualex('\\\\n\\\\t', 1) == '\\n\\0\\t\\0'",
       ",,true"},
      {"return string.lualex('\\\\x4142', 0), string.lualex('a\\0b', 0) == 'a\\0b'", "A42,true"},
      {"string.lualex('x')",
       "error: t:1: bad argument #2 to `lualex' (number expected, got no value)"},
  });
}

// > and < switch the byte order from that point on, and a number after a code repeats it. w makes
// the following text codes work on wide strings. @n:f sets alignment and fill byte, and a bare @
// pads to the next multiple.
TEST(LuaStringLib, PackAndUnpack) {
  // Alignment counts from where it was set: after '@2:7 b @' two bytes exist, @3 starts there, and
  // one more byte needs two of fill, five in all. unpack returns the next position first. Data too
  // short for a code ends it early: '\3ab' promises three bytes but has two, so just the position
  // 1 comes back.
  RunCases({
      {"return string.pack('>H<H', 1, 1) == '\\0\\1\\1\\0'", "true"},
      {"return string.len(string.pack('i2', 1, 2)), string.pack('b3', 65, 66, 67)", "8,ABC"},
      {"return string.pack('wP', L\"ab\") == '\\2\\0a\\0b\\0'", "true"},
      {"return string.pack('@4:255 b @ b', 1, 2) == '\\1\\255\\255\\255\\2'", "true"},
      {"return string.pack('@2:7 b @ @3 b @', 1, 2) == '\\1\\7\\2\\7\\7'", "true"},
      {"return string.pack('@1 A @', 'abc')", "abc"},
      {"return string.pack('z p', 'ab', 'c') == 'ab\\0\\1c', string.pack('A2', 'ab', 'cd')",
       "true,abcd"},
      {"return string.pack('>i', -2) == '\\255\\255\\255\\254', string.pack('B', true)",
       "true,\1"},
      {"return string.pack('wz', L\"a\") == 'a\\0\\0\\0', string.pack('w')", "true,"},
      {"string.pack('q')", "error: t:1: bad argument #1 to `pack' (bad code `q')"},
      {"string.pack('A A', string.rep('x', 600))",
       "error: t:1: bad argument #3 to `pack' (string expected, got no value)"},
      {"string.pack('b B', 1)", "error: t:1: bad argument #3 to `pack' (expected a boolean)"},
      {"string.pack('B', 1)", "error: t:1: bad argument #2 to `pack' (expected a boolean)"},
      {"string.pack('p', string.rep('x', 256))",
       "error: t:1: bad argument #2 to `pack' (string too long for its length field)"},
      {"string.pack('wA', 'x')",
       "error: t:1: bad argument #2 to `pack' (wstring expected, got string)"},
      {"return string.unpack(string.pack('z i', 'ab', 7), 'z i')", "8,ab,7"},
      {"return string.unpack('\\1', 'i')", "1"},
      {"return string.unpack('abc', 'A2'), string.unpack('abc', 'b', 0)", "3,2,97"},
      {"return string.unpack('abc', 'b', 10), string.unpack('\\255\\255', 'c b')", "4,3,-1,255"},
      {"local p, w = string.unpack('\\2\\0a\\0b\\0', 'wP') return p, w == L\"ab\"", "7,true"},
      {"return string.unpack('\\0\\1\\255\\255', '>H >h')", "5,1,-1"},
      {"return string.unpack(string.pack('f d I', 1.5, -2.25, 4294967295), 'f d I')",
       "17,1.5,-2.25,4294967295"},
      {"return string.unpack('\\255\\255\\255\\127xx', 'a')", "1"},
      {"return string.unpack('\\3ab', 'p'), string.unpack('ab', 'z z')", "1,3,ab"},
      {"return string.unpack('\\1\\9\\9\\2', '@3 b @ b')", "5,1,2"},
      {"return string.unpack('\\1\\0', 'B B')", "3,true,false"},
      {"local t = {string.unpack(string.rep('\\1', 3000), 'b3000')} return table.getn(t)",
       "3001"},
      {"string.unpack('x', 'q')", "error: t:1: bad argument #1 to `unpack' (bad code `q')"},
  });
}

// table.setn writes a field n only if the table already has one; otherwise the size is kept apart
// and t.n stays nil. Without either, counting stops at the first nil, so {1, 2, nil, 4} has size
// 2.
TEST(LuaTableLib, GetnSetnAndInsertRemove) {
  // Inserting at 5 in an empty table makes the size 5 although slots 1 to 4 are empty. remove(t)
  // takes the last item; remove(t, 1) shifts the rest down, leaving 2 in front. Removing from an
  // empty table returns no value, hence the empty expectation.
  RunCases({
      {"return table.getn({1, 2, 3}), table.getn({n = 5}), table.getn({1, 2, nil, 4})", "3,5,2"},
      {"local t = {} table.setn(t, 10) return table.getn(t), t.n", "10,nil"},
      {"local t = {n = 2, 1, 2, 3} table.setn(t, 1) return table.getn(t), t.n", "1,1"},
      {"local t = {1, 2, 3} table.insert(t, 4) table.insert(t, 1, 0) return table.concat(t)",
       "01234"},
      {"local t = {n = 0} table.insert(t, 'a') return t.n, t[1]", "1,a"},
      {"local t = {} table.insert(t, 5, 'x') return table.getn(t), t[5]", "5,x"},
      {"local t = {1, 2, 3} local a = table.remove(t) local b = table.remove(t, 1)"
       " return a, b, table.getn(t), t[1]",
       "3,1,1,2"},
      {"return table.remove({})", ""},
      {"table.getn(1)", "error: t:1: bad argument #1 to `getn' (table expected, got number)"},
      {"table.insert({}, 'a', 'b')",
       "error: t:1: bad argument #2 to `insert' (number expected, got string)"},
  });
}

// A comparison that is true for every pair would let the search inside sort run past the ends of
// the range. It is reported as an invalid order function. The 200 numbers start in reverse order,
// and the first misplaced index would be returned instead of 'ok'.
TEST(LuaTableLib, SortConcatAndForeach) {
  // An end position of 0 does not mean an empty range in concat: {'a'} with 1, 0 still gives "a".
  // Wide strings count as non-strings there. foreach and foreachi stop at the first non-nil return
  // value and pass it on, so the search for 20 gives index 2.
  RunCases({
      {"local t = {5, 2, 8, 1, 9, 3} table.sort(t) return table.concat(t, ' ')", "1 2 3 5 8 9"},
      {"local t = {5, 2, 8, 1} table.sort(t, function(a, b) return a > b end)"
       " return table.concat(t, ' ')",
       "8 5 2 1"},
      {"local t = {'b', 'c', 'a'} table.sort(t) return table.concat(t)", "abc"},
      {"local t = {} for i = 1, 200 do t[i] = 201 - i end table.sort(t)"
       " for i = 1, 200 do if t[i] ~= i then return i end end return 'ok'",
       "ok"},
      {"local ok, e = pcall(table.sort, {3, 1, 2, 5, 4, 7, 6, 9, 8, 10}, function() return true end)"
       " return ok, e",
       "false,invalid order function for sorting"},
      {"local ok, e = pcall(table.sort, {1, 'x', 2, 3}) return ok, e",
       "false,attempt to compare string with number"},
      {"table.sort({}, 1)", "error: t:1: bad argument #2 to `sort' (function expected, got number)"},
      {"return table.concat({1, 2, 3}, ', '), table.concat({'a', 'b', 'c'}, '', 2, 3)",
       "1, 2, 3,bc"},
      {"return table.concat({}), table.concat({'a'}, 'x', 1, 0)", ",a"},
      {"table.concat({{}})",
       "error: t:1: bad argument #1 to `concat' (table contains non-strings)"},
      {"table.concat({L\"x\"})",
       "error: t:1: bad argument #1 to `concat' (table contains non-strings)"},
      {"local s = '' table.foreachi({10, 20}, function(i, v) s = s .. i .. v end) return s",
       "110220"},
      {"return table.foreachi({10, 20, 30}, function(i, v) if v == 20 then return i end end)",
       "2"},
      {"return table.foreach({a = 1}, function(k, v) return k .. v end)", "a1"},
      {"return table.foreach({}, print)", ""},
  });
}

}  // namespace
