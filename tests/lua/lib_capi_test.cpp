// Tests of the auxiliary library through the C API: buffers, references, checks and loading.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib_test_support.h"

namespace {

using tbtest::NewState;
using tbtest::TStatePtr;

// Runs `fn' as a C function under lua_pcall; returns "" or the error message.
std::string CallProtected(lua_State *L, lua_CFunction fn, const char *name = "f") {
  // The function becomes a global so that the chunk built below can call it by name. Argument
  // errors then quote that same name, as in `f'.
  lua_register(L, name, fn);
  // With the default name the chunk is "return f({})", so the function sees exactly one argument,
  // an empty table. Index 1 is therefore a table and index 2 is absent, and the argument checks
  // below rely on both.
  std::string code = std::string("return ") + name + "({})";
  int status = luaL_loadbuffer(L, code.data(), code.size(), "=t");
  // The call runs only if the chunk loaded. Either failure leaves its message on the stack top, so
  // the next line can read both kinds the same way.
  if (status == 0) status = lua_pcall(L, 0, 1, 0);
  std::string msg = status != 0 ? tbtest::ValueText(L, -1) : "";
  // This drops everything on the stack, including whatever the caller had there, so tests must not
  // keep values across a call.
  lua_settop(L, 0);
  return msg;
}

// The 2000 units run from 0x100 to 0x8cf, so not one fits in a byte and any narrowing on the way
// through the buffer would show up in the comparison.
TEST(LuaAuxLib, WideBufferJoinsSegmentsIntoOneWideString) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  std::vector<lua_WChar> expected;
  for (int i = 0; i < 2000; i++) {
    lua_WChar u = static_cast<lua_WChar>(0x100 + i);
    luaL_addlwstring(&b, &u, 1);
    expected.push_back(u);
  }
  lua_pushlwstring(L, expected.data(), 3);  // a wide value added through the stack
  // luaL_addvalue takes the value from the stack top, so the push must come directly before it
  // with nothing in between.
  luaL_addvalue(&b);
  expected.insert(expected.end(), expected.begin(), expected.begin() + 3);
  luaL_pushresult(&b);
  ASSERT_EQ(lua_type(L, -1), LUA_TWSTRING);
  // The length is counted in wide units: 2000 single units plus the 3 added from the stack make
  // 2003.
  ASSERT_EQ(lua_strlen(L, -1), expected.size());
  const lua_WChar *w = lua_towstring(L, -1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), w));
  // A growing buffer may park pieces on the stack. Only the joined result may remain once it is
  // pushed.
  EXPECT_EQ(lua_gettop(L), 1);
}

// Wide text and a single byte go into the same wide buffer. The result must equal a wide "xyz", so
// the lone last byte has to come out as one whole unit with the value of 'z'.
TEST(LuaAuxLib, WideBufferKeepsAnOddByteAsAUnit) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  const lua_WChar xy[] = {'x', 'y'};
  luaL_addlwstring(&b, xy, 2);
  luaL_addstring(&b, "z");
  luaL_pushresult(&b);
  // lua_pushwstring gets no length, so the array needs the closing zero unit. The zero is not part
  // of the value.
  const lua_WChar xyz[] = {'x', 'y', 'z', 0};
  lua_pushwstring(L, xyz);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
}

// A buffer that received nothing still pushes a string, and the init call alone decides its kind:
// wide after luaL_wbuffinit, bytes after luaL_buffinit.
TEST(LuaAuxLib, EmptyBuffersGiveEmptyStringsOfTheirKind) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  luaL_pushresult(&b);
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  EXPECT_EQ(lua_strlen(L, -1), 0u);
  // The same buffer variable is used again. That works because its first use ended with
  // luaL_pushresult and this call sets it up anew.
  luaL_buffinit(L, &b);
  luaL_pushresult(&b);
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
  EXPECT_EQ(lua_strlen(L, -1), 0u);
}

// Segment i has i * 37 + 1 bytes, from 1 up to 1814, so short and long pieces mix. Neighbours use
// different letters, which makes a swapped or lost piece visible.
TEST(LuaAuxLib, ByteBufferKeepsLongValuesAndOrder) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  std::string expected;
  for (int i = 0; i < 50; i++) {
    std::string segment(i * 37 + 1, static_cast<char>('a' + i % 26));
    // Odd rounds add raw bytes and even rounds go through the stack, so both ways of adding must
    // keep one common order.
    if (i % 2) {
      luaL_addlstring(&b, segment.data(), segment.size());
    } else {
      lua_pushlstring(L, segment.data(), segment.size());
      luaL_addvalue(&b);
    }
    expected += segment;
  }
  luaL_pushresult(&b);
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(std::string(lua_tostring(L, -1), lua_strlen(L, -1)), expected);
}

// A reference is an integer key into the registry table. The test follows one through its life:
// handed out, read back, released and handed out again.
TEST(LuaAuxLib, ReferencesStartAfterReservedSlotsAndAreReused) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  lua_pushstring(L, "a");
  int a = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushstring(L, "b");
  int b = luaL_ref(L, LUA_REGISTRYINDEX);
  // The first reference is at least 3, so keys 1 and 2 are not given to callers. The next one
  // follows directly, for example 3 and then 4.
  EXPECT_GE(a, 3);
  EXPECT_EQ(b, a + 1);
  lua_pushnil(L);
  // Nil takes no slot. It gets the fixed value LUA_REFNIL instead.
  EXPECT_EQ(luaL_ref(L, LUA_REGISTRYINDEX), LUA_REFNIL);
  lua_getref(L, a);
  EXPECT_STREQ(lua_tostring(L, -1), "a");
  lua_rawgeti(L, LUA_REGISTRYINDEX, b);
  lua_pushvalue(L, lua_registryarrayindex(b));  // the registry-array pseudo-index
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  luaL_unref(L, LUA_REGISTRYINDEX, a);
  lua_pushstring(L, "c");
  // The released key comes back before a new one is made. If a was 3, "c" is stored under 3 again,
  // so a reference must not be used after luaL_unref.
  EXPECT_EQ(luaL_ref(L, LUA_REGISTRYINDEX), a);
  EXPECT_EQ(lua_gettop(L), 0);
}

// Each lambda captures nothing, so it converts to a plain lua_CFunction. The "t:1: " in front of
// the messages is the position of the calling chunk, which CallProtected names "=t".
TEST(LuaAuxLib, ArgumentChecksNameTheFunctionAndTheType) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  EXPECT_EQ(CallProtected(L,
                          [](lua_State *L) -> int {
                            // Argument 1 is the table from the generated call, so the check fails
                            // on its type. The null pointer means the length is not wanted.
                            luaL_checklwstring(L, 1, nullptr);
                            return 0;
                          }),
            "t:1: bad argument #1 to `f' (wstring expected, got table)");
  EXPECT_EQ(CallProtected(L,
                          [](lua_State *L) -> int {
                            // Index 2 lies beyond the single argument. The message must say "no
                            // value", which is different from an explicit nil.
                            luaL_checkint(L, 2);
                            return 0;
                          }),
            "t:1: bad argument #2 to `f' (number expected, got no value)");
  EXPECT_EQ(CallProtected(L,
                          [](lua_State *L) -> int {
                            luaL_checkany(L, 2);
                            return 0;
                          }),
            "t:1: bad argument #2 to `f' (value expected)");
  EXPECT_EQ(CallProtected(L,
                          [](lua_State *L) -> int {
                            // luaL_error leaves the function by raising the error. The return only
                            // satisfies the signature.
                            return luaL_error(L, "n=%d s=%s", 7, "x");
                          }),
            "t:1: n=7 s=x");
}

TEST(LuaAuxLib, CheckLwstringConvertsNumbersInPlace) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  lua_pushnumber(L, 2);
  size_t len = 0;
  const lua_WChar *w = luaL_checklwstring(L, 1, &len);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(w[0], static_cast<lua_WChar>('2'));
  // The conversion replaces the stack slot itself: the number 2 is gone and slot 1 now holds the
  // wide string "2". Code that still needs the number must read it before the check.
  EXPECT_EQ(lua_type(L, 1), LUA_TWSTRING);
}

// Fractions are cut toward zero, so -7.9 gives -7 and not -8. A huge value and NaN have no int
// form, and both give INT_MIN.
TEST(LuaAuxLib, IntegerArgumentsOutsideTheIntRangeGiveIntMin) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  lua_pushnumber(L, -7.9);
  lua_pushnumber(L, 1e300);
  lua_pushnumber(L, std::nan(""));
  EXPECT_EQ(luaL_checkint(L, 1), -7);
  EXPECT_EQ(luaL_checkint(L, 2), INT_MIN);
  EXPECT_EQ(luaL_checkint(L, 3), INT_MIN);
  // Index 4 is past the three pushed numbers, so the default applies.
  EXPECT_EQ(luaL_optint(L, 4, 42), 42);
}

TEST(LuaAuxLib, MetatablesByNameAndUserdataChecks) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  EXPECT_EQ(luaL_newmetatable(L, "Thing"), 1);
  // The second call reports 0 because the name is taken, but it still pushes the existing table.
  // That is why two equal values lie on the stack.
  EXPECT_EQ(luaL_newmetatable(L, "Thing"), 0);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  void *block = lua_newuserdata(L, 8);
  luaL_getmetatable(L, "Thing");
  // The metatable is on top and the userdata below it, hence -2. The call pops the metatable and
  // leaves the userdata at index 1.
  lua_setmetatable(L, -2);
  EXPECT_EQ(luaL_checkudata(L, 1, "Thing"), block);
  // A mismatch gives null and raises no error, so C code calling luaL_checkudata has to test the
  // result itself.
  EXPECT_EQ(luaL_checkudata(L, 1, "Other"), nullptr);
  lua_newuserdata(L, 4);  // keeps the userdata type's table as metatable
  EXPECT_EQ(luaL_checkudata(L, -1, "Thing"), nullptr);
  // Only the two userdata remain, so none of the checks left a metatable behind.
  EXPECT_EQ(lua_gettop(L), 2);
}

TEST(LuaAuxLib, RegistryHoldsThePerTypeTablesByName) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  lua_pushstring(L, "_string");
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_getglobal(L, "string");
  // The registry entry and the global library must be one table, not two with equal content. A
  // function added to `string' is then also found through the registry.
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  const char *names[] = {"_boolean", "_lightuserdata", "_number", "_table",
                         "_function", "_userdata", "_thread", "_wstring"};
  for (const char *name : names) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_REGISTRYINDEX);
    EXPECT_EQ(lua_type(L, -1), LUA_TTABLE) << name;
    lua_pop(L, 1);
  }
  lua_pushstring(L, "_number");
  lua_rawget(L, LUA_REGISTRYINDEX);
  // Both routes to the number table, by registry name and by type tag, must give the same object.
  lua_gettypemetatable(L, LUA_TNUMBER);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
}

TEST(LuaAuxLib, MetafieldsComeFromPerTypeTables) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  lua_gettypemetatable(L, LUA_TNUMBER);
  lua_pushstring(L, "__tostring");
  lua_pushcfunction(L, [](lua_State *L) -> int {
    lua_pushstring(L, "num");
    return 1;
  });
  // This changes the table shared by all numbers of the state. It cannot disturb other tests,
  // because each makes its own state.
  lua_rawset(L, -3);
  lua_settop(L, 0);
  lua_pushnumber(L, 5);
  ASSERT_EQ(luaL_callmeta(L, 1, "__tostring"), 1);
  EXPECT_STREQ(lua_tostring(L, -1), "num");
  // A missing field returns 0 and pushes nothing, so the stack holds just the number and the text
  // "num".
  EXPECT_EQ(luaL_getmetafield(L, 1, "__absent"), 0);
  EXPECT_EQ(lua_gettop(L), 2);
}

// The size has three sources in order of priority. Four items are counted first, then luaL_setn
// records 2 and hides the count, and finally a field n of 9 hides the recorded size.
TEST(LuaAuxLib, GetnAndSetnFollowTheFieldThenTheSizesThenCounting) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  lua_newtable(L);
  for (int i = 1; i <= 4; i++) {
    lua_pushnumber(L, i);
    lua_rawseti(L, 1, i);
  }
  EXPECT_EQ(luaL_getn(L, 1), 4);
  luaL_setn(L, 1, 2);
  EXPECT_EQ(luaL_getn(L, 1), 2);
  lua_pushstring(L, "n");
  lua_pushnumber(L, 9);
  lua_rawset(L, 1);
  EXPECT_EQ(luaL_getn(L, 1), 9);
  // The table is the only value left, so -1 and 1 mean the same slot. Because a numeric n exists
  // by now, the new size must go into that field, as the read below checks.
  luaL_setn(L, -1, 3);
  lua_pushstring(L, "n");
  lua_rawget(L, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 3);
  lua_pop(L, 1);
  EXPECT_EQ(lua_gettop(L), 1);
}

// luaL_findstring gives a zero-based position, so "two" is 1, and -1 when absent. The list must
// end in a null pointer, since no length is passed.
TEST(LuaAuxLib, FindstringAndOpenlib) {
  const char *const list[] = {"one", "two", nullptr};
  EXPECT_EQ(luaL_findstring("two", list), 1);
  EXPECT_EQ(luaL_findstring("six", list), -1);
  TStatePtr state = NewState();
  lua_State *L = state.get();
  static const luaL_reg kFuncs[] = {{"up", [](lua_State *L) -> int {
                                       lua_pushvalue(L, lua_upvalueindex(1));
                                       return 1;
                                     }},
                                    {nullptr, nullptr}};
  // The upvalue has to be on the stack before luaL_openlib, whose last argument says that one
  // value is taken from there. Afterwards only the library table remains.
  lua_pushstring(L, "shared");
  luaL_openlib(L, "mylib", kFuncs, 1);
  EXPECT_EQ(lua_gettop(L), 1);
  const char *code = "return mylib.up()";
  ASSERT_EQ(luaL_loadbuffer(L, code, std::strlen(code), "=t"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "shared");
}

// Fixture that writes script files into a folder of its own and runs them through luaL_loadfile.
// The folder is rebuilt before each test and stays on disk afterwards.
class LuaLoadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // one folder per test: ctest runs the tests of this file in parallel
    mDir = std::filesystem::path(TB_TEST_BINARY_DIR) / ("loadfile_" + std::string(tbtest::CurrentTestName()));
    std::filesystem::remove_all(mDir);
    std::filesystem::create_directories(mDir / "Sub");
  }
  void Write(const std::string &name, const std::string &bytes) {
    // Binary mode keeps CR LF bytes as given on every platform. The temporary stream closes at the
    // end of the statement, so the file is complete before it is loaded.
    std::ofstream(mDir / name, std::ios::binary) << bytes;
  }
  std::string Path(const std::string &name) { return (mDir / name).string(); }
  // Loads and runs the file; returns its result as text or "error: " and the message.
  std::string Run(const std::string &name) {
    // A new state for each run means that globals set by one script cannot reach the next.
    TStatePtr state = NewState();
    lua_State *L = state.get();
    int status = luaL_loadfile(L, name.c_str());
    if (status == 0) status = lua_pcall(L, 0, 1, 0);
    if (status != 0) return "error: " + tbtest::ValueText(L, -1);
    return tbtest::ValueText(L, -1);
  }
  std::filesystem::path mDir;
};

TEST_F(LuaLoadFile, ChunkNamesAndMissingFiles) {
  Write("err.lua", "\n\nerror('here')\n");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(mDir);  // short chunk names
  EXPECT_EQ(Run("err.lua"), "error: err.lua:3: here");
  // The working directory belongs to the whole process, so it must be restored for later tests.
  // The check above does not return on failure, so this line is reached even then.
  std::filesystem::current_path(previous);
  TStatePtr state = NewState();
  lua_State *L = state.get();
  EXPECT_EQ(luaL_loadfile(L, Path("absent.lua").c_str()), LUA_ERRFILE);
  EXPECT_EQ(tbtest::ValueText(L, -1), "cannot read " + Path("absent.lua"));
  EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(LuaLoadFile, TextFilesReadCrLfAsNewlines) {
  // a long string across CR LF lines, and a backslash-newline escape
  Write("crlf.lua", "local s = [[a\r\nb]]\r\nlocal t = \"x\\\r\ny\"\r\nreturn s .. t");
  EXPECT_EQ(Run(Path("crlf.lua")), "a\nbx\ny");
  // a CR LF pair split by the reader's 512-byte blocks, and a lone CR kept
  for (size_t pad = 505; pad <= 515; pad++) {
    std::string text = "local s = [[" + std::string(pad - 12, 'p') + "\r\nq\rr]] return s";
    Write("split.lua", text);
    EXPECT_EQ(Run(Path("split.lua")), std::string(pad - 12, 'p') + "\nq\rr") << pad;
  }
}

TEST_F(LuaLoadFile, Utf16AndPrecompiledFilesAreReadAsBinary) {
  std::string text = "local x = 1\r\nreturn L\"\xe9\"\r\n";
  std::string utf16 = "\xff\xfe";
  for (char c : text) {
    // Each byte followed by a zero makes a little-endian UTF-16 unit, so 0xe9 becomes 0x00e9. The
    // two bytes put in front are the byte order mark.
    utf16 += c;
    utf16 += '\0';
  }
  Write("wide.lua", utf16);
  EXPECT_EQ(Run(Path("wide.lua")), "L:\xe9");

  TStatePtr state = NewState();
  lua_State *L = state.get();
  const char *code = "return 'pre' .. 'compiled'";
  ASSERT_EQ(luaL_loadbuffer(L, code, std::strlen(code), "=pre"), 0);
  std::string chunk;
  lua_dump(
      L,
      [](lua_State *, const void *p, size_t sz, void *ud) -> int {
        static_cast<std::string *>(ud)->append(static_cast<const char *>(p), sz);
        return 1;
      },
      &chunk);
  // The signature is checked before the file is written, so a dump that went wrong is not mistaken
  // for a loading problem.
  ASSERT_EQ(chunk.substr(0, 4), "\x1bLua");
  Write("pre.luac", chunk);
  EXPECT_EQ(Run(Path("pre.luac")), "precompiled");
}

TEST_F(LuaLoadFile, RequireAndDofileFindScriptsThroughThePath) {
  Write("mod.lua", "count = (count or 0) + 1 return _REQUIREDNAME .. count");
  Write("two.lua", "return 1, 2");
  Write("broken.lua", "return +");
  TStatePtr state = NewState();
  lua_State *L = state.get();
  std::string code = "LUA_PATH = '" + Path("nothere/?.lua") + ";" + Path("?.lua") +
                     "'\n"
                     "local a = require('mod') local b = require('mod')\n"
                     "local x, y = dofile('" + Path("two.lua") + "')\n"
                     "local ok, e = pcall(require, 'broken')\n"
                     "return a .. b .. x .. y .. tostring(_REQUIREDNAME) .. "
                     "tostring(string.find(e, \"error loading package `broken'\", 1, true))";
  ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=t"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  // The first template has no match, so the second is used. Two requires both give "mod1", because
  // a second run of the file would have returned "mod2". Then come 1 and 2 from dofile, "nil"
  // since _REQUIREDNAME is cleared again, and 1 for a message starting with the expected text.
  EXPECT_STREQ(lua_tostring(L, -1), "mod1mod112nil1");
}

// The file on disk is Sub/Mixed.LUA. It must be found with other letter case, with backslashes and
// with a trailing space, also on systems whose own file names are strict.
TEST_F(LuaLoadFile, ScriptPathsUseBackslashesAndIgnoreCase) {
  Write("Sub/Mixed.LUA", "return 'found'");
  EXPECT_EQ(Run(Path("sub/mixed.lua")), "found");
  EXPECT_EQ(Run(mDir.string() + "\\Sub\\Mixed.lua"), "found");
  EXPECT_EQ(Run(Path("Sub/Mixed.LUA ")), "found");
}

}  // namespace
