// Debug interface: error raising with position and variable names, stack levels and function info.
#ifndef TB_LDEBUG_H
#define TB_LDEBUG_H

#include "lstate.h"

#define pcRel(pc, p) (cast(int, (pc) - (p)->code) - 1)
#define getfuncline(f, pc) (((f)->lineinfo) ? (f)->lineinfo[pc] : 0)
#define resethookcount(L) (L->hookcount = L->basehookcount)

[[noreturn]] void luaG_typeerror(lua_State* L, const TObject* o, const char* opname);
[[noreturn]] void luaG_concaterror(lua_State* L, StkId p1, StkId p2);
[[noreturn]] void luaG_aritherror(lua_State* L, const TObject* p1, const TObject* p2);
[[noreturn]] void luaG_ordererror(lua_State* L, const TObject* p1, const TObject* p2);
[[noreturn]] void luaG_runerror(lua_State* L, const char* fmt, ...);
[[noreturn]] void luaG_errormsg(lua_State* L);
// "memory allocation error: block too big" for sizes whose byte count overflows.
[[noreturn]] void luaG_runerror_sizeoverflow(lua_State* L);
// Code verifier used by undump; provided by the frontend (lverify.cpp).
int luaG_checkcode(const Proto* pt);
void luaG_inithooks(lua_State* L);

#endif
