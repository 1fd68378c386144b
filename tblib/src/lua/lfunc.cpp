// Prototypes, Lua and C closures, and upvalues (open while their variable lives on a stack).
#include "lfunc.h"

#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"

// The upvalue slots are left unset, yet traverseclosure reads all nupvalues of them, so the caller
// must fill them before a collection can run.
Closure* luaF_newCclosure(lua_State* L, int nelems) {
  Closure* c = cast(Closure*, luaM_malloc(L, sizeCclosure(nelems)));
  c->c.isC = 1;
  c->c.nupvalues = cast(lu_byte, nelems);
  c->c.gclist = NULL;
  luaC_link(L, valtogco(c), LUA_TFUNCTION);
  return c;
}

// The prototype and upvalue pointers start as NULL, which traverseclosure skips, so a collection
// may meet the closure before it is filled in.
Closure* luaF_newLclosure(lua_State* L, int nelems, TObject* e) {
  Closure* c = cast(Closure*, luaM_malloc(L, sizeLclosure(nelems)));
  c->l.isC = 0;
  c->l.gclist = NULL;
  c->l.p = NULL;
  setobj(&c->l.g, e);
  c->l.nupvalues = cast(lu_byte, nelems);
  for (int i = 0; i < nelems; i++) c->l.upvals[i] = NULL;
  luaC_link(L, valtogco(c), LUA_TFUNCTION);
  return c;
}

// The open list is sorted from the highest stack slot down, so the search can stop early. With
// slots 9, 5 and 2 open, level 5 returns the existing record, shared between closures, and level 7
// inserts a new one between 9 and 5.
UpVal* luaF_findupval(lua_State* L, StkId level) {
  UpVal** pp = &L->openupval;
  UpVal* p;
  while ((p = *pp) != NULL && p->v >= level) {
    if (p->v == level) return p;
    pp = &p->nextopen;
  }
  UpVal* v = luaM_new(L, UpVal);
  v->v = level;
  setnilvalue(&v->value);
  v->nextopen = *pp;
  luaC_link(L, valtogco(v), LUA_TUPVAL);
  *pp = v;
  return v;
}

// Closing copies the value into the record and points v at that copy, so closures sharing it still
// see one variable. With slots 9, 5 and 2 open, level 5 closes 9 and 5 and stops at 2.
void luaF_close(lua_State* L, StkId level) {
  UpVal* p;
  while ((p = L->openupval) != NULL && p->v >= level) {
    setobj(&p->value, p->v);
    p->v = &p->value;
    L->openupval = p->nextopen;
    p->nextopen = NULL;
  }
}

// Null arrays with zero counts let the collector traverse or free a prototype that is still being
// built.
Proto* luaF_newproto(lua_State* L) {
  Proto* f = luaM_new(L, Proto);
  f->k = NULL;
  f->sizek = 0;
  f->p = NULL;
  f->sizep = 0;
  f->code = NULL;
  f->sizecode = 0;
  f->sizelineinfo = 0;
  f->sizeupvalues = 0;
  f->nups = 0;
  f->upvalues = NULL;
  f->numparams = 0;
  f->is_vararg = 0;
  f->maxstacksize = 0;
  f->lineinfo = NULL;
  f->sizelocvars = 0;
  f->locvars = NULL;
  f->lineDefined = 0;
  f->source = NULL;
  f->gclist = NULL;
  luaC_link(L, valtogco(f), LUA_TPROTO);
  return f;
}

// Only the arrays are released; the strings and nested prototypes they point to are collectable
// objects with their own lifetime.
void luaF_freeproto(lua_State* L, Proto* f) {
  luaM_freearray(L, f->code, f->sizecode, Instruction);
  luaM_freearray(L, f->p, f->sizep, Proto*);
  luaM_freearray(L, f->k, f->sizek, TObject);
  luaM_freearray(L, f->lineinfo, f->sizelineinfo, int);
  luaM_freearray(L, f->locvars, f->sizelocvars, LocVar);
  luaM_freearray(L, f->upvalues, f->sizeupvalues, TString*);
  luaM_freelem(L, f);
}

void luaF_freeclosure(lua_State* L, Closure* c) {
  // The size must equal the one used at allocation, so nupvalues may not change during the
  // closure's life.
  int size = (c->c.isC) ? sizeCclosure(c->c.nupvalues) : sizeLclosure(c->l.nupvalues);
  luaM_free(L, c, size);
}

// A local is active for startpc <= pc < endpc, and the early stop relies on locvars being ordered
// by startpc. With a in [0,10), b in [2,5) and c in [6,10), number 2 at pc 7 counts a, passes over
// b and returns c.
const char* luaF_getlocalname(const Proto* f, int local_number, int pc) {
  for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
    if (pc < f->locvars[i].endpc) {  // the variable is active
      local_number--;
      if (local_number == 0) return f->locvars[i].varname ? getstr(f->locvars[i].varname) : "?";
    }
  }
  return NULL;
}
