// Debug interface: stack levels, function info, locals, hooks, and run-time errors that name the culprit.
#include "ldebug.h"

#include <cstring>

#include "ldo.h"
#include "lfunc.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltm.h"
#include "lvm.h"

static const char* getfuncname(CallInfo* ci, const char** name);

// savedpc points past the instruction being executed, and pcRel steps back by one. In a function
// that has not executed anything yet this would give -1, which is raised to 0 because -1 is kept
// for C functions.
static int currentpc(CallInfo* ci) {
  if (!isLua(ci)) return -1;
  int pc = pcRel(ci->savedpc, ci_func(ci)->l.p);
  return pc < 0 ? 0 : pc;
}

static int currentline(CallInfo* ci) {
  int pc = currentpc(ci);
  if (pc < 0) return -1;
  const Proto* p = ci_func(ci)->l.p;
  // Chunks without line information give -1, the same answer as for C functions.
  return (p->lineinfo && pc < p->sizelineinfo) ? p->lineinfo[pc] : -1;
}

void luaG_inithooks(lua_State* L) { L->hookinit = 1; }

LUA_API int lua_sethook(lua_State* L, lua_Hook func, int mask, int count) {
  // A null function and an empty mask both mean "off", and both fields are cleared together so
  // that neither is left set without the other.
  if (func == NULL || mask == 0) {  // turn off hooks
    mask = 0;
    func = NULL;
  }
  L->hook = func;
  L->basehookcount = count;
  resethookcount(L);
  L->hookmask = cast(lu_byte, mask);
  L->hookinit = 0;
  L->hookoldpc = NULL;
  return 1;
}

LUA_API lua_Hook lua_gethook(lua_State* L) { return L->hook; }
LUA_API int lua_gethookmask(lua_State* L) { return L->hookmask; }
LUA_API int lua_gethookcount(lua_State* L) { return L->basehookcount; }

// Finds the call at a level, 0 being the running function, and stores its index in ar. Suppose the
// running function replaced one caller by a tail call: level 1 drops to 0 and then to -1, which
// marks the lost call with index 0, while level 2 ends at exactly 0 on the real caller. Returns 0
// when the level is deeper than the stack.
LUA_API int lua_getstack(lua_State* L, int level, lua_Debug* ar) {
  CallInfo* ci;
  for (ci = L->ci; level > 0 && ci > L->base_ci; ci--) {
    level--;
    if (!(ci->state & CI_C)) level -= ci->tailcalls;  // skip lost tail calls
  }
  if (level > 0 || ci == L->base_ci) return 0;
  ar->i_ci = (level < 0) ? 0 : cast(int, ci - L->base_ci);  // 0: a lost tail call
  return 1;
}

static Proto* getluaproto(CallInfo* ci) { return isLua(ci) ? ci_func(ci)->l.p : NULL; }

LUA_API const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n) {
  CallInfo* ci = L->base_ci + ar->i_ci;
  Proto* fp = getluaproto(ci);
  // Index 0 stands for a lost tail call, which has no frame and so no variables; C functions have
  // no named ones.
  if (fp == NULL || ar->i_ci == 0) return NULL;
  const char* name = luaF_getlocalname(fp, n, currentpc(ci));
  if (name) {
    luaD_checkstack(L, 1);
    // Growing the stack may move it, so the variable's address is worked out only afterwards.
    // Variable n is counted from 1 and lives at base + n - 1.
    ci = L->base_ci + ar->i_ci;
    setobjs2s(L->top, ci->base + (n - 1));
    L->top++;
  }
  return name;
}

LUA_API const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n) {
  CallInfo* ci = L->base_ci + ar->i_ci;
  Proto* fp = getluaproto(ci);
  // The value is popped before the checks, so the caller's stack ends up the same whether or not
  // the assignment succeeds.
  L->top--;  // pop the new value
  if (fp == NULL || ar->i_ci == 0) return NULL;
  const char* name = luaF_getlocalname(fp, n, currentpc(ci));
  if (!name || name[0] == '(') return NULL;  // internal variables are read-only
  setobjs2s(ci->base + (n - 1), L->top);
  return name;
}

static void funcinfo(lua_Debug* ar, StkId func) {
  Closure* cl = clvalue(func);
  if (cl->c.isC) {
    ar->source = "=[C]";
    ar->linedefined = -1;
    ar->what = "C";
  } else {
    ar->source = cl->l.p->source ? getstr(cl->l.p->source) : "=?";
    ar->linedefined = cl->l.p->lineDefined;
    // A main chunk is recognised by its definition line of 0.
    ar->what = (ar->linedefined == 0) ? "main" : "Lua";
  }
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

static void info_tailcall(lua_Debug* ar) {
  ar->name = ar->namewhat = "";
  ar->what = "tail";
  ar->linedefined = ar->currentline = -1;
  ar->source = "=(tail call)";
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
  ar->nups = 0;
}

// Handles the option letters in order. An unknown letter makes the result 0, but the remaining
// letters are still processed. A null ci means the function is not active, so it has no current
// line and no name from a call.
static int getinfo(lua_State* L, const char* what, lua_Debug* ar, StkId f, CallInfo* ci) {
  int status = 1;
  for (; *what; what++) {
    switch (*what) {
      case 'S': funcinfo(ar, f); break;
      case 'l': ar->currentline = (ci) ? currentline(ci) : -1; break;
      case 'u': ar->nups = clvalue(f)->c.nupvalues; break;
      case 'n':
        ar->namewhat = (ci) ? getfuncname(ci, &ar->name) : NULL;
        if (ar->namewhat == NULL) {
          ar->namewhat = "";
          ar->name = NULL;
        }
        break;
      case 'f':
        luaD_checkstack(L, 1);
        setobj2s(L->top, f);
        L->top++;
        break;
      default: status = 0;  // invalid option
    }
  }
  return status;
}

LUA_API int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar) {
  int status = 1;
  if (*what == '>') {
    StkId f = L->top - 1;
    if (!ttisfunction(f)) luaG_runerror(L, "value for `lua_getinfo' is not a function");
    TObject fn;
    setobj(&fn, f);
    L->top--;
    // Keep the function reachable while the info is gathered (the 'f' option pushes it back).
    setobj2s(L->top, &fn);
    status = getinfo(L, what + 1, ar, L->top, NULL);
  } else if (ar->i_ci != 0) {
    CallInfo* ci = L->base_ci + ar->i_ci;
    status = getinfo(L, what, ar, ci->base - 1, ci);
  } else {
    info_tailcall(ar);
  }
  return status;
}

// Index of the instruction before lastpc that last set register reg (-1 if none); forward jumps
// that do not skip lastpc are followed, as the symbolic execution of the verifier does.
static int findsetreg(const Proto* p, int lastpc, int reg) {
  int last = -1;
  for (int pc = 0; pc < lastpc; pc++) {
    Instruction i = p->code[pc];
    OpCode op = GET_OPCODE(i);
    int a = GETARG_A(i);
    switch (op) {
      case OP_LOADNIL:
        if (a <= reg && reg <= GETARG_B(i)) last = pc;
        break;
      case OP_TFORLOOP:
      case OP_CALL:
      case OP_TAILCALL:
        // A call may leave results in its base register and above, so the former contents of all
        // those registers count as lost.
        if (reg >= a) last = pc;
        break;
      case OP_SELF:
        // OP_SELF writes two registers: the method to a, and the object to a + 1.
        if (reg == a || reg == a + 1) last = pc;
        break;
      case OP_JMP: {
        int dest = pc + 1 + GETARG_sBx(i);
        // The loop adds one more, so pc lands on dest: a jump at 4 with offset 3 sets pc to 7 and
        // continues at 8. If lastpc is 6, the jump is not followed, as it would pass the
        // instruction of interest.
        if (pc < dest && dest <= lastpc) pc += GETARG_sBx(i);
        break;
      }
      case OP_CLOSURE: {
        if (reg == a) last = pc;
        int bx = GETARG_Bx(i);
        if (bx < p->sizep && p->p[bx]) pc += p->p[bx]->nups;  // skip the upvalue pseudo-instructions
        break;
      }
      default:
        if (testOpMode(op, OpModesetA) && reg == a) last = pc;
        break;
    }
  }
  return last;
}

static const char* kname(const Proto* p, int c) {
  // Operands from MAXSTACK up denote constants, lower ones registers. A key held in a register or
  // a constant that is not a string has no name to show, so "?" stands in.
  if (ISK(c) && ttisstring(&p->k[c - MAXSTACK])) return svalue(&p->k[c - MAXSTACK]);
  return "?";
}

// Describes how the value in a register was obtained, returning its kind and setting name. A local
// variable active at the current instruction wins; otherwise the instruction that last wrote the
// register decides. Null means that no name can be given.
static const char* getobjname(CallInfo* ci, int stackpos, const char** name) {
  if (!isLua(ci)) return NULL;
  const Proto* p = ci_func(ci)->l.p;
  int pc = currentpc(ci);
  *name = luaF_getlocalname(p, stackpos + 1, pc);
  if (*name) return "local";
  int setpc = findsetreg(p, pc, stackpos);
  if (setpc < 0) return NULL;
  Instruction i = p->code[setpc];
  switch (GET_OPCODE(i)) {
    case OP_GETGLOBAL: {
      int g = GETARG_Bx(i);
      if (!ttisstring(&p->k[g])) return NULL;
      *name = svalue(&p->k[g]);
      return "global";
    }
    case OP_MOVE: {
      int a = GETARG_A(i);
      int b = GETARG_B(i);
      // Follows a copy back to its source, so a local variable b copied for a call is reported
      // under its own name. Accepting only sources below the target makes the register number fall
      // with each recursion, which guarantees an end.
      if (b < a) return getobjname(ci, b, name);
      break;
    }
    case OP_GETTABLE:
      *name = kname(p, GETARG_C(i));
      return "field";
    case OP_SELF:
      *name = kname(p, GETARG_C(i));
      return "method";
    case OP_GETUPVAL: {
      int b = GETARG_B(i);
      if (b < p->sizeupvalues && p->upvalues[b]) {
        *name = getstr(p->upvalues[b]);
        return "upvalue";
      }
      break;
    }
    default: break;
  }
  return NULL;
}

static const char* getfuncname(CallInfo* ci, const char** name) {
  // The name comes from the call instruction in the caller. After a tail call the frame below is
  // not the one that made the call, and a C caller has no instructions to read.
  if ((isLua(ci) && ci->tailcalls > 0) || !isLua(ci - 1)) return NULL;
  ci--;  // the calling function
  Instruction i = ci_func(ci)->l.p->code[currentpc(ci)];
  if (GET_OPCODE(i) == OP_CALL || GET_OPCODE(i) == OP_TAILCALL) return getobjname(ci, GETARG_A(i), name);
  return NULL;
}

// Compares by equality slot by slot, since o may point outside the stack, for instance to a
// constant, and ordering unrelated pointers is not defined in C++. luaG_typeerror needs this
// answer before it subtracts L->base from o.
static int isinstack(CallInfo* ci, const TObject* o) {
  for (StkId p = ci->base; p < ci->top; p++) {
    if (o == p) return 1;
  }
  return 0;
}

void luaG_typeerror(lua_State* L, const TObject* o, const char* op) {
  const char* name = NULL;
  const char* t = luaT_typenames[ttype(o)];
  const char* kind = isinstack(L->ci, o) ? getobjname(L->ci, cast(int, o - L->base), &name) : NULL;
  if (kind)
    luaG_runerror(L, "attempt to %s %s `%s' (a %s value)", op, kind, name, t);
  else
    luaG_runerror(L, "attempt to %s a %s value", op, t);
}

void luaG_concaterror(lua_State* L, StkId p1, StkId p2) {
  // When the first operand is a string, the second one must be the cause of the failure.
  if (ttisstring(p1)) p1 = p2;
  luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State* L, const TObject* p1, const TObject* p2) {
  TObject temp;
  // Strings that convert count as numbers here: for "10" + {} the first operand converts, so the
  // table is the one reported.
  if (luaV_tonumber(p1, &temp) == NULL) p2 = p1;  // the first operand is the wrong one
  luaG_typeerror(L, p2, "perform arithmetic on");
}

void luaG_ordererror(lua_State* L, const TObject* p1, const TObject* p2) {
  const char* t1 = luaT_typenames[ttype(p1)];
  const char* t2 = luaT_typenames[ttype(p2)];
  if (t1[2] == t2[2])
    luaG_runerror(L, "attempt to compare two %s values", t1);
  else
    luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

// Expects msg to be on the stack already and pushes a copy with chunk name and line in front. When
// a C function is running, the message stays on top without a position.
static void addinfo(lua_State* L, const char* msg) {
  CallInfo* ci = L->ci;
  if (isLua(ci)) {
    char buff[LUA_IDSIZE];
    int line = currentline(ci);
    const Proto* p = ci_func(ci)->l.p;
    luaO_chunkid(buff, p->source ? getstr(p->source) : "?", LUA_IDSIZE);
    luaO_pushfstring(L, "%s:%d: %s", buff, line, msg);
  }
}

void luaG_errormsg(lua_State* L) {
  if (L->errfunc != 0) {  // is there an error handling function?
    // The handler is stored as an offset and not as a pointer, so it remains valid after the stack
    // has been reallocated.
    StkId errfunc = restorestack(L, L->errfunc);
    if (!ttisfunction(errfunc)) luaD_throw(L, LUA_ERRERR);
    // The message moves up one slot before the handler is written to its old place; in the other
    // order it would be overwritten. The handler then receives it as its one argument, and its
    // result becomes the error value.
    setobjs2s(L->top, L->top - 1);  // move the argument
    setobjs2s(L->top - 1, errfunc);  // push the function
    incr_top(L);
    luaD_call(L, L->top - 2, 1);
  }
  luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  addinfo(L, luaO_pushvfstring(L, fmt, argp));
  // va_end has to come first, because luaG_errormsg ends in a throw and does not return.
  va_end(argp);
  luaG_errormsg(L);
}

void luaG_runerror_sizeoverflow(lua_State* L) { luaG_runerror(L, "memory allocation error: block too big"); }
