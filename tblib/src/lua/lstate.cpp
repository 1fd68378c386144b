// State creation and destruction: the main thread, its global state and coroutine threads.
#include "lstate.h"

#include <cstdlib>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "llex.h"
#include "lmem.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

// The main thread and the global state share one block.
struct LG {
  // Must stay the first member: close_state frees the whole LG block through the lua_State
  // pointer.
  lua_State l;
  global_State g;
};

// Allocates, resizes and frees in one function: a NULL block makes realloc act as malloc, and
// newsize 0 frees. When growing fails, the result is NULL and the old block is still valid.
static void* l_alloc(void* ud, void* block, size_t oldsize, size_t newsize, int zero, int scratch) {
  (void)ud;
  (void)oldsize;
  (void)zero;
  (void)scratch;
  if (newsize == 0) {
    free(block);
    return NULL;
  }
  return realloc(block, newsize);
}

// L pays for the memory and receives allocation errors; L1 is the thread being set up. They are
// the same for the main thread.
static void stack_init(lua_State* L1, lua_State* L) {
  L1->stack = luaM_newvector(L, BASIC_STACK_SIZE + EXTRA_STACK, TObject);
  L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
  L1->top = L1->stack;
  // Keeps EXTRA_STACK slots in reserve above stack_last. With sizes of, say, 40 and 5, the array
  // has 45 slots and stack_last is slot 39.
  L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
  for (int i = 0; i < L1->stacksize; i++) setnilvalue(L1->stack + i);
  // If this fails, stack is already set but base_ci and size_ci are still NULL and 0 from
  // preinit_state, which is what freestack then gets.
  L1->base_ci = luaM_newvector(L, BASIC_CI_SIZE, CallInfo);
  L1->ci = L1->base_ci;
  L1->ci->state = CI_C;
  L1->ci->func = L1->top;
  setnilvalue(L1->top++);  // the "function" entry of the base record
  L1->base = L1->ci->base = L1->top;
  L1->ci->top = L1->top + LUA_MINSTACK;
  L1->ci->savedpc = NULL;
  L1->ci->nresults = 0;
  L1->ci->tailcalls = 0;
  L1->size_ci = BASIC_CI_SIZE;
  L1->end_ci = L1->base_ci + L1->size_ci;
}

static void freestack(lua_State* L, lua_State* L1) {
  luaM_freearray(L, L1->base_ci, L1->size_ci, CallInfo);
  luaM_freearray(L, L1->stack, L1->stacksize, TObject);
}

// Allocates nothing and runs before l_G is set, so it must not touch the global state. The NULL
// stack tells the freeing code that stack_init got nowhere.
static void preinit_state(lua_State* L) {
  L->stack = NULL;
  L->stacksize = 0;
  L->errorJmp = NULL;
  L->hook = NULL;
  L->hookmask = 0;
  L->hookinit = 0;
  L->basehookcount = 0;
  L->allowhook = 1;
  L->hookcount = 0;
  L->openupval = NULL;
  L->size_ci = 0;
  L->nCcalls = 0;
  L->baseCcalls = 0;
  L->base_ci = L->ci = NULL;
  L->end_ci = NULL;
  L->errfunc = 0;
  L->scratchflag = 0;
  L->hookoldpc = NULL;
  L->gclist = NULL;
  setnilvalue(gt(L));
}

// Needs defaultmeta to hold a table already, so f_luaopen creates that one by hand first.
static Table* newemptytable(lua_State* L) {
  Table* t = luaH_new(L, 0, 0);
  t->metatable = hvalue(defaultmeta(L));
  return t;
}

// Builds the state in protected mode; a failure leaves a partial state for close_state.
static void f_luaopen(lua_State* L, void* ud) {
  (void)ud;
  global_State* g = G(L);
  stack_init(L, L);
  Table* dm = luaH_new(L, 0, 0);  // metatable of itself (no per-type table for tables yet)
  dm->metatable = dm;
  sethvalue(defaultmeta(L), dm);
  for (int i = 1; i < NUM_TYPEMT; i++) {
    Table* t = newemptytable(L);
    sethvalue(&g->typemt[i], t);
  }
  sethvalue(gt(L), luaH_new(L, 0, 2));
  sethvalue(registry(L), luaH_new(L, 4, 2));
  // The string table has no buckets until now, so this must precede the calls below that create
  // strings.
  luaS_resize(L, MINSTRTABSIZE);
  luaT_init(L);
  luaX_init(L);
  // Created in advance and fixed against collection, so that reporting exhausted memory needs no
  // new allocation.
  g->memerrmsg = luaS_newliteral(L, MEMERRMSG);
  luaS_fix(g->memerrmsg);
  g->GCthreshold = 4 * g->nblocks;
}

// Also accepts a state that f_luaopen left half built, hence the tests for NULL. Upvalues are
// closed while the stack still exists, and the block goes last because g lives inside it.
static void close_state(lua_State* L) {
  global_State* g = G(L);
  luaF_close(L, L->stack);
  luaC_sweep(L, 1);  // frees every object
  if (g->strt.hash) luaS_freeall(L);
  luaZ_freebuffer(L, &g->buff);
  if (L->stack) freestack(L, L);
  lua_assert(g->nblocks == sizeof(LG));
  // Calls the allocator directly, since the byte count in g disappears with this block.
  g->allocfn(g->allocud, L, sizeof(LG), 0, 0, 0);
}

lua_State* luaE_newthread(lua_State* L) {
  lua_State* L1 = cast(lua_State*, luaM_malloc(L, sizeof(lua_State)));
  preinit_state(L1);
  L1->l_G = L->l_G;
  // Linked before its stack exists: a failure there leaves an empty thread that the collector frees.
  luaC_link(L, valtogco(L1), LUA_TTHREAD);
  // Counted before stack_init can fail, so the decrement in luaE_freethread always has its match.
  G(L)->nthreads++;
  stack_init(L1, L);
  setobj2n(gt(L1), gt(L));
  L1->hookmask = L->hookmask;
  L1->basehookcount = L->basehookcount;
  L1->hook = L->hook;
  resethookcount(L1);
  return L1;
}

void luaE_freethread(lua_State* L, lua_State* L1) {
  G(L)->nthreads--;
  if (L1->stack) freestack(L, L1);
  luaM_free(L, L1, sizeof(lua_State));
}

LUA_API lua_State* lua_open(void) {
  LG* block = static_cast<LG*>(l_alloc(NULL, NULL, 0, sizeof(LG), 0, 0));
  if (block == NULL) return NULL;
  lua_State* L = &block->l;
  global_State* g = &block->g;
  L->tt = LUA_TTHREAD;
  L->marked = 0;
  L->next = NULL;
  preinit_state(L);
  L->l_G = g;
  g->mainthread = L;
  g->GCthreshold = 0;
  g->strt.size = 0;
  g->strt.nuse = 0;
  g->strt.hash = NULL;
  setnilvalue(registry(L));
  setnilvalue(defaultmeta(L));
  for (int i = 0; i < NUM_TYPEMT; i++) setnilvalue(&g->typemt[i]);
  luaZ_initbuffer(L, &g->buff);
  g->panic = NULL;
  g->allocfn = l_alloc;
  g->allocud = NULL;
  g->rootgc = NULL;
  g->rootudata = NULL;
  g->tmudata = NULL;
  setnilvalue(gkey(g->dummynode));
  setnilvalue(gval(g->dummynode));
  g->dummynode->next = NULL;
  for (int i = 0; i < TM_N; i++) g->tmname[i] = NULL;
  g->memerrmsg = NULL;
  g->gcrunning = 0;
  g->nresumes = 0;
  g->nthreads = 0;
  g->nprotected = 0;
#ifdef TB_TEST_BUILD
  g->testfailafter = -1;
  g->testgcstress = 0;
#endif
  // The block came straight from l_alloc, so its size is entered by hand; close_state expects the
  // count to return to this value.
  g->nblocks = sizeof(LG);
  if (luaD_rawrunprotected(L, f_luaopen, NULL) != 0) {
    close_state(L);
    return NULL;
  }
  return L;
}

static void callallgcTM(lua_State* L, void* ud) {
  (void)ud;
  luaC_callGCTM(L);
}

LUA_API void lua_close(lua_State* L) {
  L = G(L)->mainthread;  // only the main thread can be closed
  luaF_close(L, L->stack);
  luaC_separateudata(L);  // every userdata with a finaliser is pending now
  // No error handler function may run for errors raised by finalisers.
  L->errfunc = 0;
  do {  // repeat until no finaliser fails
    // An error can leave call records, stack and C call depth in mid-call, so each attempt starts
    // again from the base record.
    L->ci = L->base_ci;
    L->base = L->top = L->ci->base;
    L->nCcalls = 0;
  } while (luaD_rawrunprotected(L, callallgcTM, NULL) != 0);
  lua_assert(G(L)->tmudata == NULL);
  close_state(L);
}
