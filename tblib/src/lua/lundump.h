// Precompiled chunks: loading (with code verification) and dumping of function prototypes.
#pragma once

#include "lobject.h"
#include "lzio.h"

// First bytes of every precompiled chunk.
inline constexpr char LUAC_SIGNATURE[] = "\033Lua";
// Version byte of the chunk header (5.0).
inline constexpr int LUAC_VERSION = 0x50;
// Oldest version byte accepted.
inline constexpr int LUAC_VERSION0 = 0x50;
// Number stored in the header to check the number format.
inline constexpr lua_Number TEST_NUMBER = 3.14159265358979323846E7;

// Loads a precompiled chunk from z; raises a run-time error for malformed input.
Proto* luaU_undump(lua_State* L, ZIO* z, Mbuffer* buff);
// Writes function f as a precompiled chunk through w; writer results are not used.
void luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data);
// Byte order written into chunk headers: 1 for little-endian.
int luaU_endianness();
