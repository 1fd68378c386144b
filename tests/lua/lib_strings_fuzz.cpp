// Fuzzer of the libraries' parsers: patterns, formats, pack formats, lualex and number texts.
#include <lua/lauxlib.h>
#include <lua/lua.h>
#include <lua/lualib.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The first byte picks the function; the rest splits at the first 0 byte into two texts.
void CallOne(lua_State *L, const uint8_t *data, size_t size) {
  if (size < 1) return;
  const int op = data[0] % 10;
  std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  size_t cut = rest.find('\0');
  std::string a = rest.substr(0, cut);
  std::string b = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  if (a.size() > 64) a.resize(64);  // backtracking patterns stay fast on short subjects
  // patterns backtrack exponentially with many repetition items, as designed: keep few
  if (op <= 2) {
    int items = 0;
    for (char c : a) items += (c == '*' || c == '+' || c == '-' || c == '?');
    if (items > 6) return;
  }
  // pack pads a field of any size asked for: keep the sizes small
  if (op == 4) {
    int run = 0;
    for (char c : a) {
      run = (c >= '0' && c <= '9') ? run + 1 : 0;
      if (run > 4) return;
    }
  }
  if (op >= 8) {  // tonumber(text, base) with an 8-bit or a wide text
    lua_getglobal(L, "tonumber");
    if (op == 9) {
      std::u16string w(a.begin(), a.end());
      for (size_t i = 0; i + 1 < b.size() && i / 2 < w.size(); i += 2)
        w[i / 2] = static_cast<char16_t>(static_cast<unsigned char>(b[i]) |
                                         static_cast<unsigned char>(b[i + 1]) << 8);
      lua_pushlwstring(L, reinterpret_cast<const lua_WChar *>(w.data()), w.size());
    } else {
      lua_pushlstring(L, a.data(), a.size());
    }
    lua_pushnumber(L, b.empty() ? 10 : static_cast<unsigned char>(b[0]) % 40);
    lua_pcall(L, 2, 1, 0);
    lua_settop(L, 0);
    return;
  }
  static const char *const kFuncs[] = {"find", "gsub", "gfind", "format",
                                       "pack", "unpack", "lualex", "rep"};
  lua_getglobal(L, "string");
  lua_pushstring(L, kFuncs[op]);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  int nargs = 2;
  switch (op) {
    case 0:  // find(subject, pattern)
    case 2:  // gfind(subject, pattern)
      lua_pushlstring(L, b.data(), b.size() > 64 ? 64 : b.size());
      lua_pushlstring(L, a.data(), a.size());
      break;
    case 1:  // gsub(subject, pattern, replacement)
      lua_pushlstring(L, b.data(), b.size() > 64 ? 64 : b.size());
      lua_pushlstring(L, a.data(), a.size());
      lua_pushstring(L, "<%1>");
      nargs = 3;
      break;
    case 3:  // format(fmt, ...) with arguments of several types
    case 4:  // pack(fmt, ...)
      lua_pushlstring(L, a.data(), a.size());
      lua_pushnumber(L, 258.75);
      lua_pushlstring(L, b.data(), b.size());
      lua_pushboolean(L, 1);
      lua_pushwstring(L, reinterpret_cast<const lua_WChar *>(u"wide"));
      lua_pushnumber(L, -1);
      nargs = 6;
      break;
    case 5:  // unpack(data, fmt, init)
      lua_pushlstring(L, b.data(), b.size());
      lua_pushlstring(L, a.data(), a.size());
      lua_pushnumber(L, static_cast<lua_Number>(data[0] / 8) - 8);
      nargs = 3;
      break;
    case 6:  // lualex(text, wide)
      lua_pushlstring(L, rest.data(), rest.size());
      lua_pushnumber(L, data[0] & 8);
      break;
    default:  // rep(text, small count)
      lua_pushlstring(L, a.data(), a.size());
      lua_pushnumber(L, b.size() % 16);
      break;
  }
  if (op == 2) {  // run the iterator to its end
    if (lua_pcall(L, nargs, 1, 0) == 0) {
      for (int i = 0; i < 100; i++) {
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 1, 0) != 0 || lua_isnil(L, -1)) break;
        lua_pop(L, 1);
      }
    }
  } else {
    lua_pcall(L, nargs, LUA_MULTRET, 0);
  }
  lua_settop(L, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static lua_State *L = [] {
    lua_State *s = lua_open();
    luaL_openlibs(s);
    return s;
  }();
  CallOne(L, data, size);
  return 0;
}
