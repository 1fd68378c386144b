// Helpers of the runtime tests: states with the libraries open and snippet runs with joined results.
#pragma once

#include <lua/lauxlib.h>
#include <lua/lua.h>
#include <lua/lualib.h>

#include <memory>
#include <string>

namespace tbrt {

struct TStateCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};
using TStatePtr = std::unique_ptr<lua_State, TStateCloser>;

inline TStatePtr NewState() {
  TStatePtr L(lua_open());
  if (L) luaL_openlibs(L.get());
  return L;
}

// A value as text: strings and numbers as they are, wide strings as L"..." of their low bytes.
inline std::string Text(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNUMBER:
    case LUA_TSTRING: {
      lua_pushvalue(L, idx);
      std::string s(lua_tostring(L, -1), lua_strlen(L, -1));
      lua_pop(L, 1);
      return s;
    }
    case LUA_TWSTRING: {
      const lua_WChar* w = lua_towstring(L, idx);
      std::string s = "L\"";
      for (size_t i = 0; i < lua_strlen(L, idx); i++) s += static_cast<char>(w[i] & 0xFF);
      return s + "\"";
    }
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) ? "true" : "false";
    case LUA_TNIL: return "nil";
    default: return lua_typename(L, lua_type(L, idx));
  }
}

// Runs code as chunk "=t" on L; the results joined by ",", or "error: " and the message.
inline std::string RunCode(lua_State* L, const std::string& code) {
  int base = lua_gettop(L);
  int status = luaL_loadbuffer(L, code.data(), code.size(), "=t");
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  std::string out;
  if (status != 0) {
    out = "error: " + Text(L, -1);
  } else {
    for (int i = base + 1; i <= lua_gettop(L); i++) out += (i > base + 1 ? "," : "") + Text(L, i);
  }
  lua_settop(L, base);
  return out;
}

inline std::string RunCode(const std::string& code) {
  TStatePtr L = NewState();
  return RunCode(L.get(), code);
}

}  // namespace tbrt
