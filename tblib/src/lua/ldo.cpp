// Calls and returns, protected calls (errors unwind with a private C++ exception), coroutines and loading.
#include "ldo.h"

#include <cstdlib>

#include "ldebug.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lparser.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lundump.h"
#include "lvm.h"
#include "lzio.h"


// Record of one protected call; the chain lives on the C stack.
struct lua_longjmp {
  lua_longjmp* previous;
  int status;
};

namespace {
// The exception that carries an error to the nearest protected call; nothing else catches it.
struct TLuaUnwind {
  int status;
  lua_State* thrower;  // the thread whose stack holds the error object
};
}  // namespace

static void seterrorobj(lua_State* L, int errcode, StkId oldtop) {
  switch (errcode) {
    case LUA_ERRMEM: setsvalue2s(oldtop, G(L)->memerrmsg); break;
    case LUA_ERRERR: setsvalue2s(oldtop, luaS_newliteral(L, "error in error handling")); break;
    case LUA_ERRSYNTAX:
    case LUA_ERRRUN: setobjs2s(oldtop, L->top - 1); break;
  }
  L->top = oldtop + 1;
}

void luaD_throw(lua_State* L, int errcode) {
  if (L->errorJmp) {
    L->errorJmp->status = errcode;
    throw TLuaUnwind{errcode, L};
  }
  // A thread used outside its own protection (for example a coroutine's stack growing while
  // arguments are moved onto it) fails into the protected call of the thread that uses it.
  if (G(L)->nprotected > 0) throw TLuaUnwind{errcode, L};
  if (G(L)->panic) G(L)->panic(L);
  exit(EXIT_FAILURE);
}

int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud) {
  lua_longjmp lj;
  lj.status = 0;
  lj.previous = L->errorJmp;
  L->errorJmp = &lj;
  G(L)->nprotected++;
  try {
    f(L, ud);
  } catch (const TLuaUnwind& e) {
    if (lj.status == 0) lj.status = e.status;
    if (e.thrower != L && (e.status == LUA_ERRRUN || e.status == LUA_ERRSYNTAX)) {
      setobj2s(L->top, e.thrower->top - 1);  // bring the error object over (EXTRA_STACK has room)
      L->top++;
    }
  } catch (...) {
    G(L)->nprotected--;
    L->errorJmp = lj.previous;  // a foreign exception passes through with the chain intact
    throw;
  }
  G(L)->nprotected--;
  L->errorJmp = lj.previous;
  return lj.status;
}

static void restore_stack_limit(lua_State* L) {
  L->stack_last = L->stack + L->stacksize - 1 - EXTRA_STACK;
  if (L->size_ci > LUA_MAXCALLS) {  // there was an overflow?
    int inuse = cast(int, L->ci - L->base_ci);
    if (inuse + 1 < LUA_MAXCALLS) luaD_reallocCI(L, LUA_MAXCALLS);
  }
}

static void correctstack(lua_State* L, TObject* oldstack) {
  L->top = (L->top - oldstack) + L->stack;
  for (UpVal* up = L->openupval; up != NULL; up = up->nextopen) up->v = (up->v - oldstack) + L->stack;
  for (CallInfo* ci = L->base_ci; ci <= L->ci; ci++) {
    ci->top = (ci->top - oldstack) + L->stack;
    ci->base = (ci->base - oldstack) + L->stack;
    ci->func = (ci->func - oldstack) + L->stack;
  }
  L->base = L->ci->base;
}

void luaD_reallocstack(lua_State* L, int newsize) {
  TObject* oldstack = L->stack;
  luaM_reallocvector(L, L->stack, L->stacksize, newsize, TObject);
  for (int i = L->stacksize; i < newsize; i++) setnilvalue(L->stack + i);
  L->stacksize = newsize;
  L->stack_last = L->stack + newsize - 1 - EXTRA_STACK;
  correctstack(L, oldstack);
}

void luaD_reallocCI(lua_State* L, int newsize) {
  CallInfo* oldci = L->base_ci;
  luaM_reallocvector(L, L->base_ci, L->size_ci, newsize, CallInfo);
  L->size_ci = cast(unsigned short, newsize);
  L->ci = (L->ci - oldci) + L->base_ci;
  L->end_ci = L->base_ci + L->size_ci;
}

void luaD_growstack(lua_State* L, int n) {
  if (n <= L->stacksize)
    luaD_reallocstack(L, 2 * L->stacksize);
  else
    luaD_reallocstack(L, L->stacksize + n + EXTRA_STACK);
}

static void luaD_growCI(lua_State* L) {
  if (L->size_ci > LUA_MAXCALLS) luaD_throw(L, LUA_ERRERR);  // overflow while handling overflow
  luaD_reallocCI(L, 2 * L->size_ci);
  if (L->size_ci > LUA_MAXCALLS) luaG_runerror(L, "stack overflow");
}

// Next call record, growing the array when needed.
static inline CallInfo* inc_ci(lua_State* L) {
  if (L->ci + 1 >= L->end_ci) luaD_growCI(L);
  return ++L->ci;
}

void luaD_callhook(lua_State* L, int event, int line) {
  lua_Hook hook = L->hook;
  if (hook && L->allowhook) {
    ptrdiff_t top = savestack(L, L->top);
    ptrdiff_t ci_top = savestack(L, L->ci->top);
    lua_Debug ar;
    ar.event = event;
    ar.currentline = line;
    ar.i_ci = (event == LUA_HOOKTAILRET) ? 0 : cast(int, L->ci - L->base_ci);
    luaD_checkstack(L, LUA_MINSTACK);
    L->ci->top = L->top + LUA_MINSTACK;
    L->allowhook = 0;
    (*hook)(L, &ar);
    L->allowhook = 1;
    L->ci->top = restorestack(L, ci_top);
    L->top = restorestack(L, top);
  }
}

// Moves extra arguments of a vararg function into its `arg' table (with field n).
static void adjust_varargs(lua_State* L, int nfixargs, StkId base) {
  int actual = cast(int, L->top - base);
  if (actual < nfixargs) {
    luaD_checkstack(L, nfixargs - actual);
    for (; actual < nfixargs; ++actual) setnilvalue(L->top++);
  }
  actual -= nfixargs;
  Table* htab = luaH_new(L, actual, 1);
  for (int i = 0; i < actual; i++) setobj2n(luaH_setnum(L, htab, i + 1), L->top - actual + i);
  TObject nname;
  setsvalue(&nname, luaS_newliteral(L, "n"));
  setnvalue(luaH_set(L, htab, &nname), cast(lua_Number, actual));
  L->top -= actual;
  sethvalue(L->top, htab);
  incr_top(L);
}

// A non-function value is called through its __call handler, which takes it as first argument.
static StkId tryfuncTM(lua_State* L, StkId func) {
  const TObject* tm = (ttistable(func) || ttisuserdata(func)) ? luaT_gettmbyobj(L, func, TM_CALL) : &luaO_nilobject;
  ptrdiff_t funcr = savestack(L, func);
  if (!ttisfunction(tm)) luaG_typeerror(L, func, "call");
  // Open a hole inside the stack at `func'.
  for (StkId p = L->top; p > func; p--) setobjs2s(p, p - 1);
  incr_top(L);
  func = restorestack(L, funcr);
  setobj2s(func, tm);
  return func;
}

StkId luaD_precall(lua_State* L, StkId func) {
  if (!ttisfunction(func)) func = tryfuncTM(L, func);
  ptrdiff_t funcr = savestack(L, func);
  LClosure* cl = &clvalue(func)->l;
  if (!cl->isC) {  // Lua function: prepare its frame
    Proto* p = cl->p;
    if (p->is_vararg) {
      adjust_varargs(L, p->numparams, func + 1);
      func = restorestack(L, funcr);
    }
    luaD_checkstack(L, p->maxstacksize);
    CallInfo* ci = inc_ci(L);
    func = restorestack(L, funcr);
    ci->func = func;
    L->base = ci->base = func + 1;
    ci->top = L->base + p->maxstacksize;
    ci->savedpc = p->code;
    ci->tailcalls = 0;
    ci->nresults = 0;
    ci->state = CI_LUA;
    StkId st;
    for (st = L->top; st < ci->top; st++) setnilvalue(st);
    L->top = st;
    if (L->hookmask & LUA_MASKCALL) {
      ci->savedpc++;  // hooks assume pc is already incremented
      luaD_callhook(L, LUA_HOOKCALL, -1);
      ci->savedpc--;
    }
    return NULL;
  }
  // C function: call it
  luaD_checkstack(L, LUA_MINSTACK);
  CallInfo* ci = inc_ci(L);
  func = restorestack(L, funcr);
  ci->func = func;
  L->base = ci->base = func + 1;
  ci->top = L->top + LUA_MINSTACK;
  ci->savedpc = NULL;
  ci->tailcalls = 0;
  ci->nresults = 0;
  ci->state = CI_C;
  if (L->hookmask & LUA_MASKCALL) luaD_callhook(L, LUA_HOOKCALL, -1);
  int n = (*clvalue(L->base - 1)->c.f)(L);
  return L->top - n;  // a yield (n < 0) gives a pointer above the top
}

static StkId callrethooks(lua_State* L, StkId firstResult) {
  ptrdiff_t fr = savestack(L, firstResult);
  luaD_callhook(L, LUA_HOOKRET, -1);
  if (isLua(L->ci)) {  // Lua function: report its lost tail calls
    while (L->ci->tailcalls--) luaD_callhook(L, LUA_HOOKTAILRET, -1);
  }
  return restorestack(L, fr);
}

void luaD_poscall(lua_State* L, int wanted, StkId firstResult) {
  if (L->hookmask & LUA_MASKRET) firstResult = callrethooks(L, firstResult);
  StkId res = L->base - 1;  // results go where the function was
  L->ci--;
  L->base = L->ci->base;
  while (wanted != 0 && firstResult < L->top) {
    setobjs2s(res++, firstResult++);
    wanted--;
  }
  while (wanted-- > 0) setnilvalue(res++);
  L->top = res;
}

void luaD_call(lua_State* L, StkId func, int nResults) {
  if (++L->nCcalls >= LUA_MAXCCALLS) {
    if (L->nCcalls == LUA_MAXCCALLS)
      luaG_runerror(L, "C stack overflow");
    else if (L->nCcalls >= (LUA_MAXCCALLS + (LUA_MAXCCALLS >> 3)))
      luaD_throw(L, LUA_ERRERR);  // error while handling stack error
  }
  StkId firstResult = luaD_precall(L, func);
  if (firstResult == NULL) firstResult = luaV_execute(L);
  luaD_poscall(L, nResults, firstResult);
  L->nCcalls--;
  luaC_checkGC(L);
}

static void resume(lua_State* L, void* ud) {
  int nargs = *cast(int*, ud);
  CallInfo* ci = L->ci;
  StkId firstResult;
  if (ci == L->base_ci) {  // start the coroutine body
    firstResult = luaD_precall(L, L->top - (nargs + 1));
    if (firstResult != NULL) {  // a C body ran to completion (or yielded)
      if (firstResult > L->top) return;
      luaD_poscall(L, LUA_MULTRET, firstResult);
      return;
    }
  } else {  // inside a yield: complete the interrupted OP_CALL with the resume values as results
    lua_assert((ci->state & CI_YIELD) && (ci->state & CI_C) && isLua(ci - 1));
    Instruction call = *((ci - 1)->savedpc - 1);
    int nresults = GETARG_C(call) - 1;
    luaD_poscall(L, nresults, L->top - nargs);
    if (nresults >= 0) L->top = L->ci->top;
  }
  firstResult = luaV_execute(L);
  if (firstResult != NULL) luaD_poscall(L, LUA_MULTRET, firstResult);  // the body returned
}

// A refused resume drops its arguments and leaves the message; the rest of the stack is kept.
static int resume_error(lua_State* L, const char* msg, int nargs) {
  if (nargs > L->top - L->ci->base) nargs = cast(int, L->top - L->ci->base);
  if (nargs > 0) L->top -= nargs;
  setsvalue2s(L->top, luaS_new(L, msg));
  incr_top(L);
  return LUA_ERRRUN;
}

LUA_API int lua_resume(lua_State* L, int nargs) {
  if (L->ci == L->base_ci) {
    if (nargs >= L->top - L->base) return resume_error(L, "cannot resume dead coroutine", nargs);
  } else if (!(L->ci->state & CI_YIELD)) {
    return resume_error(L, "cannot resume non-suspended coroutine", nargs);
  }
  // Each resume nests on the C stack; a chain of coroutines resuming each other is bounded.
  if (G(L)->nresumes >= LUA_MAXCCALLS) return resume_error(L, "C stack overflow", nargs);
  lu_byte old_allowhooks = L->allowhook;
  unsigned short oldnCcalls = L->nCcalls;
  unsigned short oldbase = L->baseCcalls;
  L->baseCcalls = L->nCcalls;
  G(L)->nresumes++;
  int status = luaD_rawrunprotected(L, resume, &nargs);
  G(L)->nresumes--;
  L->baseCcalls = oldbase;
  if (status != 0) {  // error: the coroutine is dead
    L->ci = L->base_ci;
    L->base = L->ci->base;
    L->nCcalls = oldnCcalls;
    luaF_close(L, L->base);
    seterrorobj(L, status, L->base);
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
  }
  return status;
}

LUA_API int lua_yield(lua_State* L, int nresults) {
  CallInfo* ci = L->ci;
  if (L->nCcalls > L->baseCcalls) luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
  // A hook runs inside a Lua frame; yielding from it is refused like any C boundary.
  if (!(ci->state & CI_C)) luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
  if ((ci - 1)->state & CI_C) luaG_runerror(L, "cannot yield a C function");
  if (L->top - nresults > ci->base) {  // move the results down to the frame base
    for (int i = 0; i < nresults; i++) setobjs2s(ci->base + i, L->top - nresults + i);
    L->top = ci->base + nresults;
  }
  ci->state |= CI_YIELD;
  return -1;
}

LUA_API int lua_isyielded(lua_State* L) { return (L->ci->state & CI_YIELD) != 0; }

int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t old_top, ptrdiff_t ef) {
  unsigned short oldnCcalls = L->nCcalls;
  ptrdiff_t old_ci = saveci(L, L->ci);
  lu_byte old_allowhooks = L->allowhook;
  ptrdiff_t old_errfunc = L->errfunc;
  L->errfunc = ef;
  int status = luaD_rawrunprotected(L, func, u);
  if (status != 0) {
    StkId oldtop = restorestack(L, old_top);
    luaF_close(L, oldtop);
    seterrorobj(L, status, oldtop);
    L->nCcalls = oldnCcalls;
    L->ci = restoreci(L, old_ci);
    L->base = L->ci->base;
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
  }
  L->errfunc = old_errfunc;
  return status;
}

struct SParser {
  ZIO* z;
  Mbuffer buff;
  int bin;
};

static void f_parser(lua_State* L, void* ud) {
  luaC_checkGC(L);
  SParser* p = cast(SParser*, ud);
  Proto* tf = p->bin ? luaU_undump(L, p->z, &p->buff) : luaY_parser(L, p->z, &p->buff);
  Closure* cl = luaF_newLclosure(L, 0, gt(L));
  cl->l.p = tf;
  setclvalue(L->top, cl);
  incr_top(L);
}

int luaD_protectedparser(lua_State* L, ZIO* z, int bin) {
  SParser p;
  ptrdiff_t oldtopr = savestack(L, L->top);
  p.z = z;
  p.bin = bin;
  luaZ_initbuffer(L, &p.buff);
  int status = luaD_rawrunprotected(L, f_parser, &p);
  luaZ_freebuffer(L, &p.buff);
  if (status != 0) {
    StkId oldtop = restorestack(L, oldtopr);
    seterrorobj(L, status, oldtop);
  }
  return status;
}
