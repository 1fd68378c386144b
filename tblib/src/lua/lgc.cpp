// Garbage collector: stop-the-world mark and sweep, weak tables, userdata finalisers (__gc).
#include "lgc.h"

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

// Bits of GCheader::marked.
#define MARKBIT 0       // reachable in this cycle
#define KEYWEAKBIT 1    // table with weak keys
#define VALUEWEAKBIT 2  // table with weak values
#define FINALIZEDBIT 3  // userdata whose __gc has been called
#define FIXEDBIT 4      // never collected (reserved words, event names, "not enough memory")

// Gives the bit in place, so a set bit 3 yields 8, not 1.
#define testbit(x, b) ((x) & (1 << (b)))
#define ismarked(o) testbit((o)->gch.marked, MARKBIT)
#define setmark(o) ((o)->gch.marked |= cast(lu_byte, 1 << MARKBIT))
#define unmark(o) ((o)->gch.marked &= cast(lu_byte, ~(1 << MARKBIT)))
#define isfinalized(u) testbit((u)->uv.marked, FINALIZEDBIT)
#define markfinalized(u) ((u)->uv.marked |= cast(lu_byte, 1 << FINALIZEDBIT))

// State of one mark phase. Both lists are threaded through the objects' own gclist fields, so
// marking allocates no memory, but an object can be on only one of them at a time.
struct GCState {
  GCObject* gray;  // objects marked whose references are not yet marked
  GCObject* weak;  // weak tables found
  global_State* g;
};

static void reallymarkobject(GCState* st, GCObject* o);

#define markvalue(st, o) \
  { const TObject* mv_o = (o); if (iscollectable(mv_o) && !ismarked(gcvalue(mv_o))) reallymarkobject(st, gcvalue(mv_o)); }
#define markobj(st, o) { GCObject* mo = valtogco(o); if (!ismarked(mo)) reallymarkobject(st, mo); }

// Sets the mark before following anything, which ends cycles. Closures, tables, threads and
// prototypes are only queued on the gray list, so recursion stays shallow however deep the data:
// at most from an upvalue through a userdata to its metatable.
static void reallymarkobject(GCState* st, GCObject* o) {
  setmark(o);
  switch (o->gch.tt) {
    case LUA_TSTRING:
    case LUA_TWSTRING: break;
    case LUA_TUSERDATA: markobj(st, gcotou(o)->uv.metatable); break;
    case LUA_TUPVAL: {
      UpVal* uv = gcotouv(o);
      // v points to the stack slot while the upvalue is open and to its own value once closed, so
      // both cases are covered.
      markvalue(st, uv->v);
      break;
    }
    case LUA_TFUNCTION: gcotocl(o)->c.gclist = st->gray; st->gray = o; break;
    case LUA_TTABLE: gcotoh(o)->gclist = st->gray; st->gray = o; break;
    case LUA_TTHREAD: gcototh(o)->gclist = st->gray; st->gray = o; break;
    case LUA_TPROTO: gcotop(o)->gclist = st->gray; st->gray = o; break;
    default: lua_assert(0);
  }
}

// Marks only the strong references of a table and queues weak tables for cleartables. With weak
// keys alone the values are still marked, so a value that refers to its own key keeps that entry
// alive.
static void traversetable(GCState* st, Table* h) {
  markobj(st, h->metatable);
  int weakkey = 0, weakvalue = 0;
  const TObject* mode = gfasttm(st->g, h->metatable, TM_MODE);
  // The mode is read afresh in each cycle, since the metatable or its mode string may have
  // changed.
  h->marked &= cast(lu_byte, ~((1 << KEYWEAKBIT) | (1 << VALUEWEAKBIT)));
  if (mode && ttisstring(mode)) {
    weakkey = (strchr(svalue(mode), 'k') != NULL);
    weakvalue = (strchr(svalue(mode), 'v') != NULL);
    if (weakkey || weakvalue) {
      h->marked |= cast(lu_byte, (weakkey << KEYWEAKBIT) | (weakvalue << VALUEWEAKBIT));
      // Reusing gclist works only because propagatemarks has already taken the table off the gray
      // list.
      h->gclist = st->weak;
      st->weak = valtogco(h);
    }
  }
  if (!weakvalue) {
    for (int i = 0; i < h->sizearray; i++) markvalue(st, &h->array[i]);
  }
  for (int i = sizenode(h) - 1; i >= 0; i--) {
    Node* n = gnode(h, i);
    // An entry with a nil value is empty, so its key is not kept alive.
    if (!ttisnil(gval(n))) {
      if (!weakkey) markvalue(st, gkey(n));
      if (!weakvalue) markvalue(st, gval(n));
    }
  }
}

static void traverseproto(GCState* st, Proto* f) {
  // The null checks here allow for a prototype that is still under construction.
  if (f->source) markobj(st, f->source);
  for (int i = 0; i < f->sizek; i++) markvalue(st, &f->k[i]);
  for (int i = 0; i < f->sizeupvalues; i++) {
    if (f->upvalues[i]) markobj(st, f->upvalues[i]);
  }
  for (int i = 0; i < f->sizep; i++) {
    if (f->p[i]) markobj(st, f->p[i]);
  }
  for (int i = 0; i < f->sizelocvars; i++) {
    if (f->locvars[i].varname) markobj(st, f->locvars[i].varname);
  }
}

static void traverseclosure(GCState* st, Closure* cl) {
  if (cl->c.isC) {
    for (int i = 0; i < cl->c.nupvalues; i++) markvalue(st, &cl->c.upvalue[i]);
  } else {
    if (cl->l.p) markobj(st, cl->l.p);
    markvalue(st, &cl->l.g);
    for (int i = 0; i < cl->l.nupvalues; i++) {
      if (cl->l.upvals[i]) markobj(st, cl->l.upvals[i]);
    }
  }
}

static void traversestack(GCState* st, lua_State* L1) {
  markvalue(st, gt(L1));
  // Becomes the highest register limit among the Lua frames, or top if that is higher; C frames do
  // not raise it.
  StkId lim = L1->top;
  for (CallInfo* ci = L1->base_ci; ci <= L1->ci; ci++) {
    if (lim < ci->top && !(ci->state & CI_C)) lim = ci->top;
  }
  StkId o;
  for (o = L1->stack; o < L1->top; o++) markvalue(st, o);
  // These slots are not marked, so objects they still name may be freed in this sweep. Clearing
  // them keeps a later cycle with a higher top from following stale pointers.
  for (; o <= lim && o < L1->stack + L1->stacksize; o++) setnilvalue(o);  // clear dead registers
  // Their values sit in the stack, so only the records need a mark. Without it the sweep would
  // free records still linked on the thread's open list.
  for (UpVal* uv = L1->openupval; uv != NULL; uv = uv->nextopen) setmark(valtogco(uv));
}

// Each case unlinks the object before traversing it, because traversal pushes new objects on the
// gray list and may reuse gclist for the weak list. The loop ends because an object is queued only
// when it is first marked.
static void propagatemarks(GCState* st) {
  while (st->gray) {
    GCObject* o = st->gray;
    switch (o->gch.tt) {
      case LUA_TTABLE: {
        Table* h = gcotoh(o);
        st->gray = h->gclist;
        traversetable(st, h);
        break;
      }
      case LUA_TFUNCTION: {
        Closure* cl = gcotocl(o);
        st->gray = cl->c.gclist;
        traverseclosure(st, cl);
        break;
      }
      case LUA_TTHREAD: {
        lua_State* th = gcototh(o);
        st->gray = th->gclist;
        traversestack(st, th);
        break;
      }
      case LUA_TPROTO: {
        Proto* p = gcotop(o);
        st->gray = p->gclist;
        traverseproto(st, p);
        break;
      }
      default: lua_assert(0);
    }
  }
}

// Has a side effect: a string found in a weak table is marked here, so it survives the sweep.
// Strings refer to nothing, so no further propagation is needed.
static int valismarked(const TObject* o) {
  if (ttisanystring(o)) setmark(gcvalue(o));  // strings are values, never weak
  return !iscollectable(o) || ismarked(gcvalue(o));
}

// The node stays in place with a nil value, so collision chains through it remain whole.
static void removekey(Node* n) {
  setnilvalue(gval(n));
  if (iscollectable(gkey(n))) setttype(gkey(n), LUA_TNONE);  // dead key: keeps its identity for `next'
}

// Must run after all marking is done, since any unmarked object is taken as dead. An entry goes if
// either its weak key or its weak value is dead.
static void cleartables(GCObject* l) {
  while (l) {
    Table* h = gcotoh(l);
    if (testbit(h->marked, VALUEWEAKBIT)) {
      for (int i = 0; i < h->sizearray; i++) {
        TObject* o = &h->array[i];
        if (!valismarked(o)) setnilvalue(o);
      }
    }
    for (int i = sizenode(h) - 1; i >= 0; i--) {
      Node* n = gnode(h, i);
      if (ttisnil(gval(n))) continue;
      if ((testbit(h->marked, KEYWEAKBIT) && !valismarked(gkey(n))) ||
          (testbit(h->marked, VALUEWEAKBIT) && !valismarked(gval(n))))
        removekey(n);
    }
    l = h->gclist;
  }
}

// An odd len is a marker for a block of one pointer, not a byte count; an even len is the block
// size itself.
static size_t udatablock(const Udata* u) { return (u->uv.len & 1) ? sizeof(void*) : u->uv.len; }

// Sizes passed to luaM_free are recomputed from the object's own length fields, so those must
// still hold their allocation-time values.
static void freeobj(lua_State* L, GCObject* o) {
  switch (o->gch.tt) {
    case LUA_TPROTO: luaF_freeproto(L, gcotop(o)); break;
    case LUA_TFUNCTION: luaF_freeclosure(L, gcotocl(o)); break;
    case LUA_TUPVAL: luaM_freelem(L, gcotouv(o)); break;
    case LUA_TTABLE: luaH_free(L, gcotoh(o)); break;
    case LUA_TTHREAD: luaE_freethread(L, gcototh(o)); break;
    case LUA_TSTRING:
      G(L)->strt.nuse--;
      luaM_free(L, o, sizestring(gcotots(o)->tsv.len));
      break;
    case LUA_TWSTRING:
      G(L)->strt.nuse--;
      luaM_free(L, o, sizewstring(gcotots(o)->tsv.len));
      break;
    case LUA_TUSERDATA: luaM_free(L, o, sizeudata(udatablock(gcotou(o)))); break;
    default: lua_assert(0);
  }
}

// With all set, even marked and fixed objects are given up.
static int keepobject(GCObject* o, int all) {
  if (all) return 0;
  return ismarked(o) || testbit(o->gch.marked, FIXEDBIT);
}

// Walks the address of each link rather than the nodes, so removing the first object needs no
// special case. Returns the address of the final NULL link.
static GCObject** sweeplist(lua_State* L, GCObject** p, int all) {
  GCObject* curr;
  while ((curr = *p) != NULL) {
    if (keepobject(curr, all)) {
      // Survivors start the next cycle unmarked but keep the finalized and fixed bits: a marked,
      // finalized userdata goes from 9 to 8.
      curr->gch.marked &= cast(lu_byte, ~((1 << MARKBIT) | (1 << KEYWEAKBIT) | (1 << VALUEWEAKBIT)));
      p = &curr->gch.next;
    } else {
      *p = curr->gch.next;
      freeobj(L, curr);
    }
  }
  return p;
}

// Strings hang on the hash chains of the string table and not on rootgc, so each bucket is swept
// as its own list.
static void sweepstrings(lua_State* L, int all) {
  for (int i = 0; i < G(L)->strt.size; i++) sweeplist(L, &G(L)->strt.hash[i], all);
}

// Closes the open upvalues of threads about to be freed, so live closures keep their values.
static void closedeadthreads(lua_State* L) {
  if (G(L)->nthreads == 0) return;
  for (GCObject* o = G(L)->rootgc; o != NULL; o = o->gch.next) {
    // Must happen between marking and sweeping: the mark tells which threads are dead, and their
    // stacks still have to exist for the values to be copied out.
    if (o->gch.tt == LUA_TTHREAD && !ismarked(o)) luaF_close(gcototh(o), gcototh(o)->stack);
  }
}

// Userdata waiting in tmudata are not visited, whatever the value of all.
void luaC_sweep(lua_State* L, int all) {
  sweeplist(L, &G(L)->rootudata, all);
  sweepstrings(L, all);
  sweeplist(L, &G(L)->rootgc, all);
}

// Relies on finished marks: an unmarked userdata that has a __gc handler and is not yet finalized
// moves to tmudata, ahead of those still waiting from earlier. Being off rootudata keeps it out of
// the coming sweep.
void luaC_separateudata(lua_State* L) {
  GCObject** p = &G(L)->rootudata;
  GCObject* curr;
  GCObject* collected = NULL;  // to collect udata with gc event
  GCObject** lastcollected = &collected;
  while ((curr = *p) != NULL) {
    Udata* u = gcotou(curr);
    if (ismarked(curr) || isfinalized(u)) {
      p = &curr->gch.next;
    } else if (fasttm(L, u->uv.metatable, TM_GC) == NULL) {
      markfinalized(u);  // nothing to call
      p = &curr->gch.next;
    } else {  // move it to the `collected' list, keeping the order
      *p = curr->gch.next;
      curr->gch.next = NULL;
      *lastcollected = curr;
      lastcollected = &curr->gch.next;
    }
  }
  *lastcollected = G(L)->tmudata;
  G(L)->tmudata = collected;
}

static void markroot(GCState* st, lua_State* L) {
  global_State* g = st->g;
  markvalue(st, defaultmeta(L));
  markvalue(st, registry(L));
  for (int i = 0; i < NUM_TYPEMT; i++) markvalue(st, &g->typemt[i]);
  markobj(st, g->mainthread);
  markobj(st, L);  // the running thread may be unreachable from the roots
}

// The order matters. Only after the first propagation does a missing mark mean unreachable, so
// userdata are separated then. Pending ones are marked with all they refer to, so their finalisers
// find it intact, and weak tables are cleared last because the second pass can still mark objects
// and find more weak tables.
static void mark(lua_State* L) {
  GCState st;
  st.g = G(L);
  st.gray = NULL;
  st.weak = NULL;
  markroot(&st, L);
  propagatemarks(&st);
  luaC_separateudata(L);
  for (GCObject* u = G(L)->tmudata; u; u = u->gch.next) {  // keep pending finalisations alive
    markobj(&st, u);
  }
  propagatemarks(&st);
  cleartables(st.weak);
}

// Shrinking waits until under a quarter of the string table is used, so the halved table is still
// less than half full and does not have to grow again at once.
static void checkSizes(lua_State* L) {
  global_State* g = G(L);
  if (g->strt.nuse < cast(ls_mem, g->strt.size / 4) && g->strt.size > MINSTRTABSIZE * 2)
    luaS_resize(L, g->strt.size / 2);
  if (luaZ_sizebuffer(&g->buff) > LUA_MINBUFFER * 2) luaZ_resizebuffer(L, &g->buff, luaZ_sizebuffer(&g->buff) / 2);
}

// Halves the running thread's call records and stack when at most a quarter is in use (after deep recursion).
static void checkstacksizes(lua_State* L) {
  // A frame may use registers up to its ci->top, which can lie above L->top, so the highest limit
  // of all frames counts as used.
  StkId lim = L->top;
  for (CallInfo* ci = L->base_ci; ci <= L->ci; ci++) {
    if (lim < ci->top) lim = ci->top;
  }
  int used = cast(int, L->ci - L->base_ci);
  if (4 * used < L->size_ci && 2 * BASIC_CI_SIZE < L->size_ci) luaD_reallocCI(L, L->size_ci / 2);
  used = cast(int, lim - L->stack);
  // Reallocation can move the stack, so a StkId held across a collection must be kept as an offset
  // with savestack and restorestack.
  if (4 * used < L->stacksize && 2 * (BASIC_STACK_SIZE + EXTRA_STACK) < L->stacksize)
    luaD_reallocstack(L, L->stacksize / 2);
}

// Pushes two values without a check, relying on the room reserved by luaC_callGCTM. The handler is
// looked up again because an earlier finaliser may have changed the metatable.
static void do1gcTM(lua_State* L, Udata* udata) {
  const TObject* tm = fasttm(L, udata->uv.metatable, TM_GC);
  if (tm != NULL) {
    setobj2s(L->top, tm);
    setuvalue(L->top + 1, udata);
    L->top += 2;
    luaD_call(L, L->top - 2, 0);
  }
}

// Each userdata goes back to rootudata, flagged as finalized, before its handler is called. An
// error in the handler therefore cannot make it run twice, and the rest of tmudata waits for the
// next call. The memory is freed by a later cycle that finds the userdata unreachable.
void luaC_callGCTM(lua_State* L) {
  lu_byte oldah = L->allowhook;
  L->allowhook = 0;
  // One slot holds the userdata, the other two are for the call made by do1gcTM.
  luaD_checkstack(L, 3);
  L->top++;  // keeps the userdata alive while its finaliser runs
  while (G(L)->tmudata != NULL) {
    GCObject* o = G(L)->tmudata;
    Udata* udata = gcotou(o);
    G(L)->tmudata = udata->uv.next;
    udata->uv.next = G(L)->rootudata;
    G(L)->rootudata = o;
    setuvalue(L->top - 1, udata);
    // The mark phase marked it, and tmudata is not swept. A mark left over would make the next
    // cycle skip the objects it refers to.
    unmark(o);
    markfinalized(udata);
    do1gcTM(L, udata);
  }
  L->top--;
  L->allowhook = oldah;
}

void luaC_collectgarbage(lua_State* L) {
  global_State* g = G(L);
  // Stops a nested collection from starting while marks and lists are half processed.
  if (g->gcrunning) return;
  g->gcrunning = 1;
  mark(L);
  closedeadthreads(L);
  luaC_sweep(L, 0);
  unmark(valtogco(g->mainthread));  // the main thread is not in any swept list
  g->gcrunning = 0;
  checkSizes(L);
  checkstacksizes(L);
  // The next collection is due when nblocks has doubled: with 1000 left after this one, the
  // threshold is 2000.
  g->GCthreshold = 2 * g->nblocks;
#ifdef TB_TEST_BUILD
  if (g->testgcstress) g->GCthreshold = 0;
#endif
  // Finalisers run last, with gcrunning clear and the new threshold set, because they are ordinary
  // calls that can allocate and start another collection.
  luaC_callGCTM(L);
}

// Puts the object at the head of rootgc, unmarked. It has to be reachable from a root before the
// next collection, or it will be swept.
void luaC_link(lua_State* L, GCObject* o, lu_byte tt) {
  o->gch.next = G(L)->rootgc;
  G(L)->rootgc = o;
  o->gch.marked = 0;
  o->gch.tt = tt;
}

#ifdef TB_TEST_BUILD
// A threshold of 0 is never above nblocks; switching off returns to the usual doubling rule.
void luaC_teststress(lua_State* L, int on) {
  G(L)->testgcstress = on;
  G(L)->GCthreshold = on ? 0 : 2 * G(L)->nblocks;
}
#endif
