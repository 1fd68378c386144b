// C API tests of the runtime: growing pushes, userdata and boxed pointers, metatables, registry array,
// wide strings, coroutines on the main state, memory failures and the panic path.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "runtime_support.h"

namespace {

using tbrt::NewState;
using tbrt::RunCode;

using tbrt::TStatePtr;

// Drives the runtime through its C API inside the test process. Tests open a state, push values or
// run snippets with RunCode, then check the stack through API calls or the result text; a few read
// internal structures such as the userdata header and the allocation failure counter. Indices
// count from the stack's base, so tests clear the stack with lua_settop between steps. PushHundred
// is a C function for scripts to call, and returns far more values than it reserved room for.
int PushHundred(lua_State* L) {
  for (int i = 1; i <= 100; i++) lua_pushnumber(L, i);
  return 100;
}

TEST(LuaRuntimeCApi, PushesGrowTheStackWithoutCheckstack) {
  TStatePtr L = NewState();
  lua_register(L.get(), "hundred", PushHundred);
  // The script returns the first index whose value is wrong, so a failure shows where the results
  // broke; "100" means all of them arrived in order.
  EXPECT_EQ(RunCode(L.get(), "local t = {hundred()} local s = 0 for i = 1, 100 do if t[i] ~= i then return i end end return t[100]"),
            "100");
  lua_settop(L.get(), 0);
  for (int i = 0; i < 300; i++) lua_pushnumber(L.get(), i);
  for (int i = 0; i < 300; i++) EXPECT_EQ(lua_tonumber(L.get(), i + 1), i);
  // With 300 values already on the stack, LUA_MAXCSTACK more would pass the limit, so the request
  // is refused with 0, while 10 more still fit.
  EXPECT_EQ(lua_checkstack(L.get(), LUA_MAXCSTACK), 0);
  EXPECT_EQ(lua_checkstack(L.get(), 10), 1);
}

TEST(LuaRuntimeCApi, UserdataLengthsAndBoxedPointers) {
  TStatePtr L = NewState();
  lua_State* S = L.get();
  void* block = lua_newuserdata(S, 3);
  // The recorded length is rounded up, 3 bytes to 4, while a length of 0 stays 0.
  EXPECT_EQ(uvalue(S->top - 1)->uv.len, 4u);
  EXPECT_EQ(lua_touserdata(S, -1), block);
  lua_newuserdata(S, 0);
  EXPECT_EQ(uvalue(S->top - 1)->uv.len, 0u);
  int outside = 0;
  lua_pushboxedpointer(S, &outside);
  EXPECT_EQ(lua_type(S, -1), LUA_TUSERDATA);
  // For a boxed pointer the API hands back the stored address, not that of the block holding it.
  EXPECT_EQ(lua_touserdata(S, -1), &outside);
  EXPECT_EQ(lua_topointer(S, -1), &outside);
  // Every new full userdata gets the userdata type's per-type table.
  lua_gettypemetatable(S, LUA_TUSERDATA);
  ASSERT_EQ(lua_getmetatable(S, -2), 1);
  EXPECT_TRUE(lua_rawequal(S, -1, -2));
  // Emptying the stack drops the last references to the userdata, so the collection below has them
  // to free.
  lua_settop(S, 0);
  lua_setgcthreshold(S, 0);  // collect: the boxed pointer's block is freed with its own size
  EXPECT_EQ(RunCode(S, "return 1"), "1");
}

TEST(LuaRuntimeCApi, MetatablesOfEveryType) {
  TStatePtr L = NewState();
  lua_State* S = L.get();
  lua_newtable(S);
  // A fresh table already has a metatable, the one in its type's slot, without any call to set it.
  ASSERT_EQ(lua_getmetatable(S, -1), 1);
  lua_gettypemetatable(S, LUA_TTABLE);
  EXPECT_TRUE(lua_rawequal(S, -1, -2));
  lua_pushstring(S, "s");
  ASSERT_EQ(lua_getmetatable(S, -1), 1);
  // The string type's table is the same object as the global string library.
  lua_getglobal(S, "string");
  EXPECT_TRUE(lua_rawequal(S, -1, -2));
  // For nil, lua_getmetatable returns 0.
  lua_pushnil(S);
  EXPECT_EQ(lua_getmetatable(S, -1), 0);
  lua_settop(S, 0);
  // Slot 0 holds no table, tags out of range are ignored; a non-table value leaves a slot as it was.
  lua_gettypemetatable(S, 0);
  lua_gettypemetatable(S, 42);
  EXPECT_TRUE(lua_isnil(S, 1));
  EXPECT_TRUE(lua_isnil(S, 2));
  lua_pushnumber(S, 1);
  lua_settypemetatable(S, LUA_TNUMBER);
  lua_gettypemetatable(S, LUA_TNUMBER);
  EXPECT_TRUE(lua_istable(S, -1));
  lua_settop(S, 0);
}

TEST(LuaRuntimeCApi, TableTypeSlotAffectsOldTablesUntilReplaced) {
  TStatePtr L = NewState();
  lua_State* S = L.get();
  EXPECT_EQ(RunCode(S, "old = {}"), "");
  lua_gettypemetatable(S, LUA_TTABLE);
  lua_pushstring(S, "__index");
  // 13 is the byte length of the source text. The compiled chunk stays on the stack as a function
  // and becomes the __index value.
  EXPECT_EQ(luaL_loadbuffer(S, "return 'dflt'", 13, "=i"), 0);
  lua_settable(S, -3);
  lua_pop(S, 1);
  // Both tables share the slot's table, so changing that table in place reaches `old', which was
  // created before the change.
  EXPECT_EQ(RunCode(S, "return old.x, ({}).y"), "dflt,dflt");
  lua_newtable(S);
  lua_settypemetatable(S, LUA_TTABLE);
  // Replacing the slot reaches only tables created afterwards: `old' keeps the earlier metatable
  // and still finds "dflt", while the new table finds nothing.
  EXPECT_EQ(RunCode(S, "return old.x, ({}).y"), "dflt,nil");
}

TEST(LuaRuntimeCApi, RegistryArrayIndices) {
  TStatePtr L = NewState();
  lua_State* S = L.get();
  lua_pushstring(S, "three");
  lua_rawseti(S, LUA_REGISTRYINDEX, 3);
  // The pseudo-index reads the registry's integer key directly, with no need to push the registry
  // table.
  lua_pushvalue(S, lua_registryarrayindex(3));
  EXPECT_EQ(std::string(lua_tostring(S, -1)), "three");
  EXPECT_EQ(lua_type(S, lua_registryarrayindex(4)), LUA_TNIL);
  // Writing to an absent key creates it; the shared nil stays nil.
  lua_pushnumber(S, 44);
  lua_replace(S, lua_registryarrayindex(4));
  lua_rawgeti(S, LUA_REGISTRYINDEX, 4);
  EXPECT_EQ(lua_tonumber(S, -1), 44);
  // Had the write above landed in the nil that absent keys share, this key would now read as 44.
  EXPECT_EQ(lua_type(S, lua_registryarrayindex(9999)), LUA_TNIL);
  lua_settop(S, 0);
}

TEST(LuaRuntimeCApi, WideStringFunctions) {
  TStatePtr L = NewState();
  lua_State* S = L.get();
  EXPECT_STREQ(lua_typename(S, LUA_TWSTRING), "wstring");
  // The zero in the middle shows that the length counts units and does not stop at a terminator.
  const lua_WChar units[] = {'h', 0, 0xE9};
  lua_pushlwstring(S, units, 3);
  EXPECT_EQ(lua_strlen(S, -1), 3u);
  EXPECT_TRUE(lua_isstring(S, -1));
  // lua_isstring accepts a wide string but lua_tostring returns null for it, so a true answer from
  // the first does not promise a usable pointer from the second.
  EXPECT_EQ(lua_tostring(S, -1), nullptr);
  EXPECT_EQ(lua_towstring(S, -1)[2], 0xE9);
  lua_pushlwstring(S, units, 3);
  EXPECT_TRUE(lua_rawequal(S, -1, -2));  // interned
  lua_pushnumber(S, 2);
  // The number is converted in place: the stack slot itself becomes a wide string, as the type
  // check below shows.
  const lua_WChar* w = lua_towstring(S, -1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[0], '2');
  EXPECT_EQ(w[1], 0);
  EXPECT_EQ(lua_type(S, -1), LUA_TWSTRING);
  // An 8-bit string is not converted, even when it looks like a number.
  lua_pushstring(S, "2");
  EXPECT_EQ(lua_towstring(S, -1), nullptr);
  lua_pushwstring(S, nullptr);
  EXPECT_TRUE(lua_isnil(S, -1));
  lua_settop(S, 0);
  const lua_WChar ab[] = {'a', 'b', 0};
  lua_pushwstring(S, ab);
  lua_pushnumber(S, 7);
  // Joining a wide string with a number gives a wide string.
  lua_concat(S, 2);
  EXPECT_EQ(tbrt::Text(S, -1), "L\"ab7\"");
  EXPECT_EQ(lua_tonumber(S, -1), 0);
  lua_pushwstring(S, ab + 1);
  EXPECT_EQ(lua_isnumber(S, -1), 0);
  lua_settop(S, 0);
}

TEST(LuaRuntimeCApi, FormattedMessages) {
  TStatePtr L = NewState();
  lua_State* S = L.get();
  // An unknown conversion such as %q is copied as it stands and takes no argument, and a lone % at
  // the end is kept.
  EXPECT_STREQ(lua_pushfstring(S, "%s=%d %f %c %% %q end%", "a", 3, 1.5, 'x'), "a=3 1.5 x % %q end%");
  EXPECT_STREQ(lua_pushfstring(S, "plain"), "plain");
  EXPECT_STREQ(lua_pushfstring(S, "%s", static_cast<const char*>(nullptr)), "(null)");
  // Each call leaves its message on the stack.
  EXPECT_EQ(lua_gettop(S), 3);
  lua_settop(S, 0);
}

int gLineEvents = 0;
int gCallEvents = 0;

void CountingHook(lua_State* L, lua_Debug* ar) {
  if (ar->event == LUA_HOOKLINE) gLineEvents++;
  if (ar->event == LUA_HOOKCALL) gCallEvents++;
}

TEST(LuaRuntimeCApi, HooksAndStackInfo) {
  TStatePtr L = NewState();
  lua_State* S = L.get();
  // The counters are globals that outlive a test, so they start from zero here.
  gLineEvents = gCallEvents = 0;
  lua_sethook(S, CountingHook, LUA_MASKLINE | LUA_MASKCALL, 0);
  EXPECT_EQ(RunCode(S, "local a = 1\nlocal b = 2\nlocal function f() return 3 end\nreturn f()"), "3");
  lua_sethook(S, nullptr, 0, 0);
  // Four source lines run, and at least the chunk and f are called.
  EXPECT_GE(gLineEvents, 4);
  EXPECT_GE(gCallEvents, 2);
  // Stack levels and names from inside a C function.
  lua_register(S, "where", [](lua_State* L1) -> int {
    lua_Debug ar;
    // Level 1 is the caller of this function and level 0 is the function itself: the position
    // comes from the first, the name from the second.
    if (!lua_getstack(L1, 1, &ar) || !lua_getinfo(L1, "Sl", &ar)) return 0;
    lua_pushfstring(L1, "%s:%d", ar.short_src, ar.currentline);
    lua_getstack(L1, 0, &ar);
    lua_getinfo(L1, "n", &ar);
    lua_pushstring(L1, ar.name ? ar.name : "?");
    lua_pushstring(L1, ar.namewhat);
    return 3;
  });
  EXPECT_EQ(RunCode(S, "\n\nreturn where()"), "t:3,where,global");
  // The name comes from the call site, not from the function: the same C function is now "w", a
  // field.
  EXPECT_EQ(RunCode(S, "local t = {w = where} return t.w()"), "t:1,w,field");
}

// Hands twice its argument to the resumer. The call's results in the script are not this value but
// whatever the next lua_resume passes in.
int YieldTwice(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 1) * 2);
  return lua_yield(L, 1);
}

TEST(LuaRuntimeCApi, ResumeTheMainStateAndCallWhileSuspended) {
  TStatePtr L = NewState();
  lua_State* S = L.get();
  lua_register(S, "ytwice", YieldTwice);
  ASSERT_EQ(RunCode(S, "function body(a) local r, s = ytwice(a) return r + s, 'done' end"), "");
  lua_getglobal(S, "body");
  lua_pushnumber(S, 5);
  ASSERT_EQ(lua_resume(S, 1), 0);
  // lua_resume returns 0 both for a yield and for a normal end; lua_isyielded tells the two apart.
  EXPECT_EQ(lua_isyielded(S), 1);
  ASSERT_EQ(lua_gettop(S), 1);
  EXPECT_EQ(lua_tonumber(S, -1), 10);
  lua_pop(S, 1);
  // A call into the suspended state runs normally and leaves the suspension intact.
  EXPECT_EQ(RunCode(S, "return 1 + 1"), "2");
  // RunCode enters the script through a C call, and a yield cannot cross it.
  EXPECT_EQ(RunCode(S, "return ytwice(1)"), "error: attempt to yield across metamethod/C-call boundary");
  lua_pushnumber(S, 30);
  lua_pushnumber(S, 12);
  ASSERT_EQ(lua_resume(S, 2), 0);  // 30 and 12 become ytwice's results
  EXPECT_EQ(lua_isyielded(S), 0);
  ASSERT_EQ(lua_gettop(S), 2);
  EXPECT_EQ(lua_tonumber(S, 1), 42);
  EXPECT_EQ(std::string(lua_tostring(S, 2)), "done");
  lua_settop(S, 0);
  lua_pushnumber(S, 1);
  EXPECT_EQ(lua_resume(S, 1), LUA_ERRRUN);  // no function below the argument: nothing to resume
  EXPECT_EQ(std::string(lua_tostring(S, -1)), "cannot resume dead coroutine");
  EXPECT_EQ(lua_gettop(S), 1);
  lua_settop(S, 0);
  // An error inside a resumed body leaves the state at its base level, usable.
  ASSERT_EQ(RunCode(S, "function bad() error('no') end"), "");
  lua_getglobal(S, "bad");
  EXPECT_EQ(lua_resume(S, 0), LUA_ERRRUN);
  lua_settop(S, 0);
  EXPECT_EQ(RunCode(S, "return 3"), "3");
}

// Fails each allocation of a script in turn (until one run needs no failure): every failure is the
// memory error, and the state then runs new code.
TEST(LuaRuntimeCApi, MemoryExhaustionLeavesTheStateUsable) {
  // The script touches many allocating paths: tables, both string kinds, closures, coroutines and
  // stack growth. Its expected result is 60 rows, 51 digits (9 of one digit plus 21 of two), the
  // key q echoed by __index, and 60 arguments counted.
  const char* script =
      "local t = {} for i = 1, 60 do t[i] = {tostring(i) .. 'x', i, L\"w\" .. i} end "
      "local s = '' for i = 1, 30 do s = s .. i end "
      "local co = coroutine.wrap(function(a) local u = {a} coroutine.yield(a) end) co(1) "
      "local m = setmetatable({}, {__index = function(t, k) return k end}) "
      "local c2 = coroutine.create(function(...) return arg.n end) "  // grows the coroutine's stack
      "local _, na = coroutine.resume(c2, unpack(t)) "
      "return table.getn(t) .. ',' .. string.len(s) .. ',' .. m.q .. ',' .. na";  // one string: reading it allocates nothing
  int failures = 0;
  for (long n = 0; n < 100000; n++) {
    TStatePtr L = NewState();
    lua_State* S = L.get();
    // Armed only after the state is open, so that opening it never fails; n moves the failing
    // allocation forward one step per round.
    luaM_testfailafter(S, n);
    std::string r = RunCode(S, script);
    // Read before the next line, which disarms the counter by setting it to -1, the same sign that
    // marks a fired failure.
    bool fired = G(S)->testfailafter < 0;
    luaM_testfailafter(S, -1);
    if (!fired) {
      EXPECT_EQ(r, "60,51,q,60");
      break;
    }
    // The error reaches the chunk (coroutine.wrap adds its caller's position, as published) or
    // comes back from coroutine.resume as its message.
    const std::string tail = "not enough memory";
    EXPECT_TRUE(r.size() >= tail.size() && r.compare(r.size() - tail.size(), tail.size(), tail) == 0) << n << ": " << r;
    failures++;
    EXPECT_EQ(RunCode(S, "local t = {} for i = 1, 100 do t[i] = i .. '' end return t[100]"), "100") << n;
  }
  // Guards against a loop that passes without having injected failures.
  EXPECT_GT(failures, 100);
}

TEST(LuaRuntimeCApi, OversizedBlocksFailCleanly) {
  TStatePtr L = NewState();
  lua_State* S = L.get();
  lua_pushcfunction(S, [](lua_State* L1) -> int {
    lua_newuserdata(L1, SIZE_MAX - 16);
    return 0;
  });
  // An impossible size is an ordinary runtime error, not LUA_ERRMEM.
  EXPECT_EQ(lua_pcall(S, 0, 0, 0), LUA_ERRRUN);
  EXPECT_EQ(std::string(lua_tostring(S, -1)), "memory allocation error: block too big");
  lua_settop(S, 0);
  // The + 1 keeps this from being a tail call, which would reuse its frame and never overflow. The
  // repeat checks that the state recovered from the first overflow.
  EXPECT_EQ(RunCode(S, "local function f() return f() + 1 end return pcall(f)"), "false,t:1: stack overflow");
  EXPECT_EQ(RunCode(S, "local function f() return f() + 1 end return pcall(f)"), "false,t:1: stack overflow");
}

TEST(LuaRuntimeCApiDeathTest, UnprotectedErrorPanicsAndExits) {
  // The statement runs in a child process, so its exit does not end the test program; the empty
  // pattern accepts whatever is written to standard error.
  EXPECT_EXIT(
      {
        lua_State* S = lua_open();
        lua_pushstring(S, "x");
        lua_error(S);
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
