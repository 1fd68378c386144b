// Helpers of the script-library tests: fresh states and snippet runs with joined results.
#pragma once

#include <lua/lauxlib.h>
#include <lua/lua.h>
#include <lua/lualib.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tbtest {

// The name of the running test, for fixture folders of its own.
inline const char *CurrentTestName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

struct TStateCloser {
  void operator()(lua_State *L) const { lua_close(L); }
};
using TStatePtr = std::unique_ptr<lua_State, TStateCloser>;

// A new state with the base, string and table libraries open.
inline TStatePtr NewState() {
  TStatePtr L(lua_open());
  if (L) luaL_openlibs(L.get());
  return L;
}

// The value at `idx' as text: strings and numbers as they are, wide strings by their low
// bytes, everything else by its type name or truth value.
inline std::string ValueText(lua_State *L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: {
      lua_pushvalue(L, idx);
      std::string s(lua_tostring(L, -1), lua_strlen(L, -1));
      lua_pop(L, 1);
      return s;
    }
    case LUA_TWSTRING: {
      std::string s;
      const lua_WChar *w = lua_towstring(L, idx);
      for (size_t i = 0; i < lua_strlen(L, idx); i++) s += static_cast<char>(w[i] & 0xFF);
      return "L:" + s;
    }
    case LUA_TBOOLEAN:
      return lua_toboolean(L, idx) ? "true" : "false";
    case LUA_TNIL:
      return "nil";
    default:
      return lua_typename(L, lua_type(L, idx));
  }
}

// Runs `code' as the chunk "=t" in a fresh state; returns its results joined with ",",
// or "error: " followed by the error message.
inline std::string RunSnippet(const std::string &code) {
  TStatePtr state = NewState();
  lua_State *L = state.get();
  if (L == nullptr) return "no state";
  int status = luaL_loadbuffer(L, code.data(), code.size(), "=t");
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  if (status != 0) return "error: " + ValueText(L, -1);
  std::string out;
  for (int i = 1; i <= lua_gettop(L); i++) {
    if (i > 1) out += ",";
    out += ValueText(L, i);
  }
  return out;
}

}  // namespace tbtest
