// Tables: an array part for keys 1..n and a chained scatter hash part (Brent's variation),
// with the published sizing: on overflow the array part takes the largest 2^k keeping it over half full.
#include "ltable.h"

#include <cmath>

#include "ldebug.h"
#include "ldo.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"

#define hashpow2(t, n) (gnode(t, lmod((n), sizenode(t))))
#define hashstr(t, str) hashpow2(t, (str)->tsv.hash)
#define hashboolean(t, p) hashpow2(t, p)
#define hashmod(t, n) (gnode(t, ((n) % ((sizenode(t) - 1) | 1))))
#define hashpointer(t, p) hashmod(t, cast(lu_hash, cast(size_t, p)))

static Node* hashnum(const Table* t, lua_Number n) {
  unsigned int a[sizeof(lua_Number) / sizeof(unsigned int)];
  n += 1;  // normalise -0 to 0
  memcpy(a, &n, sizeof(a));
  for (size_t i = 1; i < sizeof(a) / sizeof(a[0]); i++) a[0] += a[i];
  return hashmod(t, cast(lu_hash, a[0]));
}

Node* luaH_mainposition(const Table* t, const TObject* key) {
  switch (ttype(key)) {
    case LUA_TNUMBER: return hashnum(t, nvalue(key));
    case LUA_TSTRING:
    case LUA_TWSTRING: return hashstr(t, tsvalue(key));
    case LUA_TBOOLEAN: return hashboolean(t, bvalue(key));
    case LUA_TLIGHTUSERDATA: return hashpointer(t, pvalue(key));
    default: return hashpointer(t, gcvalue(key));
  }
}

// Array index of a key: k when it is an integral number in 1..MAXASIZE, else -1.
static int arrayindex(const TObject* key) {
  if (ttisnumber(key)) {
    lua_Number n = nvalue(key);
    if (n >= 1 && n <= MAXASIZE) {
      int k = cast(int, n);
      if (cast(lua_Number, k) == n) return k;
    }
  }
  return -1;
}

// Position of a key for traversal: -1 for nil, array slots first, then nodes.
static int findindex(lua_State* L, Table* t, StkId key) {
  if (ttisnil(key)) return -1;
  int i = arrayindex(key);
  if (0 < i && i <= t->sizearray) return i - 1;
  Node* n = luaH_mainposition(t, key);
  do {
    if (luaO_rawequalObj(gkey(n), key) ||
        (ttype(gkey(n)) == LUA_TNONE && iscollectable(key) && gkey(n)->value.gc == gcvalue(key))) {
      return cast(int, n - t->node) + t->sizearray;
    }
    n = n->next;
  } while (n);
  luaG_runerror(L, "invalid key to `next'");
}

int luaH_next(lua_State* L, Table* t, StkId key) {
  int i = findindex(L, t, key);
  for (i++; i < t->sizearray; i++) {
    if (!ttisnil(&t->array[i])) {
      setnvalue(key, cast(lua_Number, i + 1));
      setobj2s(key + 1, &t->array[i]);
      return 1;
    }
  }
  for (i -= t->sizearray; i < sizenode(t); i++) {
    if (!ttisnil(gval(gnode(t, i)))) {
      setobj2s(key, gkey(gnode(t, i)));
      setobj2s(key + 1, gval(gnode(t, i)));
      return 1;
    }
  }
  return 0;
}

// Chooses the array size: the largest power of two n such that more than half of 1..n is in use.
static void computesizes(int nums[], int ntotal, int* narray, int* nhash) {
  int a = nums[0];  // keys smaller than 2^i
  int na = a;       // keys going to the array part
  int n = (na == 0) ? -1 : 0;
  for (int i = 1; a < *narray && *narray >= twoto(i - 1); i++) {
    if (nums[i] > 0) {
      a += nums[i];
      if (a >= twoto(i - 1)) {
        n = i;
        na = a;
      }
    }
  }
  *nhash = ntotal - na;
  *narray = (n == -1) ? 0 : twoto(n);
}

static void numuse(const Table* t, const TObject* extra, int* narray, int* nhash) {
  int nums[MAXBITS + 1];
  int i = 0, lg;
  int totaluse = 0;
  for (lg = 0; lg <= MAXBITS; lg++) {  // slices (2^(lg-1), 2^lg] of the array part
    int ttlg = twoto(lg);
    if (ttlg > t->sizearray) {
      ttlg = t->sizearray;
      if (i >= ttlg) break;
    }
    nums[lg] = 0;
    for (; i < ttlg; i++) {
      if (!ttisnil(&t->array[i])) {
        nums[lg]++;
        totaluse++;
      }
    }
  }
  for (; lg <= MAXBITS; lg++) nums[lg] = 0;
  *narray = totaluse;
  auto countkey = [&](const TObject* key) {
    int k = arrayindex(key);
    if (k >= 0) {
      nums[luaO_log2(k - 1) + 1]++;
      (*narray)++;
    }
    totaluse++;
  };
  i = sizenode(t);
  while (i--) {
    Node* n = &t->node[i];
    if (!ttisnil(gval(n))) countkey(gkey(n));
  }
  if (extra) countkey(extra);
  computesizes(nums, totaluse, narray, nhash);
}

static void setarrayvector(lua_State* L, Table* t, int size) {
  luaM_reallocvector(L, t->array, t->sizearray, size, TObject);
  for (int i = t->sizearray; i < size; i++) setnilvalue(&t->array[i]);
  t->sizearray = size;
}

static void setnodevector(lua_State* L, Table* t, int lsize) {
  if (lsize > MAXBITS) luaG_runerror(L, "table overflow");
  int size = twoto(lsize);
  if (lsize == 0) {
    t->node = G(L)->dummynode;
  } else {
    t->node = luaM_newvector(L, size, Node);
    for (int i = 0; i < size; i++) {
      t->node[i].next = NULL;
      setnilvalue(gkey(gnode(t, i)));
      setnilvalue(gval(gnode(t, i)));
    }
  }
  t->lsizenode = cast(lu_byte, lsize);
  t->firstfree = gnode(t, size - 1);
}

static void resize(lua_State* L, Table* t, int nasize, int nhsize) {
  int oldasize = t->sizearray;
  int oldhsize = t->lsizenode;
  Node* nold = t->node;
  bool olddummy = (nold == G(L)->dummynode);
  if (nasize > oldasize) setarrayvector(L, t, nasize);
  // A failure here leaves the old node array in place (the table keeps its contents).
  setnodevector(L, t, nhsize);
  if (nasize < oldasize) {
    t->sizearray = nasize;
    for (int i = nasize; i < oldasize; i++) {
      if (!ttisnil(&t->array[i])) setobjt2t(luaH_setnum(L, t, i + 1), &t->array[i]);
    }
    luaM_reallocvector(L, t->array, oldasize, nasize, TObject);
  }
  if (!olddummy) {
    for (int i = twoto(oldhsize) - 1; i >= 0; i--) {
      Node* old = nold + i;
      if (!ttisnil(gval(old))) setobjt2t(luaH_set(L, t, gkey(old)), gval(old));
    }
    luaM_freearray(L, nold, twoto(oldhsize), Node);
  }
}

static void rehash(lua_State* L, Table* t, const TObject* extra) {
  int nasize, nhsize;
  numuse(t, extra, &nasize, &nhsize);
  resize(L, t, nasize, luaO_log2(nhsize) + 1);
}

Table* luaH_new(lua_State* L, int narray, int lnhash) {
  // Constructor size hints can ask for more than the array part may hold.
  if (narray > MAXASIZE) luaG_runerror(L, "table overflow");
  Table* t = luaM_new(L, Table);
  t->flags = cast(lu_byte, ~0);
  const TObject* mt = &G(L)->typemt[LUA_TTABLE];
  t->metatable = ttistable(mt) ? hvalue(mt) : (ttistable(defaultmeta(L)) ? hvalue(defaultmeta(L)) : t);
  t->array = NULL;
  t->sizearray = 0;
  t->lsizenode = 0;
  t->node = G(L)->dummynode;
  t->firstfree = G(L)->dummynode;
  t->gclist = NULL;
  luaC_link(L, valtogco(t), LUA_TTABLE);
  setarrayvector(L, t, narray);
  setnodevector(L, t, lnhash);
  return t;
}

void luaH_free(lua_State* L, Table* t) {
  if (t->node != G(L)->dummynode) luaM_freearray(L, t->node, sizenode(t), Node);
  luaM_freearray(L, t->array, t->sizearray, TObject);
  luaM_freelem(L, t);
}

// Inserts a key that is not present; its value slot is returned nil.
static TObject* newkey(lua_State* L, Table* t, const TObject* key) {
  if (t->node == G(L)->dummynode) {
    rehash(L, t, key);
    return luaH_set(L, t, key);
  }
  Node* mp = luaH_mainposition(t, key);
  if (!ttisnil(gval(mp))) {  // main position taken
    Node* othern = luaH_mainposition(t, gkey(mp));
    Node* n = t->firstfree;
    if (othern != mp) {  // colliding node is out of its main position: move it to the free slot
      while (othern->next != mp) othern = othern->next;
      othern->next = n;
      *n = *mp;
      mp->next = NULL;
      setnilvalue(gval(mp));
    } else {  // colliding node is in its main position: the new key goes to the free slot
      n->next = mp->next;
      mp->next = n;
      mp = n;
    }
  }
  setobj2t(gkey(mp), key);
  for (;;) {  // move firstfree down to a node with a nil key
    if (ttisnil(gkey(t->firstfree))) return gval(mp);
    if (t->firstfree == t->node) break;
    t->firstfree--;
  }
  // No free place left: grow, keeping the new key alive across the rehash.
  setbvalue(gval(mp), 0);
  rehash(L, t, NULL);
  TObject* val = cast(TObject*, luaH_get(t, key));
  setnilvalue(val);
  return val;
}

static const TObject* luaH_getany(Table* t, const TObject* key) {
  if (ttisnil(key)) return &luaO_nilobject;
  Node* n = luaH_mainposition(t, key);
  do {
    if (luaO_rawequalObj(gkey(n), key)) return gval(n);
    n = n->next;
  } while (n);
  return &luaO_nilobject;
}

const TObject* luaH_getnum(Table* t, int key) {
  // key - 1 in unsigned arithmetic: INT_MIN must not overflow.
  if (cast(unsigned int, key) - 1u < cast(unsigned int, t->sizearray)) return &t->array[key - 1];
  lua_Number nk = cast(lua_Number, key);
  Node* n = hashnum(t, nk);
  do {
    if (ttisnumber(gkey(n)) && nvalue(gkey(n)) == nk) return gval(n);
    n = n->next;
  } while (n);
  return &luaO_nilobject;
}

const TObject* luaH_getstr(Table* t, TString* key) {
  Node* n = hashstr(t, key);
  do {
    if (ttisstring(gkey(n)) && tsvalue(gkey(n)) == key) return gval(n);
    n = n->next;
  } while (n);
  return &luaO_nilobject;
}

const TObject* luaH_get(Table* t, const TObject* key) {
  switch (ttype(key)) {
    case LUA_TSTRING: return luaH_getstr(t, tsvalue(key));
    case LUA_TNUMBER: {
      lua_Number n = nvalue(key);
      int k = luaO_num2int(n);
      if (cast(lua_Number, k) == n) return luaH_getnum(t, k);
      return luaH_getany(t, key);
    }
    default: return luaH_getany(t, key);
  }
}

TObject* luaH_set(lua_State* L, Table* t, const TObject* key) {
  const TObject* p = luaH_get(t, key);
  t->flags = 0;
  if (p != &luaO_nilobject) return cast(TObject*, p);
  if (ttisnil(key)) luaG_runerror(L, "table index is nil");
  if (ttisnumber(key) && std::isnan(nvalue(key))) luaG_runerror(L, "table index is NaN");
  return newkey(L, t, key);
}

TObject* luaH_setnum(lua_State* L, Table* t, int key) {
  const TObject* p = luaH_getnum(t, key);
  if (p != &luaO_nilobject) return cast(TObject*, p);
  TObject k;
  setnvalue(&k, cast(lua_Number, key));
  return newkey(L, t, &k);
}
