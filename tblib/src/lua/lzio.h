// Buffered chunk reader (8-bit or UTF-16LE units) and the growable scratch buffer.
#pragma once

#include <cstddef>

#include "lua/lua.h"

inline constexpr int EOZ = -1;  // end of stream, out of band of every byte and unit

struct Zio {
  size_t n = 0;                      // bytes still unread in the current block
  const char* p = nullptr;           // next byte of the current block
  lua_Chunkreader reader = nullptr;  // supplies the next block
  void* data = nullptr;              // reader's argument
  const char* name = nullptr;        // chunk name, for messages
  int wide = 0;                      // 1: characters are UTF-16LE units
  // Bytes pushed back by luaZ_unread (at most two, used for the byte-order mark check);
  // the interrupted block resumes after them.
  char carry[2] = {0, 0};
  const char* resumeP = nullptr;
  size_t resumeN = 0;
  bool resuming = false;
};
using ZIO = Zio;

// Growable byte area: the lexer's token buffer and the global concatenation buffer.
struct Mbuffer {
  char* buffer = nullptr;
  size_t size = 0;
};

#define luaZ_initbuffer(L, buff) ((buff)->buffer = nullptr, (buff)->size = 0)
#define luaZ_sizebuffer(buff) ((buff)->size)
#define luaZ_buffer(buff) ((buff)->buffer)

void luaZ_init(ZIO* z, lua_Chunkreader reader, void* data, const char* name);
// Refills from the reader and returns the next byte, or EOZ.
int luaZ_fill(ZIO* z);
// Next byte without consuming it, or EOZ.
int luaZ_lookahead(ZIO* z);
// Reads n bytes into b; returns how many could not be read (0 on success).
size_t luaZ_read(ZIO* z, void* b, size_t n);
// Pushes back up to two bytes that were just read; they are returned again first.
void luaZ_unread(ZIO* z, const unsigned char* bytes, int count);

inline int zgetbyte(ZIO* z) {
  if (z->n > 0) {
    z->n--;
    return static_cast<unsigned char>(*z->p++);
  }
  return luaZ_fill(z);
}

// Next source character: a byte, or in wide mode a unit read low byte first.
inline int zgetc(ZIO* z) {
  int lo = zgetbyte(z);
  if (!z->wide || lo == EOZ) return lo;
  int hi = zgetbyte(z);
  if (hi == EOZ) return EOZ;
  return lo | (hi << 8);
}

inline const char* zname(ZIO* z) { return z->name; }

// Makes room for at least n bytes (contents kept); marks the state while it reallocates.
char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n);
void luaZ_resizebuffer(lua_State* L, Mbuffer* buff, size_t size);
inline void luaZ_freebuffer(lua_State* L, Mbuffer* buff) { luaZ_resizebuffer(L, buff, 0); }
