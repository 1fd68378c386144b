// Tables: array part plus chained hash part, with the published sizing and rehash rules.
#ifndef TB_LTABLE_H
#define TB_LTABLE_H

#include "lobject.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key)
#define gval(n) (&(n)->i_val)

// Lookups return &luaO_nilobject for absent keys; set functions return the slot to write (creating it).
const TObject* luaH_getnum(Table* t, int key);
TObject* luaH_setnum(lua_State* L, Table* t, int key);
const TObject* luaH_getstr(Table* t, TString* key);
const TObject* luaH_get(Table* t, const TObject* key);
TObject* luaH_set(lua_State* L, Table* t, const TObject* key);
// New table: array size `narray`, hash part 2^lnhash nodes (0: none).
Table* luaH_new(lua_State* L, int narray, int lnhash);
void luaH_free(lua_State* L, Table* t);
// Traversal: key at *key replaced by the next key, value pushed after it; 0 at the end.
int luaH_next(lua_State* L, Table* t, StkId key);
Node* luaH_mainposition(const Table* t, const TObject* key);

#endif
