// Virtual machine: the interpreter loop and the value operations it shares with the C API.
#ifndef TB_LVM_H
#define TB_LVM_H

#include "ldo.h"
#include "lobject.h"
#include "ltm.h"

#define tostring(L, o) ((ttype(o) == LUA_TSTRING) || (luaV_tostring(L, o)))
#define tonumber(o, n) (ttype(o) == LUA_TNUMBER || (((o) = luaV_tonumber(o, n)) != NULL))
#define equalobj(L, o1, o2) (ttype(o1) == ttype(o2) && luaV_equalval(L, o1, o2))

int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r);
int luaV_equalval(lua_State* L, const TObject* t1, const TObject* t2);
// Numeric coercion of numbers, numeral strings and wide numerals; the result goes to *n.
const TObject* luaV_tonumber(const TObject* obj, TObject* n);
// Converts a number in place to an 8-bit string; 0 when obj is not a number.
int luaV_tostring(lua_State* L, StkId obj);
// Converts a number in place to a wide string; 0 when obj is not a number.
int luaV_towstring(lua_State* L, StkId obj);
// t[key] into *val (val may be any stack slot; t and key may be anywhere).
void luaV_gettable(lua_State* L, const TObject* t, TObject* key, StkId val);
void luaV_settable(lua_State* L, const TObject* t, TObject* key, StkId val);
// Runs the Lua function of L->ci until it returns to a frame entered from C; returns its first result.
// Returns NULL when the thread yields.
StkId luaV_execute(lua_State* L);
// Concatenates the `total` values ending at base + last, leaving the result at base + last - total + 1.
void luaV_concat(lua_State* L, int total, int last);

#endif
