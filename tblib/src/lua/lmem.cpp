// Memory management through the state's allocation hook, with block-size and out-of-memory errors.
#include "lmem.h"

#include <cstdlib>

#include "ldebug.h"
#include "ldo.h"
#include "lobject.h"
#include "lstate.h"

#define MINSIZEARRAY 4

void* luaM_growaux(lua_State* L, void* block, int* size, int size_elems, int limit, const char* errormsg) {
  int newsize;
  // With a limit of 200 the sizes run 4, 8, 16, 32, 64, 128 and then 200; a request to grow from
  // 196 or more raises errormsg.
  if (*size >= limit / 2) {  // cannot double it
    if (*size >= limit - MINSIZEARRAY) luaG_runerror(L, errormsg);
    newsize = limit;
  } else {
    newsize = (*size) * 2;
    if (newsize < MINSIZEARRAY) newsize = MINSIZEARRAY;
  }
  void* newblock = luaM_realloc(L, block, cast(lu_mem, *size) * cast(lu_mem, size_elems),
                                cast(lu_mem, newsize) * cast(lu_mem, size_elems));
  *size = newsize;
  // The caller must store this pointer, as the old block may be gone. *size changes only after
  // luaM_realloc has returned, so an error leaves it as it was.
  return newblock;
}

void* luaM_realloc(lua_State* L, void* block, lu_mem oldsize, lu_mem size) {
  global_State* g = G(L);
  lua_assert((oldsize == 0) == (block == NULL));
  if (size == 0) {
    if (block != NULL) {
      g->allocfn(g->allocud, block, oldsize, 0, 0, L->scratchflag);
      block = NULL;
    } else {
      return NULL;
    }
  } else if (size >= MAX_BLOCKSIZE) {
    luaG_runerror(L, "memory allocation error: block too big");
  } else {
#ifdef TB_TEST_BUILD
    // The counter passes from 0 to -1 as it fires, so exactly one allocation fails; frees do not
    // count.
    if (g->testfailafter >= 0 && g->testfailafter-- == 0) luaD_throw(L, LUA_ERRMEM);
#endif
    block = g->allocfn(g->allocud, block, oldsize, size, 0, L->scratchflag);
    if (block == NULL) luaD_throw(L, LUA_ERRMEM);
  }
  // The byte count is adjusted only once the hook has succeeded, so a thrown error leaves it
  // matching the old block.
  g->nblocks -= oldsize;
  g->nblocks += size;
  return block;
}

#ifdef TB_TEST_BUILD
void luaM_testfailafter(lua_State* L, long n) { G(L)->testfailafter = n; }
#endif
