// Per-thread state, global state of a state family, call records and the collectable-object union.
#ifndef TB_LSTATE_H
#define TB_LSTATE_H

#include "lobject.h"
#include "ltm.h"
#include "lzio.h"

struct lua_longjmp;  // protected-call record (ldo.cpp)

// Extra stack space for metamethod calls and a few other pushes.
#define EXTRA_STACK 5
#define BASIC_CI_SIZE 8
#define BASIC_STACK_SIZE (2 * LUA_MINSTACK)

struct stringtable {
  GCObject** hash;
  ls_mem nuse;  // number of elements
  int size;
};

// Call record of one active function.
struct CallInfo {
  StkId base;                   // base of this function's registers
  StkId top;                    // top of this function's frame
  StkId func;                   // the function value (always base - 1)
  const Instruction* savedpc;   // Lua functions: next instruction, published before calls and errors
  int nresults;                 // expected results (LUA_MULTRET for all)
  int tailcalls;                // tail calls lost under this record
  int state;                    // CI_* bits
};

// CallInfo state bits.
#define CI_C (1 << 0)        // a C function
#define CI_CALLING (1 << 2)  // a Lua function calling another from the same loop (resumes on return)
#define CI_LUA 0             // a Lua function (savedpc holds its next instruction whenever it calls or fails)
#define CI_YIELD (1 << 4)    // suspended in a yield

#define curr_func(L) (clvalue(L->base - 1))
#define ci_func(ci) (clvalue((ci)->base - 1))
#define isLua(ci) (!((ci)->state & CI_C))

// State shared by all threads of a family.
struct global_State {
  stringtable strt;          // hash table of interned strings (both kinds)
  GCObject* rootgc;          // list of all collectable objects except userdata
  GCObject* rootudata;       // list of full userdata (newest first)
  GCObject* tmudata;         // userdata waiting for their __gc call
  Mbuffer buff;              // scratch buffer for concatenation and the lexer
  lu_mem GCthreshold;
  lu_mem nblocks;            // bytes in use
  lua_CFunction panic;       // called on an unprotected error
  void* (*allocfn)(void* ud, void* block, size_t oldsize, size_t newsize, int zero, int scratch);
  void* allocud;
  TObject _registry;
  TObject _defaultmeta;      // metatable of tables given a nil metatable (its own metatable is itself)
  TObject typemt[NUM_TYPEMT];// per-type metatables, indexed by tag 0..10
  lua_State* mainthread;
  Node dummynode[1];         // shared empty hash part
  TString* tmname[TM_N];     // event names
  TString* memerrmsg;        // "not enough memory"
  int gcrunning;             // a collection is in progress (no nested collections)
  int nresumes;              // nested lua_resume calls on the C stack (bounded like C calls)
  int nthreads;              // threads besides the main one (the collector skips its thread pass at 0)
  int nprotected;            // protected calls active on the C stack, on any thread of the family
#ifdef TB_TEST_BUILD
  long testfailafter;        // test hook: fail the allocation after this many more (-1 never)
  int testgcstress;          // test hook: collect at every collection point
#endif
};

#define registry(L) (&G(L)->_registry)
#define defaultmeta(L) (&G(L)->_defaultmeta)

// Per-thread state.
struct lua_State {
  CommonHeader;
  StkId top;            // first free slot in the stack
  StkId base;           // base of the current function
  global_State* l_G;
  CallInfo* ci;         // call record of the current function
  StkId stack_last;     // last free slot in the stack (before EXTRA_STACK)
  StkId stack;          // stack base
  int stacksize;
  CallInfo* end_ci;     // points after the end of the call-record array
  CallInfo* base_ci;    // array of call records
  unsigned short size_ci;
  unsigned short nCcalls; // nested C calls (luaD_call levels)
  unsigned short baseCcalls; // nCcalls when the running lua_resume started; yields need nCcalls == baseCcalls
  lu_byte hookmask;
  lu_byte allowhook;
  lu_byte hookinit;
  int basehookcount;
  int hookcount;
  lua_Hook hook;
  TObject _gt;          // table of globals
  UpVal* openupval;     // open upvalues of this stack (by decreasing level)
  GCObject* gclist;
  lua_longjmp* errorJmp; // current protected-call record
  ptrdiff_t errfunc;    // current error-handling function (stack offset)
  int scratchflag;      // 1 while the scratch buffer is being resized
  const Instruction* hookoldpc; // last instruction seen by the line hook
};

#define G(L) (L->l_G)
#define gt(L) (&L->_gt)

// Union of all collectable objects.
union GCObject {
  GCheader gch;
  TString ts;
  Udata u;
  Closure cl;
  Table h;
  Proto p;
  UpVal uv;
  lua_State th;
};

#define gcotots(o) check_exp((o)->gch.tt == LUA_TSTRING || (o)->gch.tt == LUA_TWSTRING, &((o)->ts))
#define gcotou(o) check_exp((o)->gch.tt == LUA_TUSERDATA, &((o)->u))
#define gcotocl(o) check_exp((o)->gch.tt == LUA_TFUNCTION, &((o)->cl))
#define gcotoh(o) check_exp((o)->gch.tt == LUA_TTABLE, &((o)->h))
#define gcotop(o) check_exp((o)->gch.tt == LUA_TPROTO, &((o)->p))
#define gcotouv(o) check_exp((o)->gch.tt == LUA_TUPVAL, &((o)->uv))
#define ngcotouv(o) check_exp((o) == NULL || (o)->gch.tt == LUA_TUPVAL, &((o)->uv))
#define gcototh(o) check_exp((o)->gch.tt == LUA_TTHREAD, &((o)->th))
#define valtogco(v) (cast(GCObject*, (v)))

lua_State* luaE_newthread(lua_State* L);
void luaE_freethread(lua_State* L, lua_State* L1);

#endif
