// Stack and call machinery: calls, protected calls, error raising, coroutines and chunk loading.
#ifndef TB_LDO_H
#define TB_LDO_H

#include "lobject.h"
#include "lstate.h"

#include "lzio.h"

// Makes sure n free slots exist above top (may move the stack).
#define luaD_checkstack(L, n) \
  if ((char*)L->stack_last - (char*)L->top <= (n) * (int)sizeof(TObject)) luaD_growstack(L, n)

#define incr_top(L) { luaD_checkstack(L, 1); L->top++; }

#define savestack(L, p) ((char*)(p) - (char*)L->stack)
#define restorestack(L, n) ((TObject*)((char*)L->stack + (n)))
#define saveci(L, p) ((char*)(p) - (char*)L->base_ci)
#define restoreci(L, n) ((CallInfo*)((char*)L->base_ci + (n)))

// Type of protected functions, run by luaD_rawrunprotected.
typedef void (*Pfunc)(lua_State* L, void* ud);

// Parses (text) or undumps (bin != 0) a chunk and pushes the closure; returns a status code.
int luaD_protectedparser(lua_State* L, Zio* z, int bin);
void luaD_callhook(lua_State* L, int event, int line);
// Prepares a call of the function at `func`: runs C functions and returns their first result;
// for Lua functions pushes the record and returns NULL. A yielding C function returns L->top + 1.
StkId luaD_precall(lua_State* L, StkId func);
void luaD_call(lua_State* L, StkId func, int nResults);
int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t oldtop, ptrdiff_t ef);
void luaD_poscall(lua_State* L, int wanted, StkId firstResult);
void luaD_reallocCI(lua_State* L, int newsize);
void luaD_reallocstack(lua_State* L, int newsize);
void luaD_growstack(lua_State* L, int n);

// Raises an error with the message (or object) on the stack top; never returns.
[[noreturn]] void luaD_throw(lua_State* L, int errcode);
int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud);

#endif
