// The script language's standard libraries: base (with coroutine), string (with pack) and table.
#pragma once

#include <lua/lua.h>

#ifndef LUALIB_API
#define LUALIB_API LUA_API
#endif

#define LUA_COLIBNAME "coroutine"
LUALIB_API int luaopen_base(lua_State *L);

#define LUA_STRLIBNAME "string"
LUALIB_API int luaopen_string(lua_State *L);
// Adds `pack' and `unpack' to the string table (called by luaopen_string).
LUALIB_API int luaopen_pack(lua_State *L);

#define LUA_TABLIBNAME "table"
LUALIB_API int luaopen_table(lua_State *L);

// Opens base, string and table, in that order, leaving the stack as it was.
LUALIB_API void luaL_openlibs(lua_State *L);

struct luaL_Buffer;
// The body of string.format: initialises `b' and fills it from the format at `fmtIndex'
// and the arguments after it.
LUALIB_API void FormatToBuffer(luaL_Buffer *b, lua_State *L, int fmtIndex);
