// Base library: the global functions, `require', and the coroutine table.
#include <lua/lauxlib.h>
#include <lua/lualib.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lauxconv.h"

namespace {

// Writes wide-string units to standard output as UTF-8; a valid surrogate pair is one
// character, any other unit (lone surrogates included) is encoded on its own.
void WriteWide(const lua_WChar *u, size_t n) {
  std::string out;
  // One byte per unit is only a starting size: units from 0x80 up take two or more bytes, and the
  // string grows to fit them.
  out.reserve(n);
  for (size_t i = 0; i < n; i++) {
    uint32_t c = u[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      // Each half of the pair carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The extra step of i consumes the low half, which would otherwise be written again
      // as a lone unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      i++;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // For 0xE9 this gives 0xC0 | 3 = 0xC3, followed by 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // The explicit length lets zero units inside the string reach the output as zero bytes.
  std::fwrite(out.data(), 1, out.size(), stdout);
}

/*
** If your system does not support `stdout', you can just remove this function.
** `print' writes wide strings through `towstring' and everything else through `tostring'.
*/
int luaB_print(lua_State *L) {
  int n = lua_gettop(L);
  // Both converters are fetched as globals on each call, so a script that redefines them changes
  // what is printed. They land above the arguments, in slots n+1 and n+2, so the arguments keep
  // indexes 1 to n.
  lua_getglobal(L, "towstring");
  lua_getglobal(L, "tostring");
  const int towstr = n + 1;
  const int tostr = n + 2;
  for (int i = 1; i <= n; i++) {
    if (i > 1) std::fputs("\t", stdout);
    if (lua_type(L, i) == LUA_TWSTRING) {
      lua_pushvalue(L, towstr);
      lua_pushvalue(L, i);
      lua_call(L, 1, 1);
      const lua_WChar *w = lua_towstring(L, -1);
      if (w == nullptr) return luaL_error(L, "`tostring' must return a string to `print'");
      WriteWide(w, lua_strlen(L, -1));
    } else {
      lua_pushvalue(L, tostr);
      lua_pushvalue(L, i);
      lua_call(L, 1, 1);
      const char *s = lua_tostring(L, -1);
      if (s == nullptr) return luaL_error(L, "`tostring' must return a string to `print'");
      std::fputs(s, stdout);
    }
    // The converted text is popped only after it has been written; while it stays on the stack the
    // collector cannot free the characters that the pointer refers to.
    lua_pop(L, 1);
  }
  std::fputs("\n", stdout);
  return 0;
}

// strtoul of a 32-bit unsigned long: overflow clamps to 4294967295, a '-' wraps.
unsigned long StrToU32(const char *s, char **end, int base) {
  const char *p = s;
  while (std::isspace(static_cast<unsigned char>(*p))) p++;
  // The sign is only noted here and applied to the finished value: "-1" in base 16 ends as 0 - 1
  // in 32 bits, which is 4294967295.
  bool neg = false;
  if (*p == '+' || *p == '-') neg = (*p++ == '-');
  // The prefix is skipped only when a hexadecimal digit follows. For a bare "0x" the "0" is parsed
  // as the number and the end pointer stops at the "x".
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(p[2])))
    p += 2;
  uint64_t v = 0;
  bool overflow = false;
  const char *digits = p;
  for (;; p++) {
    int c = static_cast<unsigned char>(*p);
    int d;
    if (std::isdigit(c))
      d = c - '0';
    else if (std::isalpha(c))
      d = std::tolower(c) - 'a' + 10;
    else
      break;
    // A digit too large for the base ends the number without an error. For "19" in base 8 the
    // value is 1 and the end pointer stays on the "9", which makes luaB_tonumber answer nil.
    if (d >= base) break;
    v = v * base + d;
    // Clamping after each digit keeps v within 32 bits before the next multiplication, so v * base
    // + d cannot overflow 64 bits however long the text is.
    if (v > 0xFFFFFFFFull) {
      overflow = true;
      v = 0xFFFFFFFFull;
    }
  }
  // With no digit at all the end pointer goes back to s itself, before the skipped blanks and
  // sign. The caller recognises failure by that equality, since 0 is also a valid result.
  if (p == digits) {
    *end = const_cast<char *>(s);
    return 0;
  }
  *end = const_cast<char *>(p);
  if (overflow) return 0xFFFFFFFFul;
  uint32_t r = static_cast<uint32_t>(v);
  return neg ? static_cast<uint32_t>(0u - r) : r;
}

// Base 10 follows Lua's own number conversion, so fractions and exponents work. The other bases
// accept text only and go through StrToU32, so their results are whole numbers from 0 to
// 4294967295. Input that cannot be converted falls through to the nil at the end.
int luaB_tonumber(lua_State *L) {
  int base = luaL_optint(L, 2, 10);
  if (base == 10) {
    luaL_checkany(L, 1);
    if (lua_isnumber(L, 1)) {
      lua_pushnumber(L, lua_tonumber(L, 1));
      return 1;
    }
  } else {
    // Declared outside the wide-string branch because s1 may point into it until the parsing below
    // is done.
    std::string text;
    const char *s1;
    if (lua_type(L, 1) == LUA_TWSTRING) {
      const lua_WChar *w = luaL_checklwstring(L, 1, nullptr);
      luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
      size_t n = 0;
      // Wide text is narrowed unit by unit so that one parser serves both string kinds. The copy
      // stops at the first zero unit, and text of more than 99 units yields nil.
      while (w[n] != 0) {
        if (w[n] > 0xFF || n >= 99) {  // no digit of any base lies there
          lua_pushnil(L);
          return 1;
        }
        text += static_cast<char>(w[n]);
        n++;
      }
      s1 = text.c_str();
    } else {
      s1 = luaL_checkstring(L, 1);
      luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
    }
    char *s2;
    unsigned long n = StrToU32(s1, &s2, base);
    // Blanks may follow the number, but nothing else may: in base 16 "ff " gives 255, while "fg"
    // stops at the "g" and gives nil.
    if (s1 != s2) {  // at least one valid digit
      while (std::isspace(static_cast<unsigned char>(*s2))) s2++;
      if (*s2 == '\0') {
        lua_pushnumber(L, static_cast<lua_Number>(n));
        return 1;
      }
    }
  }
  lua_pushnil(L);
  return 1;
}

// Raises its first argument as an error and does not return to the script. Level 1, the default,
// puts the position of the caller of `error' before a string message, and level 2 that of the
// function which called it; level 0 adds no position.
int luaB_error(lua_State *L) {
  int level = luaL_optint(L, 2, 1);
  luaL_checkany(L, 1);
  // A wide message cannot take the 8-bit position prefix; it propagates unchanged.
  if (!lua_isstring(L, 1) || lua_type(L, 1) == LUA_TWSTRING || level == 0) {
    lua_pushvalue(L, 1);
  } else {
    luaL_where(L, level);
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

int luaB_getmetatable(lua_State *L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  luaL_getmetafield(L, 1, "__metatable");
  return 1;  // the __metatable field when present, else the metatable
}

int luaB_setmetatable(lua_State *L) {
  int t = lua_type(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
  // The check comes before the stack is trimmed or the metatable touched, so a protected table is
  // left as it was.
  if (luaL_getmetafield(L, 1, "__metatable")) luaL_error(L, "cannot change a protected metatable");
  // Dropping extra arguments puts the new metatable on top, where lua_setmetatable takes it. That
  // call pops it, which leaves the table itself as the result.
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

// Pushes exactly one function for luaB_getfenv and luaB_setfenv: argument 1 itself, or the
// function active at the stack level it gives. Level 1, the default, is the function that called
// them; level 0 is the running C function.
void getfunc(lua_State *L) {
  if (lua_isfunction(L, 1)) {
    lua_pushvalue(L, 1);
  } else {
    lua_Debug ar;
    int level = luaL_optint(L, 1, 1);
    luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
    if (lua_getstack(L, level, &ar) == 0) luaL_argerror(L, 1, "invalid level");
    lua_getinfo(L, "f", &ar);
    if (lua_isnil(L, -1)) luaL_error(L, "no function environment for tail call at level %d", level);
  }
}

// Leaves two values on the stack, the environment and its __fenv field, and tells whether that
// field is set. Callers have to pop according to the answer. The raw read keeps an __index
// metamethod of the environment out of the test.
int aux_getfenv(lua_State *L) {
  lua_getfenv(L, -1);
  lua_pushstring(L, "__fenv");
  lua_rawget(L, -2);
  return !lua_isnil(L, -1);
}

int luaB_getfenv(lua_State *L) {
  getfunc(L);
  if (!aux_getfenv(L)) lua_pop(L, 1);  // no __fenv: the real environment
  return 1;
}

int luaB_setfenv(lua_State *L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  getfunc(L);
  if (aux_getfenv(L))
    luaL_error(L, "`setfenv' cannot change a protected environment");
  else
    lua_pop(L, 2);  // __fenv and the real environment
  lua_pushvalue(L, 2);
  // Level 0 replaces the global table of the running thread, not the environment of one function.
  // getfunc has pushed the running C function in this case, so the __fenv test above was made on
  // the global table.
  if (lua_isnumber(L, 1) && lua_tonumber(L, 1) == 0)
    lua_replace(L, LUA_GLOBALSINDEX);
  else if (lua_setfenv(L, -2) == 0)
    luaL_error(L, "`setfenv' cannot change environment of given function");
  return 0;
}

int luaB_rawequal(lua_State *L) {
  luaL_checkany(L, 1);
  luaL_checkany(L, 2);
  lua_pushboolean(L, lua_rawequal(L, 1, 2));
  return 1;
}

int luaB_rawget(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  lua_rawget(L, 1);
  return 1;
}

int luaB_rawset(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checkany(L, 3);
  lua_rawset(L, 1);
  // lua_rawset has popped the key and the value, so the value on top is the table.
  return 1;
}

int luaB_gcinfo(lua_State *L) {
  lua_pushnumber(L, static_cast<lua_Number>(lua_getgccount(L)));
  lua_pushnumber(L, static_cast<lua_Number>(lua_getgcthreshold(L)));
  return 2;
}

int luaB_collectgarbage(lua_State *L) {
  // The threshold is in Kbytes. The default of 0 lies below the memory in use, so a collection
  // runs at once; a larger value puts the next one off until memory reaches it.
  lua_setgcthreshold(L, luaL_optint(L, 1, 0));
  return 0;
}

int luaB_type(lua_State *L) {
  luaL_checkany(L, 1);
  lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
  return 1;
}

int luaB_next(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);  // a missing key is nil
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int luaB_pairs(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // The generator is looked up by name on each call, without metamethods, so `pairs' depends on
  // the global `next' still being in place.
  lua_pushstring(L, "next");
  lua_rawget(L, LUA_GLOBALSINDEX);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

// Acts both as the function that starts the loop and as its generator. For t = {"a"}, ipairs(t)
// returns itself, t and 0; the loop then calls it with (t, 0), which gives 1 and "a", and with (t,
// 1), which finds nil and ends the loop.
int luaB_ipairs(lua_State *L) {
  lua_Number n = lua_tonumber(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  // A missing second argument also reads as 0, so the lua_isnone test is what separates the
  // opening call from the first step, where the loop passes a real 0.
  if (n == 0 && lua_isnone(L, 2)) {  // start of a `for' loop: generator, state, initial value
    lua_pushstring(L, "ipairs");
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_pushvalue(L, 1);
    lua_pushnumber(L, 0);
    return 3;
  }
  n++;  // a step of the loop
  lua_pushnumber(L, n);
  lua_rawgeti(L, 1, tblua::NumToInt(n));
  // Returning no values gives the loop a nil first variable, which ends it. The first nil element
  // therefore stops the walk, even if later indexes hold values.
  return lua_isnil(L, -1) ? 0 : 2;
}

// Turns a load status into script results: the chunk alone, or nil plus the message. It relies on
// the loader having left exactly one value on top in both cases.
int load_aux(lua_State *L, int status) {
  if (status == 0) return 1;  // the compiled chunk
  lua_pushnil(L);
  lua_insert(L, -2);  // nil and the message
  return 2;
}

int luaB_loadstring(lua_State *L) {
  size_t l;
  const char *s = luaL_checklstring(L, 1, &l);
  // Without a name the source text itself names the chunk in error messages. The length is passed
  // on separately, so zero bytes inside a precompiled chunk do not cut it short.
  const char *chunkname = luaL_optstring(L, 2, s);
  return load_aux(L, luaL_loadbuffer(L, s, l, chunkname));
}

int luaB_loadfile(lua_State *L) {
  const char *fname = luaL_optstring(L, 1, nullptr);
  return load_aux(L, luaL_loadfile(L, fname));
}

int luaB_dofile(lua_State *L) {
  const char *fname = luaL_optstring(L, 1, nullptr);
  // Slot 1 now exists even when no argument was given. The chunk's results therefore start at slot
  // 2, and the count returned at the end is the top minus one.
  lua_settop(L, 1);
  int status = luaL_loadfile(L, fname);
  // Unlike `loadfile', a load failure is raised as an error, with the message that luaL_loadfile
  // left on top.
  if (status != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

int luaB_assert(lua_State *L) {
  luaL_checkany(L, 1);
  if (!lua_toboolean(L, 1)) return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
  // Only the checked value is returned; the message and further arguments are dropped.
  lua_settop(L, 1);
  return 1;
}

int luaB_unpack(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int n = luaL_getn(L, 1);
  // Space for all n values must be reserved before the loop, because lua_rawgeti pushes without
  // growing the stack.
  luaL_checkstack(L, n, "table too big to unpack");
  for (int i = 1; i <= n; i++) lua_rawgeti(L, 1, i);
  return n;
}

int luaB_pcall(lua_State *L) {
  luaL_checkany(L, 1);
  // Everything above slot 1 is an argument of the called function. The call replaces function and
  // arguments by the results, or by a single error value, so the flag inserted at slot 1 ends up
  // in front of either.
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_pushboolean(L, status == 0);
  lua_insert(L, 1);
  return lua_gettop(L);  // status and every result
}

int luaB_xpcall(lua_State *L) {
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  // lua_pcall needs the handler at a fixed index that the call does not consume. With the handler
  // in slot 1 and the function above it, the function is called without arguments, and slot 1 can
  // then be overwritten with the status.
  lua_insert(L, 1);  // error function below the called function
  int status = lua_pcall(L, 0, LUA_MULTRET, 1);
  lua_pushboolean(L, status == 0);
  lua_replace(L, 1);
  return lua_gettop(L);
}

int luaB_tostring(lua_State *L) {
  char buff[128];
  luaL_checkany(L, 1);
  // The result of the metamethod is returned as it is, whatever its type; luaB_print does its own
  // check for text.
  if (luaL_callmeta(L, 1, "__tostring")) return 1;
  switch (lua_type(L, 1)) {
    case LUA_TNUMBER:
      lua_pushstring(L, lua_tostring(L, 1));
      return 1;
    case LUA_TSTRING:
      lua_pushvalue(L, 1);
      return 1;
    case LUA_TWSTRING: {  // the low 8 bits of each unit
      size_t n = lua_strlen(L, 1);
      const lua_WChar *w = lua_towstring(L, 1);
      // The length is kept, so zero units become zero bytes. A unit above 0xFF loses its high
      // part: 0x20AC becomes the byte 0xAC.
      std::string s(n, '\0');
      for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(w[i] & 0xFF);
      lua_pushlstring(L, s.data(), n);
      return 1;
    }
    case LUA_TBOOLEAN:
      lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false");
      return 1;
    case LUA_TTABLE:
      std::snprintf(buff, sizeof buff, "table: %p", lua_topointer(L, 1));
      break;
    case LUA_TFUNCTION:
      std::snprintf(buff, sizeof buff, "function: %p", lua_topointer(L, 1));
      break;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      std::snprintf(buff, sizeof buff, "userdata: %p", lua_touserdata(L, 1));
      break;
    case LUA_TTHREAD:
      std::snprintf(buff, sizeof buff, "thread: %p", static_cast<void *>(lua_tothread(L, 1)));
      break;
    default:
      lua_pushstring(L, "nil");
      return 1;
  }
  lua_pushstring(L, buff);
  return 1;
}

// Pushes the wide form of an 8-bit text: one unit per byte.
void PushWideOf(lua_State *L, const char *s, size_t n) {
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  for (size_t i = 0; i < n; i++) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
    // would widen to the wrong unit.
    lua_WChar u = static_cast<unsigned char>(s[i]);
    luaL_addlwstring(&b, &u, 1);
  }
  luaL_pushresult(&b);
}

int luaB_towstring(lua_State *L) {
  char buff[128];
  switch (lua_type(L, 1)) {
    case LUA_TNIL:
      lua_pushstring(L, "nil");
      return 1;
    case LUA_TNUMBER:
      lua_towstring(L, 1);  // converts the slot in place
      lua_pushvalue(L, 1);
      return 1;
    case LUA_TWSTRING:
      lua_pushvalue(L, 1);
      return 1;
    case LUA_TSTRING: {
      size_t n;
      const char *s = lua_tostring(L, 1);
      n = lua_strlen(L, 1);
      PushWideOf(L, s, n);
      return 1;
    }
    case LUA_TTABLE:
      std::snprintf(buff, sizeof buff, "table: %p", lua_topointer(L, 1));
      break;
    case LUA_TFUNCTION:
      std::snprintf(buff, sizeof buff, "function: %p", lua_topointer(L, 1));
      break;
    case LUA_TUSERDATA:
      std::snprintf(buff, sizeof buff, "userdata: %p", lua_touserdata(L, 1));
      break;
    case LUA_TTHREAD:
      std::snprintf(buff, sizeof buff, "thread: %p", static_cast<void *>(lua_tothread(L, 1)));
      break;
    default:
      return luaL_argerror(L, 1, "value expected");
  }
  PushWideOf(L, buff, std::strlen(buff));
  return 1;
}

/*
** {======================================================
** `require' function
** =======================================================
*/

constexpr const char *kLoadedTable = "_LOADED";
// The same name serves for the Lua global and for the environment variable.
constexpr const char *kPathVar = "LUA_PATH";
constexpr char kPathSep = ';';
constexpr char kPathMark = '?';
// Tries the package name as given, then with ".lua" added.
constexpr const char *kPathDefault = "?;?.lua";

const char *getpath(lua_State *L) {
  lua_getglobal(L, kPathVar);  // the global first
  const char *path = lua_tostring(L, -1);
  lua_pop(L, 1);
  if (path) return path;
  path = std::getenv(kPathVar);  // then the environment
  if (path) return path;
  return kPathDefault;
}

// Pushes the next component of the path and returns where it ended, to be passed in again; at the
// end of the path it returns null and pushes nothing. With "?;?.lua" the first call pushes "?" and
// returns the ";", the second steps over it and pushes "?.lua", and the third stops.
const char *pushnextpath(lua_State *L, const char *path) {
  if (*path == '\0') return nullptr;
  if (*path == kPathSep) path++;
  const char *l = std::strchr(path, kPathSep);
  if (l == nullptr) l = path + std::strlen(path);
  lua_pushlstring(L, path, l - path);
  return l;
}

// Expects the component on top and the package name in slot 1. For "?.lua" and the name "foo" it
// pushes "", "foo" and ".lua" and joins these three into "foo.lua". The component stays on the
// stack below the result, which keeps the path pointer valid during the loop.
void pushcomposename(lua_State *L) {
  const char *path = lua_tostring(L, -1);
  const char *wild;
  int n = 1;
  while ((wild = std::strchr(path, kPathMark)) != nullptr) {
    // Room for this prefix and name, plus the last suffix pushed after the loop.
    luaL_checkstack(L, 3, "too many marks in a path component");
    lua_pushlstring(L, path, wild - path);  // prefix
    lua_pushvalue(L, 1);                    // the package name in place of the mark
    path = wild + 1;
    n += 2;
  }
  lua_pushstring(L, path);  // last suffix
  lua_concat(L, n);
}

// Fixed slots carry the work: 1 the package name, 2 the _LOADED table, 3 the earlier result for
// this name. The path search uses the slots above them.
int luaB_require(lua_State *L) {
  const char *path;
  int status = LUA_ERRFILE;  // not found yet
  luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_getglobal(L, kLoadedTable);
  if (!lua_istable(L, 2)) return luaL_error(L, "`%s' is not a table", kLoadedTable);
  path = getpath(L);
  lua_pushvalue(L, 1);
  lua_rawget(L, 2);
  if (lua_toboolean(L, -1)) return 1;  // already loaded: its result
  // Only a file that cannot be read moves the search on. A syntax error ends it at once, so a
  // broken package is reported and not passed over for a later candidate.
  while (status == LUA_ERRFILE) {
    // Drops the component, file name and message of the previous attempt, so a long path does not
    // pile up values.
    lua_settop(L, 3);
    if ((path = pushnextpath(L, path)) == nullptr) break;
    pushcomposename(L);
    status = luaL_loadfile(L, lua_tostring(L, -1));
  }
  switch (status) {
    case 0: {
      lua_getglobal(L, "_REQUIREDNAME");  // keep the previous name
      // Puts the previous name below the chunk, because lua_call needs the chunk on top. After the
      // call the single result is moved below the saved name in the same way, so that
      // lua_setglobal can pop the name.
      lua_insert(L, -2);
      lua_pushvalue(L, 1);
      lua_setglobal(L, "_REQUIREDNAME");
      lua_call(L, 0, 1);
      lua_insert(L, -2);
      lua_setglobal(L, "_REQUIREDNAME");  // restore it
      // A package that returns nothing is recorded as true, since storing nil would leave no trace
      // of the load. A result of false is stored as it is, and the test above then loads the
      // package again next time.
      if (lua_isnil(L, -1)) {
        lua_pushboolean(L, 1);
        lua_replace(L, -2);
      }
      lua_pushvalue(L, 1);
      lua_pushvalue(L, -2);
      lua_rawset(L, 2);  // mark it as loaded
      return 1;
    }
    case LUA_ERRFILE:
      return luaL_error(L, "could not load package `%s' from path `%s'", lua_tostring(L, 1),
                        getpath(L));
    default: {
      const char *msg = lua_tostring(L, -1);
      return luaL_error(L, "error loading package `%s' (%s)", lua_tostring(L, 1),
                        msg ? msg : "(error object is not a string)");
    }
  }
}

/* }====================================================== */

const luaL_reg base_funcs[] = {
    {"error", luaB_error},
    {"getmetatable", luaB_getmetatable},
    {"setmetatable", luaB_setmetatable},
    {"getfenv", luaB_getfenv},
    {"setfenv", luaB_setfenv},
    {"next", luaB_next},
    {"ipairs", luaB_ipairs},
    {"pairs", luaB_pairs},
    {"print", luaB_print},
    {"tonumber", luaB_tonumber},
    {"tostring", luaB_tostring},
    {"towstring", luaB_towstring},
    {"type", luaB_type},
    {"assert", luaB_assert},
    {"unpack", luaB_unpack},
    {"rawequal", luaB_rawequal},
    {"rawget", luaB_rawget},
    {"rawset", luaB_rawset},
    {"pcall", luaB_pcall},
    {"xpcall", luaB_xpcall},
    {"collectgarbage", luaB_collectgarbage},
    {"gcinfo", luaB_gcinfo},
    {"loadfile", luaB_loadfile},
    {"dofile", luaB_dofile},
    {"loadstring", luaB_loadstring},
    {"require", luaB_require},
    {nullptr, nullptr},
};

/*
** {======================================================
** Coroutine library
** =======================================================
*/

// Moves `narg' arguments to `co' and resumes it; returns the count of moved results,
// or -1 with the error message on top.
int auxresume(lua_State *L, lua_State *co, int narg) {
  // Stack space is checked on the receiving side before each move, because lua_xmove does not grow
  // the target stack.
  if (!lua_checkstack(co, narg)) luaL_error(L, "too many arguments to resume");
  lua_xmove(L, co, narg);
  int status = lua_resume(co, narg);
  if (status == 0) {
    // After a yield or a normal return, what lies on the coroutine's stack is the set of values to
    // hand over. Moving them all leaves that stack empty, which luaB_costatus relies on.
    int nres = lua_gettop(co);
    if (!lua_checkstack(L, nres)) luaL_error(L, "too many results to resume");
    lua_xmove(co, L, nres);
    return nres;
  }
  lua_xmove(co, L, 1);  // the error message
  return -1;
}

int luaB_coresume(lua_State *L) {
  lua_State *co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  int r = auxresume(L, co, lua_gettop(L) - 1);
  if (r < 0) {
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;  // false and the message
  }
  lua_pushboolean(L, 1);
  // With r = 2 the flag goes to index -3, just below both results, so it becomes the first value
  // returned.
  lua_insert(L, -(r + 1));
  return r + 1;  // true and the results
}

// The function behind `wrap': its coroutine sits in upvalue 1, so all stack values are arguments.
// Failures are raised again in the caller instead of being returned as a flag.
int auxwrap(lua_State *L) {
  lua_State *co = lua_tothread(L, lua_upvalueindex(1));
  int r = auxresume(L, co, lua_gettop(L));
  if (r < 0) {
    if (lua_isstring(L, -1) && lua_type(L, -1) != LUA_TWSTRING) {  // add the call's position
      luaL_where(L, 1);
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    lua_error(L);
  }
  return r;
}

// Leaves the new thread on top of the stack, which luaB_cowrap uses directly as an upvalue. C
// functions are refused as bodies.
int luaB_cocreate(lua_State *L) {
  lua_State *NL = lua_newthread(L);
  luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
  lua_pushvalue(L, 1);
  lua_xmove(L, NL, 1);  // the body goes to the new thread
  return 1;
}

int luaB_cowrap(lua_State *L) {
  luaB_cocreate(L);
  lua_pushcclosure(L, auxwrap, 1);
  return 1;
}

int luaB_yield(lua_State *L) { return lua_yield(L, lua_gettop(L)); }

int luaB_costatus(lua_State *L) {
  lua_State *co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  if (L == co) {
    lua_pushstring(L, "running");
  } else {
    lua_Debug ar;
    // No active call and an empty stack mean that the body has finished. A coroutine not yet
    // started has no active call either, but its body still lies on its stack, so it counts as
    // suspended.
    if (lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) == 0)
      lua_pushstring(L, "dead");
    else
      lua_pushstring(L, "suspended");
  }
  return 1;
}

const luaL_reg co_funcs[] = {
    {"create", luaB_cocreate}, {"wrap", luaB_cowrap},     {"resume", luaB_coresume},
    {"yield", luaB_yield},     {"status", luaB_costatus}, {nullptr, nullptr},
};

/* }====================================================== */

int luaB_newproxy(lua_State *L) {
  // Fixes the layout: the argument, or nil, in slot 1 and the new userdata in slot 2.
  lua_settop(L, 1);
  lua_newuserdata(L, 0);
  if (lua_toboolean(L, 1) == 0) return 1;  // no metatable asked for
  if (lua_isboolean(L, 1)) {
    lua_newtable(L);  // a new metatable, marked as valid
    // The copy serves as the key in the table of valid metatables, while the original stays on top
    // for lua_setmetatable below.
    lua_pushvalue(L, -1);
    lua_pushboolean(L, 1);
    lua_rawset(L, lua_upvalueindex(1));
  } else {
    // An existing proxy may lend its metatable to the new one, but only if that metatable was
    // created here. Other userdata with a metatable of their own fail the lookup and raise the
    // argument error.
    int validproxy = 0;  // weaktable[metatable(u)] == true
    if (lua_getmetatable(L, 1)) {
      lua_rawget(L, lua_upvalueindex(1));
      validproxy = lua_toboolean(L, -1);
      lua_pop(L, 1);
    }
    luaL_argcheck(L, validproxy, 1, "boolean or proxy expected");
    lua_getmetatable(L, 1);
  }
  lua_setmetatable(L, 2);
  return 1;
}

void base_open(lua_State *L) {
  // The global table stays on the stack throughout: with a null library name, luaL_openlib fills
  // the table on top, and the raw sets below address it at -3.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  luaL_openlib(L, nullptr, base_funcs, 0);
  lua_pushstring(L, "_G");
  lua_pushvalue(L, -2);
  lua_rawset(L, -3);
  lua_pushstring(L, "_VERSION");
  lua_pushstring(L, LUA_VERSION);
  lua_rawset(L, -3);
  // `newproxy' keeps its valid metatables in a weak table
  lua_pushstring(L, "newproxy");
  lua_newtable(L);
  // The table becomes its own metatable, so the __mode field set next applies to itself. Weak keys
  // let a metatable be collected once no proxy uses it.
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -2);
  lua_pushstring(L, "__mode");
  lua_pushstring(L, "k");
  lua_rawset(L, -3);
  lua_pushcclosure(L, luaB_newproxy, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Registry names of the per-type tables, by type tag.
const char *const kTypeTableNames[] = {nullptr,     "_boolean", "_lightuserdata", "_number",
                                       "_string",   "_table",   "_function",      "_userdata",
                                       "_thread",   "_wstring"};

}  // namespace

LUALIB_API int luaopen_base(lua_State *L) {
  base_open(L);
  luaL_openlib(L, LUA_COLIBNAME, co_funcs, 0);
  lua_newtable(L);
  lua_setglobal(L, kLoadedTable);
  // The names are indexed by type tag, so their order has to match the tags from LUA_TBOOLEAN to
  // LUA_TWSTRING; nil has no entry and is left out.
  for (int tag = LUA_TBOOLEAN; tag <= LUA_TWSTRING; tag++) {
    lua_pushstring(L, kTypeTableNames[tag]);
    lua_gettypemetatable(L, tag);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  return 0;
}
