// String table: one hash of interned strings of both kinds (8-bit and wide), and userdata creation.
#include "lstring.h"

#include "ldebug.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"

// Interns strings, so that equal text of one kind exists once per state family, and creates full
// userdata. The two string constructors hash the text, search its chain in the shared table and
// fall back on newlstr, which copies the text, links it in and has luaS_resize double a crowded
// table. Chains run through the objects' own next fields. At teardown every string must be gone
// before the array is freed.
void luaS_freeall(lua_State* L) {
  lua_assert(G(L)->strt.nuse == 0);
  luaM_freearray(L, G(L)->strt.hash, G(L)->strt.size, TString*);
}

// The new array is allocated first, so an error raised there leaves the old table whole. Strings
// are relinked by their stored hash, without reading their text.
void luaS_resize(lua_State* L, int newsize) {
  GCObject** newhash = luaM_newvector(L, newsize, GCObject*);
  stringtable* tb = &G(L)->strt;
  for (int i = 0; i < newsize; i++) newhash[i] = NULL;
  for (int i = 0; i < tb->size; i++) {
    GCObject* p = tb->hash[i];
    while (p) {
      GCObject* next = p->gch.next;
      lu_hash h = gcotots(p)->tsv.hash;
      int h1 = lmod(h, newsize);
      p->gch.next = newhash[h1];
      newhash[h1] = p;
      p = next;
    }
  }
  luaM_freearray(L, tb->hash, tb->size, TString*);
  tb->size = newsize;
  tb->hash = newhash;
}

static TString* newlstr(lua_State* L, const void* str, size_t l, lu_hash h, int tag) {
  size_t unit = (tag == LUA_TWSTRING) ? sizeof(lua_WChar) : 1;
  // Dividing by unit keeps the size computed below from wrapping.
  if (l + 1 > (MAX_SIZET - sizeof(TString)) / unit) luaG_runerror_sizeoverflow(L);
  lu_mem total = sizeof(TString) + (l + 1) * unit;
  TString* ts = cast(TString*, luaM_malloc(L, total));
  ts->tsv.len = l;
  ts->tsv.hash = h;
  ts->tsv.marked = 0;
  ts->tsv.tt = cast(lu_byte, tag);
  ts->tsv.reserved = 0;
  char* data = cast(char*, ts + 1);
  memcpy(data, str, l * unit);
  memset(data + l * unit, 0, unit);
  stringtable* tb = &G(L)->strt;
  h = lmod(h, tb->size);
  ts->tsv.next = tb->hash[h];
  tb->hash[h] = valtogco(ts);
  tb->nuse++;
  // With size 32, the 33rd string doubles the table to 64.
  if (tb->nuse > cast(ls_mem, tb->size) && tb->size <= MAX_INT / 2) luaS_resize(L, tb->size * 2);
  return ts;
}

TString* luaS_newlstr(lua_State* L, const char* str, size_t l) {
  lu_hash h = cast(lu_hash, l);
  // Long strings are sampled: below 32 characters step is 1, at 100 it is 4, so 25 characters
  // enter the hash.
  size_t step = (l >> 5) + 1;
  for (size_t l1 = l; l1 >= step; l1 -= step)
    h = h ^ ((h << 5) + (h >> 2) + cast(unsigned char, str[l1 - 1]));
  for (GCObject* o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != NULL; o = o->gch.next) {
    TString* ts = gcotots(o);
    if (ts->tsv.tt == LUA_TSTRING && ts->tsv.len == l && memcmp(str, getstr(ts), l) == 0) return ts;
  }
  return newlstr(L, str, l, h, LUA_TSTRING);
}

TString* luaS_newlwstr(lua_State* L, const lua_WChar* str, size_t l) {
  lu_hash h = cast(lu_hash, l);
  size_t step = (l >> 5) + 1;
  for (size_t l1 = l; l1 >= step; l1 -= step) h = h ^ ((h << 5) + (h >> 2) + str[l1 - 1]);
  for (GCObject* o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != NULL; o = o->gch.next) {
    TString* ts = gcotots(o);
    // Both kinds share the chains, so the tag must match too; l counts units, memcmp bytes.
    if (ts->tsv.tt == LUA_TWSTRING && ts->tsv.len == l && memcmp(str, getwstr(ts), l * sizeof(lua_WChar)) == 0)
      return ts;
  }
  return newlstr(L, str, l, h, LUA_TWSTRING);
}

Udata* luaS_newudata(lua_State* L, size_t s) {
  if (s > MAX_SIZET - sizeof(Udata)) luaG_runerror_sizeoverflow(L);
  Udata* u = cast(Udata*, luaM_malloc(L, sizeudata(s)));
  u->uv.marked = 0;
  u->uv.tt = LUA_TUSERDATA;
  u->uv.len = s;
  const TObject* mt = &G(L)->typemt[LUA_TUSERDATA];
  // A new userdata starts with its type's metatable, or the default one if none is set.
  u->uv.metatable = ttistable(mt) ? hvalue(mt) : hvalue(defaultmeta(L));
  u->uv.next = G(L)->rootudata;
  G(L)->rootudata = valtogco(u);
  return u;
}
