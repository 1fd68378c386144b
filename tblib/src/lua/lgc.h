// Stop-the-world mark-and-sweep collector with weak tables and userdata finalisers.
#ifndef TB_LGC_H
#define TB_LGC_H

#include "lobject.h"

// Collection runs only at these points (never inside an allocation), so code that builds objects
// (the parser, undump) needs no anchoring as long as it does not call luaC_checkGC.
#define luaC_checkGC(L) { if (G(L)->nblocks >= G(L)->GCthreshold) luaC_collectgarbage(L); }

void luaC_separateudata(lua_State* L);
void luaC_callGCTM(lua_State* L);
void luaC_sweep(lua_State* L, int all);
void luaC_collectgarbage(lua_State* L);
void luaC_link(lua_State* L, GCObject* o, lu_byte tt);

#ifdef TB_TEST_BUILD
// Test hook: with `on' set, every collection point runs a full collection.
void luaC_teststress(lua_State* L, int on);
#endif

#endif
