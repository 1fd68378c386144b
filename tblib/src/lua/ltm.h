// Metamethods: event names, the absent-handler cache and per-type handler lookup.
#ifndef TB_LTM_H
#define TB_LTM_H

#include "lobject.h"

// Events; the first five are cached as absent in Table::flags ("ORDER TM").
enum TMS {
  TM_INDEX,    // __index
  TM_NEWINDEX, // __newindex
  TM_GC,       // __gc (userdata only)
  TM_MODE,     // __mode (weak tables)
  TM_EQ,       // __eq; last event with fast access
  TM_ADD,      // __add
  TM_SUB,      // __sub
  TM_MUL,      // __mul
  TM_DIV,      // __div
  TM_POW,      // __pow
  TM_UNM,      // __unm
  TM_LT,       // __lt
  TM_LE,       // __le
  TM_CONCAT,   // __concat
  TM_CALL,     // __call
  TM_N         // number of events
};

// Handler of event e in metatable et, NULL when absent (and remembered as absent).
#define gfasttm(g, et, e) (((et)->flags & (1u << (e))) ? NULL : luaT_gettm(et, e, (g)->tmname[e]))
#define fasttm(l, et, e) gfasttm(G(l), et, e)

// Invalidates the absent-handler cache after a write to a table.
#define invalidateTMcache(t) ((t)->flags = 0)

const TObject* luaT_gettm(Table* events, TMS event, TString* ename);
// Per-type handler: the raw event field of a table's or userdata's metatable; for other values the
// per-type metatable slot itself, whatever the event.
const TObject* luaT_gettmbyobj(lua_State* L, const TObject* o, TMS event);
// Metatable of a value: own metatable for tables and userdata, else the per-type slot (NULL when not a table).
Table* luaT_getmt(lua_State* L, const TObject* o);
void luaT_init(lua_State* L);

extern const char* const luaT_typenames[];

#endif
