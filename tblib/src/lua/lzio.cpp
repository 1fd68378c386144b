// Buffered chunk reader and the growable scratch buffer.
#include "lzio.h"

#include <cstring>

#include "llimits.h"
#include "lmem.h"
#include "lstate.h"

// Feeds a chunk to its consumers as bytes pulled block by block from a reader callback, and
// manages a growable scratch buffer. Here luaZ_fill alone calls the reader, so luaZ_lookahead and
// luaZ_read cross block borders and replay pushed-back bytes without special handling. luaZ_init
// must come first, as it also clears any pushback left in the Zio.
void luaZ_init(ZIO* z, lua_Chunkreader reader, void* data, const char* name) {
  *z = Zio{};
  z->reader = reader;
  z->data = data;
  z->name = name;
}

int luaZ_fill(ZIO* z) {
  if (z->resuming) {  // pushed-back bytes are used up: continue the interrupted block
    z->resuming = false;
    z->p = z->resumeP;
    z->n = z->resumeN;
    // An interrupted block with no bytes left falls through to the reader.
    if (z->n > 0) {
      z->n--;
      return static_cast<unsigned char>(*z->p++);
    }
  }
  size_t size = 0;
  const char* block = z->reader ? z->reader(nullptr, z->data, &size) : nullptr;
  if (block == nullptr || size == 0) {
    z->n = 0;
    return EOZ;
  }
  z->p = block;
  z->n = size - 1;
  return static_cast<unsigned char>(*z->p++);
}

int luaZ_lookahead(ZIO* z) {
  if (z->n == 0) {
    int c = luaZ_fill(z);
    if (c == EOZ) return EOZ;
    // luaZ_fill consumed the byte it returned, so step back to leave it unread.
    z->n++;
    z->p--;
  }
  return static_cast<unsigned char>(*z->p);
}

void luaZ_unread(ZIO* z, const unsigned char* bytes, int count) {
  if (count <= 0 || count > 2) return;
  if (z->resuming) {  // replaying carried bytes already: step back inside the carry area
    size_t left = z->n;
    unsigned char rest[2];
    std::memcpy(rest, z->p, left);
    std::memcpy(z->carry, bytes, count);
    // Bytes not yet replayed move behind the new ones: with 1 left and count 1, the carry holds
    // new then old, and n becomes 2.
    std::memcpy(z->carry + count, rest, left < 2u - count ? left : 2u - count);
    z->p = z->carry;
    z->n = count + left < 2 ? count + left : 2;
    return;
  }
  z->resumeP = z->p;
  z->resumeN = z->n;
  z->resuming = true;
  std::memcpy(z->carry, bytes, count);
  z->p = z->carry;
  z->n = count;
}

size_t luaZ_read(ZIO* z, void* b, size_t n) {
  char* out = static_cast<char*>(b);
  while (n > 0) {
    if (luaZ_lookahead(z) == EOZ) return n;  // bytes missing
    // With 10 bytes wanted and 4 in the block, this copies 4, and the next pass looks ahead into a
    // new block for the other 6.
    size_t m = (n <= z->n) ? n : z->n;
    std::memcpy(out, z->p, m);
    z->n -= m;
    z->p += m;
    out += m;
    n -= m;
  }
  return 0;
}

void luaZ_resizebuffer(lua_State* L, Mbuffer* buff, size_t size) {
  buff->buffer = static_cast<char*>(luaM_realloc(L, buff->buffer, buff->size, size));
  buff->size = size;
}

// The buffer may move when it grows, so callers must use the returned pointer and drop older ones.
char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n) {
  if (n > buff->size) {
    if (n < LUA_MINBUFFER) n = LUA_MINBUFFER;
    int saved = L->scratchflag;
    L->scratchflag = 1;
    // Restore the flag even when the allocation raises a memory error.
    struct Restore {
      lua_State* L;
      int v;
      ~Restore() { L->scratchflag = v; }
    } restore{L, saved};
    luaZ_resizebuffer(L, buff, n);
  }
  return buff->buffer;
}
