// Virtual machine: the register-based interpreter loop, coercions, indexing, comparison and concatenation.
#include "lvm.h"

#include <cstdio>
#include <cstring>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lzio.h"

// Returns obj itself when it is already a number, otherwise n filled with the converted value, or
// NULL. The result may point into the caller's n, so n must live as long as the result is used.
const TObject* luaV_tonumber(const TObject* obj, TObject* n) {
  lua_Number num;
  if (ttisnumber(obj)) return obj;
  if (ttisstring(obj) && luaO_str2d(svalue(obj), &num)) {  // C-string text: it ends at an embedded zero
    setnvalue(n, num);
    return n;
  }
  if (ttiswstring(obj) && luaO_wstr2d(wsvalue(obj), tsvalue(obj)->tsv.len, &num)) {
    setnvalue(n, num);
    return n;
  }
  return NULL;
}

// The number in the slot is replaced by its text, so a later read of the same slot sees a string.
// Returns 0 and leaves any other type alone.
int luaV_tostring(lua_State* L, StkId obj) {
  if (!ttisnumber(obj)) return 0;
  char s[32];
  int l = luaO_num2str(nvalue(obj), s);
  setsvalue2s(obj, luaS_newlstr(L, s, l));
  return 1;
}

int luaV_towstring(lua_State* L, StkId obj) {
  if (!ttisnumber(obj)) return 0;
  char s[32];
  int l = luaO_num2str(nvalue(obj), s);
  lua_WChar w[32];
  // The number is formatted once as 8-bit text and each character is then widened with zero
  // extension.
  for (int i = 0; i < l; i++) w[i] = cast(unsigned char, s[i]);
  setwsvalue(obj, luaS_newlwstr(L, w, l));
  return 1;
}

static void traceexec(lua_State* L, const Instruction* pc) {
  lu_byte mask = L->hookmask;
  CallInfo* ci = L->ci;
  // A hook can inspect or leave the frame, so the position is published before any hook is called.
  // pc already points past the instruction about to run.
  ci->savedpc = pc;
  // The counter goes down only while count hooks are on, and is reset before the hook is called.
  if ((mask & LUA_MASKCOUNT) && --L->hookcount == 0) {
    resethookcount(L);
    luaD_callhook(L, LUA_HOOKCOUNT, -1);
  }
  if (mask & LUA_MASKLINE) {
    // The count hook may have moved the frame array, so ci is read again.
    ci = L->ci;
    Proto* p = ci_func(ci)->l.p;
    int npc = pcRel(pc, p);
    int newline = getfuncline(p, npc);
    // The previous position may belong to another function, so it is checked against this
    // function's code range before its line is looked up.
    const Instruction* old = L->hookoldpc;
    // A new line, a jump back (loop) or a fresh function reports the line.
    if (npc == 0 || old == NULL || old < p->code || old >= p->code + p->sizecode || pc <= old ||
        newline != getfuncline(p, pcRel(old, p)))
      luaD_callhook(L, LUA_HOOKLINE, newline);
    L->hookoldpc = pc;
  }
}

// Calls f(p1, p2) with one result, stored into res (which may be anywhere on the stack).
static void callTMres(lua_State* L, TObject* res, const TObject* f, const TObject* p1, const TObject* p2) {
  // The call can reallocate the stack, so a destination inside it is remembered as an offset. A
  // destination elsewhere, such as a C local, does not move and keeps its address.
  ptrdiff_t result = savestack(L, res);
  bool instack = (res >= L->stack && res < L->stack + L->stacksize);
  TObject tf = *f, t1 = *p1, t2 = *p2;  // copies: growing the stack may move the originals
  luaD_checkstack(L, 3);
  setobj2s(L->top, &tf);
  setobj2s(L->top + 1, &t1);
  setobj2s(L->top + 2, &t2);
  L->top += 3;
  luaD_call(L, L->top - 3, 1);
  // The single result lies just below the top. Lowering the top brings it back to its value before
  // the call and leaves the result readable at L->top until it is copied.
  L->top--;
  if (instack) res = restorestack(L, result);
  setobj(res, L->top);
}

// Assignment handlers take three arguments and their results are discarded, so no destination has
// to be tracked.
static void callTM(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2, const TObject* p3) {
  TObject tf = *f, t1 = *p1, t2 = *p2, t3 = *p3;
  luaD_checkstack(L, 4);
  setobj2s(L->top, &tf);
  setobj2s(L->top + 1, &t1);
  setobj2s(L->top + 2, &t2);
  setobj2s(L->top + 3, &t3);
  L->top += 4;
  luaD_call(L, L->top - 4, 0);
}

// Each round either finishes or replaces t with the handler and starts again, so a chain of
// __index tables is followed without recursion. MAXTAGLOOP stops a cycle, such as two tables that
// name each other as __index.
void luaV_gettable(lua_State* L, const TObject* t, TObject* key, StkId val) {
  // Holds the value being indexed after the first round, so t no longer depends on a table slot or
  // stack slot.
  TObject mtobj;
  for (int loop = 0; loop < MAXTAGLOOP; loop++) {
    const TObject* tm;
    if (ttistable(t)) {
      Table* h = hvalue(t);
      const TObject* res = luaH_get(h, key);
      // The handler matters only when the raw value is nil. With neither present, the nil itself
      // is the result.
      if (!ttisnil(res) || (tm = fasttm(L, h->metatable, TM_INDEX)) == NULL) {
        setobj2s(val, res);
        return;
      }
    } else {
      tm = luaT_gettmbyobj(L, t, TM_INDEX);
      // For a userdata without __index, the search goes on in its metatable itself, so methods
      // placed directly there are found. Other types without a table in their slot raise an error.
      if (ttisnil(tm)) {
        Table* mt = luaT_getmt(L, t);
        if (mt == NULL) luaG_typeerror(L, t, "index");
        sethvalue(&mtobj, mt);
        tm = &mtobj;
      }
    }
    if (ttisfunction(tm)) {
      callTMres(L, val, tm, t, key);
      return;
    }
    if (tm != &mtobj) {
      setobj(&mtobj, tm);
    }
    t = &mtobj;
  }
  luaG_runerror(L, "loop in gettable");
}

// Follows __newindex handlers as luaV_gettable follows __index, but a non-table value without a
// handler is always an error; there is no fallback to the metatable itself.
void luaV_settable(lua_State* L, const TObject* t, TObject* key, StkId val) {
  TObject tmobj;
  for (int loop = 0; loop < MAXTAGLOOP; loop++) {
    const TObject* tm;
    if (ttistable(t)) {
      Table* h = hvalue(t);
      TObject* oldval = luaH_set(L, h, key);
      // An existing non-nil field is overwritten directly. __newindex is consulted only when the
      // field is still nil.
      if (!ttisnil(oldval) || (tm = fasttm(L, h->metatable, TM_NEWINDEX)) == NULL) {
        setobj2t(oldval, val);
        return;
      }
    } else {
      tm = luaT_gettmbyobj(L, t, TM_NEWINDEX);
      if (ttisnil(tm)) luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(tm)) {
      callTM(L, tm, t, key, val);
      return;
    }
    setobj(&tmobj, tm);
    t = &tmobj;
  }
  luaG_runerror(L, "loop in settable");
}

static int call_binTM(lua_State* L, const TObject* p1, const TObject* p2, StkId res, TMS event) {
  // The left operand's handler wins, and the right one is asked only if the left is nil. A non-nil
  // left handler that is not a function makes the operation fail without trying the right. Returns
  // 0 so that the caller can raise its own error.
  const TObject* tm = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm)) tm = luaT_gettmbyobj(L, p2, event);
  if (!ttisfunction(tm)) return 0;
  callTMres(L, res, tm, p1, p2);
  return 1;
}

// Equality handlers count only if both metatables agree on the same one. The identical-metatable
// case returns early and saves the second lookup.
static const TObject* get_compTM(lua_State* L, Table* mt1, Table* mt2, TMS event) {
  const TObject* tm1 = fasttm(L, mt1, event);
  if (tm1 == NULL) return NULL;
  if (mt1 == mt2) return tm1;
  const TObject* tm2 = fasttm(L, mt2, event);
  if (tm2 == NULL) return NULL;
  if (luaO_rawequalObj(tm1, tm2)) return tm1;
  return NULL;
}

// Returns -1 when the operands do not share a handler, otherwise 0 or 1. Callers must compare with
// -1 before using the result as a truth value.
static int call_orderTM(lua_State* L, const TObject* p1, const TObject* p2, TMS event) {
  const TObject* tm1 = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm1)) return -1;
  const TObject* tm2 = luaT_gettmbyobj(L, p2, event);
  if (!luaO_rawequalObj(tm1, tm2)) return -1;
  TObject f;
  setobj(&f, tm1);
  luaD_checkstack(L, 1);
  // The result goes to L->top, one slot above the live values, and is read at once, before
  // anything else can reuse that slot.
  callTMres(L, L->top, &f, p1, p2);
  return !l_isfalse(L->top);
}

// Byte-wise comparison of 8-bit strings, embedded zeros included (the "C" locale collation).
static int l_strcmp(const TString* ls, const TString* rs) {
  size_t ll = ls->tsv.len, lr = rs->tsv.len;
  // Only the common length is compared, then the shorter string sorts first: "ab" against "abc"
  // matches for two bytes and gives -1, while "b" against "abc" is decided by the first byte.
  int temp = memcmp(getstr(ls), getstr(rs), ll < lr ? ll : lr);
  if (temp != 0) return temp;
  return (ll < lr) ? -1 : (ll > lr) ? 1 : 0;
}

// Operands of different types raise an error before any handler is tried, so a number and a
// numeric string are never ordered. Wide strings have no built-in order here and depend on a
// handler.
int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r) {
  int res;
  if (ttype(l) != ttype(r)) luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) < nvalue(r);
  if (ttisstring(l)) return l_strcmp(tsvalue(l), tsvalue(r)) < 0;
  if ((res = call_orderTM(L, l, r, TM_LT)) != -1) return res;
  luaG_ordererror(L, l, r);
}

static int luaV_lessequal(lua_State* L, const TObject* l, const TObject* r) {
  int res;
  if (ttype(l) != ttype(r)) luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) <= nvalue(r);
  if (ttisstring(l)) return l_strcmp(tsvalue(l), tsvalue(r)) <= 0;
  if ((res = call_orderTM(L, l, r, TM_LE)) != -1) return res;
  // Without __le, l <= r is computed as not (r < l), hence the swapped operands and the negated
  // result.
  if ((res = call_orderTM(L, r, l, TM_LT)) != -1) return !res;
  luaG_ordererror(L, l, r);
}

// Both values must have the same type, because the switch reads t2 through the type of t1; OP_EQ
// checks this first. Just tables and userdata can reach a handler, and identical objects are equal
// without one.
int luaV_equalval(lua_State* L, const TObject* t1, const TObject* t2) {
  const TObject* tm;
  switch (ttype(t1)) {
    case LUA_TNIL: return 1;
    case LUA_TNUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN: return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA: return pvalue(t1) == pvalue(t2);
    case LUA_TUSERDATA:
      if (uvalue(t1) == uvalue(t2)) return 1;
      tm = get_compTM(L, uvalue(t1)->uv.metatable, uvalue(t2)->uv.metatable, TM_EQ);
      break;
    case LUA_TTABLE:
      if (hvalue(t1) == hvalue(t2)) return 1;
      tm = get_compTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
      break;
    default: return gcvalue(t1) == gcvalue(t2);
  }
  if (tm == NULL) return 0;
  TObject f;
  setobj(&f, tm);
  luaD_checkstack(L, 1);
  callTMres(L, L->top, &f, t1, t2);
  return !l_isfalse(L->top);
}

// Converts a number in place but fails for an 8-bit string, so mixing the two string kinds leads
// to the __concat handler or an error.
#define towstr(L, o) (ttiswstring(o) || luaV_towstring(L, o))

// Folds total stack values ending at base + last from right to left, leaving the result in the
// leftmost slot. Each pass joins as many convertible values as it can and counts the result as one
// operand of the next pass.
void luaV_concat(lua_State* L, int total, int last) {
  // The last operand that is a string of either kind decides between 8-bit and wide mode.
  bool wide = false;
  for (int j = 0; j < total; j++) {
    const TObject* o = L->base + last - j;
    if (ttisstring(o)) break;
    if (ttiswstring(o)) {
      wide = true;
      break;
    }
  }
  do {
    // Recomputed in each pass, because a handler called in the previous one may have moved the
    // stack.
    StkId top = L->base + last + 1;
    int n = 2;  // elements handled in this pass (at least 2)
    bool ok = wide ? (towstr(L, top - 2) && towstr(L, top - 1)) : (tostring(L, top - 2) && tostring(L, top - 1));
    if (!ok) {
      if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) luaG_concaterror(L, top - 2, top - 1);
    } else if (tsvalue(top - 1)->tsv.len > 0) {  // an empty right operand leaves the left one
      size_t unit = wide ? sizeof(lua_WChar) : 1;
      // The limit is counted in units of the chosen width and leaves room for the string header
      // and a terminator. Comparing l with limit - tl avoids adding first and wrapping around.
      size_t limit = (MAX_SIZET - sizeof(TString)) / unit - 1;
      size_t tl = tsvalue(top - 1)->tsv.len;
      auto add = [&](size_t l) {
        if (l > limit - tl) luaG_runerror(L, "string size overflow");
        tl += l;
      };
      add(tsvalue(top - 2)->tsv.len);
      // Gathering stops at the first value that will not convert, such as a table; that one is
      // handled in the next pass.
      while (n < total && (wide ? towstr(L, top - n - 1) : tostring(L, top - n - 1))) {
        add(tsvalue(top - n - 1)->tsv.len);
        n++;
      }
      char* buffer = luaZ_openspace(L, &G(L)->buff, tl * unit);
      size_t pos = 0;
      // Counts down because top - n is the leftmost operand, so the pieces enter the buffer in
      // source order.
      for (int i = n; i > 0; i--) {
        size_t l = tsvalue(top - i)->tsv.len * unit;
        memcpy(buffer + pos, getstr(tsvalue(top - i)), l);
        pos += l;
      }
      if (wide) {
        setwsvalue(top - n, luaS_newlwstr(L, cast(const lua_WChar*, buffer), tl));
      } else {
        setsvalue2s(top - n, luaS_newlstr(L, buffer, tl));
      }
    }
    // For t .. "a" .. "b" with a table t, the first pass joins two strings and total drops from 3
    // to 2. The second pass then offers t and "ab" to __concat.
    total -= n - 1;
    last -= n - 1;
  } while (total > 1);
}

// Works on 32-bit unsigned values. Shift counts are reduced to 0 to 31, which keeps the C++ shift
// defined: 1 shifted left by 33 gives 2. OP_POW is exclusive or here, so 6 and 3 give 5.
static inline lua_Number bitop(OpCode op, lua_Number nb, lua_Number nc) {
  unsigned int b = luaO_num2u32(nb), c = luaO_num2u32(nc), r;
  switch (op) {
    case OP_BAND: r = b & c; break;
    case OP_BOR: r = b | c; break;
    case OP_SHL: r = b << (c & 31); break;
    case OP_SHR: r = b >> (c & 31); break;
    default: r = b ^ c; break;  // OP_POW
  }
  return cast(lua_Number, r);
}

// Arithmetic when an operand is not a number: coercion, the global __pow, or a binary handler.
static void Arith(lua_State* L, StkId ra, const TObject* rb, const TObject* rc, TMS op) {
  TObject tempb, tempc;
  const TObject *b, *c;
  // Both operands must convert before any arithmetic is done; if either fails, the original values
  // go to the handler, not the converted ones.
  if ((b = luaV_tonumber(rb, &tempb)) != NULL && (c = luaV_tonumber(rc, &tempc)) != NULL) {
    switch (op) {
      case TM_ADD: setnvalue(ra, nvalue(b) + nvalue(c)); break;
      case TM_SUB: setnvalue(ra, nvalue(b) - nvalue(c)); break;
      case TM_MUL: setnvalue(ra, nvalue(b) * nvalue(c)); break;
      case TM_DIV: setnvalue(ra, nvalue(b) / nvalue(c)); break;
      case TM_POW: {
        // The function is found by a raw lookup in the thread's globals, so no __index handler on
        // the global table takes part.
        const TObject* f = ttistable(gt(L)) ? luaH_getstr(hvalue(gt(L)), G(L)->tmname[TM_POW]) : &luaO_nilobject;
        if (!ttisfunction(f)) luaG_runerror(L, "`__pow' (`^' operator) is not a function");
        TObject fn, nb, nc;
        setobj(&fn, f);
        setobj(&nb, b);
        setobj(&nc, c);
        callTMres(L, ra, &fn, &nb, &nc);
        break;
      }
      default: lua_assert(0); break;
    }
  } else if (!call_binTM(L, rb, rc, ra, op)) {
    luaG_aritherror(L, rb, rc);
  }
}

// Register and constant access for the current instruction.
#define RA(i) (base + GETARG_A(i))
#define RB(i) (base + GETARG_B(i))
// One operand field addresses registers and constants alike: values below MAXSTACK are registers,
// and MAXSTACK + 3 names k[3].
#define RKB(i) ((GETARG_B(i) < MAXSTACK) ? RB(i) : k + GETARG_B(i) - MAXSTACK)
#define RKC(i) ((GETARG_C(i) < MAXSTACK) ? base + GETARG_C(i) : k + GETARG_C(i) - MAXSTACK)
#define KBx(i) (k + GETARG_Bx(i))

#define dojump(pc, i) ((pc) += (i))

// Array slot of a numeric key inside the array part, else NULL (the common case of t[i]).
static inline TObject* arrayslot(Table* h, const TObject* key) {
  if (ttisnumber(key)) {
    lua_Number n = nvalue(key);
    // The range test comes before the cast, so the conversion to int cannot overflow, and NaN
    // fails it too. Key 3 gives array[2], while 2.5 truncates to 2, no longer matches and returns
    // NULL.
    if (n >= 1 && n <= h->sizearray) {
      int ik = cast(int, n);
      if (cast(lua_Number, ik) == n) return &h->array[ik - 1];
    }
  }
  return NULL;
}

// Runs x with the frame's pc published (errors and calls read it) and reloads what it may move.
#define Protect(x) { L->ci->savedpc = pc; x; base = L->base; }

// The number case neither calls nor allocates, so it skips Protect. Everything else goes to Arith,
// after which base is reloaded.
#define arith_op(op, tm) { \
    TObject* rb = RKB(i); TObject* rc = RKC(i); \
    if (ttisnumber(rb) && ttisnumber(rc)) { setnvalue(ra, nvalue(rb) op nvalue(rc)); } \
    else Protect(Arith(L, ra, rb, rc, tm)); }

// Unlike arith_op, there is no coercion and no handler: even a numeric string operand raises an
// error.
#define bit_op(o) { \
    TObject* rb = RKB(i); TObject* rc = RKC(i); \
    if (ttisnumber(rb) && ttisnumber(rc)) { setnvalue(ra, bitop(o, nvalue(rb), nvalue(rc))); } \
    else Protect(luaG_aritherror(L, rb, rc)); }

// Lua-to-Lua calls and returns stay inside this loop by switching L->ci and jumping to reentry, so
// they do not deepen the C stack. It returns the first result when the frame was entered from C,
// or NULL when a C function yielded.
StkId luaV_execute(lua_State* L) {
  LClosure* cl;
  TObject* k;
  StkId base;
  const Instruction* pc;
reentry:  // entry point for a new or resumed Lua frame
  lua_assert(isLua(L->ci));
  // All cached locals are rebuilt from L->ci, so code that jumps here must first have set up
  // savedpc and L->base. The running closure sits one slot below base.
  pc = L->ci->savedpc;
  base = L->base;
  cl = &clvalue(base - 1)->l;
  k = cl->p->k;
  for (;;) {
    // pc moves on before the instruction runs, so jump offsets count from the next instruction and
    // a saved pc lies one past the current one.
    const Instruction i = *pc++;
    if (L->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT)) {
      traceexec(L, pc);
      // A hook may have reallocated the stack, so base is refreshed before ra is derived from it.
      base = L->base;
    }
    StkId ra = RA(i);
    switch (GET_OPCODE(i)) {
      case OP_MOVE: setobjs2s(ra, RB(i)); break;
      case OP_LOADK: setobj2s(ra, KBx(i)); break;
      case OP_LOADBOOL:
        setbvalue(ra, GETARG_B(i));
        if (GETARG_C(i)) pc++;
        break;
      case OP_LOADNIL: {
        TObject* rb = RB(i);
        // Clears registers from B down to A, both included, and at least one.
        do {
          setnilvalue(rb--);
        } while (rb >= ra);
        break;
      }
      case OP_GETUPVAL: setobj2s(ra, cl->upvals[GETARG_B(i)]->v); break;
      case OP_GETGLOBAL: {
        TObject* rb = KBx(i);
        if (ttistable(&cl->g)) {
          const TObject* v = luaH_getstr(hvalue(&cl->g), tsvalue(rb));
          // A non-nil raw value settles the access without handlers. Only nil or a non-table
          // environment takes the slower route.
          if (!ttisnil(v)) {
            setobj2s(ra, v);
            break;
          }
        }
        Protect(luaV_gettable(L, &cl->g, rb, ra));
        break;
      }
      case OP_GETTABLE: {
        StkId rb = RB(i);
        TObject* rc = RKC(i);
        if (ttistable(rb)) {
          const TObject* v = arrayslot(hvalue(rb), rc);
          if (v == NULL) v = luaH_get(hvalue(rb), rc);
          if (!ttisnil(v)) {
            setobj2s(ra, v);
            break;
          }
        }
        Protect(luaV_gettable(L, rb, rc, ra));
        break;
      }
      case OP_SETGLOBAL: Protect(luaV_settable(L, &cl->g, KBx(i), ra)); break;
      case OP_SETUPVAL: {
        UpVal* uv = cl->upvals[GETARG_B(i)];
        setobj(uv->v, ra);
        break;
      }
      case OP_SETTABLE: {
        TObject* rb = RKB(i);
        TObject* rc = RKC(i);
        if (ttistable(ra)) {
          TObject* slot = arrayslot(hvalue(ra), rb);
          if (slot == NULL) slot = cast(TObject*, luaH_get(hvalue(ra), rb));
          // The fast path only overwrites an existing value. A nil result may be a shared constant
          // rather than a slot of this table, so new keys go through luaV_settable, which also
          // checks __newindex.
          if (!ttisnil(slot)) {
            setobj2t(slot, rc);
            break;
          }
        }
        Protect(luaV_settable(L, ra, rb, rc));
        break;
      }
      case OP_NEWTABLE: {
        int b = fb2int(GETARG_B(i));
        // The table is stored in its register before the collector may run, otherwise nothing
        // would refer to it yet.
        Protect(sethvalue(ra, luaH_new(L, b, GETARG_C(i))); luaC_checkGC(L));
        break;
      }
      case OP_SELF: {
        StkId rb = RB(i);
        TObject* rc = RKC(i);
        // The object is copied before ra is written, because ra and rb may be the same register.
        // It becomes the first argument of the method call.
        setobjs2s(ra + 1, rb);
        if (ttistable(ra + 1)) {
          const TObject* v = luaH_get(hvalue(ra + 1), rc);
          if (!ttisnil(v)) {
            setobj2s(ra, v);
            break;
          }
        }
        Protect(luaV_gettable(L, rb, rc, ra));
        break;
      }
      case OP_ADD: arith_op(+, TM_ADD); break;
      case OP_SUB: arith_op(-, TM_SUB); break;
      case OP_MUL: arith_op(*, TM_MUL); break;
      case OP_DIV: arith_op(/, TM_DIV); break;
      case OP_BAND: bit_op(OP_BAND); break;
      case OP_BOR: bit_op(OP_BOR); break;
      case OP_SHL: bit_op(OP_SHL); break;
      case OP_SHR: bit_op(OP_SHR); break;
      case OP_POW: {
        TObject* rb = RKB(i);
        TObject* rc = RKC(i);
        // Two numbers are combined as bits. If either is not a number, Arith takes over and, when
        // both convert, calls the global __pow.
        if (ttisnumber(rb) && ttisnumber(rc)) {
          setnvalue(ra, bitop(OP_POW, nvalue(rb), nvalue(rc)));
        } else {
          Protect(Arith(L, ra, rb, rc, TM_POW));
        }
        break;
      }
      case OP_UNM: {
        StkId rb = RB(i);
        if (ttisnumber(rb)) {
          setnvalue(ra, -nvalue(rb));
        } else {
          TObject temp;
          const TObject* n = luaV_tonumber(rb, &temp);
          if (n) {
            setnvalue(ra, -nvalue(n));
          } else {
            TObject nil;
            setnilvalue(&nil);
            // The handler is binary, so a nil fills the place of the second operand.
            Protect(if (!call_binTM(L, rb, &nil, ra, TM_UNM)) luaG_aritherror(L, rb, &nil));
          }
        }
        break;
      }
      case OP_NOT: {
        int res = l_isfalse(RB(i));
        setbvalue(ra, res);
        break;
      }
      case OP_CONCAT: {
        int b = GETARG_B(i);
        int c = GETARG_C(i);
        Protect(luaV_concat(L, c - b + 1, c));
        // luaV_concat leaves the result in register B. Both addresses are worked out again because
        // the stack may have moved, and the copy is made before the collector runs.
        setobjs2s(RA(i), base + b);
        Protect(luaC_checkGC(L));
        break;
      }
      case OP_JMP: dojump(pc, GETARG_sBx(i)); break;
      case OP_EQ: {
        TObject* rb = RKB(i);
        TObject* rc = RKC(i);
        int res;
        if (ttype(rb) != ttype(rc))
          res = 0;
        else if (ttisnumber(rb))
          res = nvalue(rb) == nvalue(rc);
        else if (ttype(rb) != LUA_TTABLE && ttype(rb) != LUA_TUSERDATA)
          res = luaV_equalval(L, rb, rc);
        else
          Protect(res = luaV_equalval(L, rb, rc));
        // pc is at the jump that follows each test. A mismatch steps over it; a match performs it
        // in place, where the extra 1 accounts for the jump itself. With pc at 5 and an offset of
        // 3, execution continues at 9.
        if (res != GETARG_A(i))
          pc++;
        else
          dojump(pc, GETARG_sBx(*pc) + 1);
        break;
      }
      case OP_LT: {
        TObject* rb = RKB(i);
        TObject* rc = RKC(i);
        int res;
        if (ttisnumber(rb) && ttisnumber(rc))
          res = nvalue(rb) < nvalue(rc);
        else
          Protect(res = luaV_lessthan(L, rb, rc));
        if (res != GETARG_A(i))
          pc++;
        else
          dojump(pc, GETARG_sBx(*pc) + 1);
        break;
      }
      case OP_LE: {
        TObject* rb = RKB(i);
        TObject* rc = RKC(i);
        int res;
        if (ttisnumber(rb) && ttisnumber(rc))
          res = nvalue(rb) <= nvalue(rc);
        else
          Protect(res = luaV_lessequal(L, rb, rc));
        if (res != GETARG_A(i))
          pc++;
        else
          dojump(pc, GETARG_sBx(*pc) + 1);
        break;
      }
      case OP_TEST: {
        TObject* rb = RB(i);
        // With C equal to 1, a false value skips the jump, while a true one is copied to ra and
        // the jump is taken. The copy is what lets a logical expression yield its operand instead
        // of a boolean.
        if (l_isfalse(rb) == GETARG_C(i)) {
          pc++;
        } else {
          setobjs2s(ra, rb);
          dojump(pc, GETARG_sBx(*pc) + 1);
        }
        break;
      }
      case OP_CALL: {
        int b = GETARG_B(i);
        // Both counts are stored plus one. B = 3 means two arguments, so the top is ra + 3; C = 2
        // asks for one result, and C = 0 gives -1, which keeps all results.
        int nresults = GETARG_C(i) - 1;
        if (b != 0) L->top = ra + b;  // else the previous instruction set the top
        L->ci->savedpc = pc;
        if (ttisfunction(ra) && !clvalue(ra)->c.isC) {
          // Fast path for the common Lua call: fixed parameters, room on the stack, no call hook.
          Proto* p = clvalue(ra)->l.p;
          // These tests ensure that neither the frame array nor the stack has to grow, so ra
          // remains valid while the frame is built by hand. Other calls go through luaD_precall.
          if (!p->is_vararg && !(L->hookmask & LUA_MASKCALL) && L->ci + 1 < L->end_ci &&
              L->stack_last - L->top > p->maxstacksize) {
            CallInfo* nci = ++L->ci;
            nci->func = ra;
            L->base = nci->base = ra + 1;
            nci->top = L->base + p->maxstacksize;
            nci->savedpc = p->code;
            nci->tailcalls = 0;
            nci->nresults = 0;
            nci->state = CI_LUA;
            // Missing arguments and the remaining registers become nil, so the new function does
            // not see leftovers from earlier calls.
            for (StkId st = L->top; st < nci->top; st++) setnilvalue(st);
            L->top = nci->top;
            (nci - 1)->state |= CI_CALLING;
            goto reentry;
          }
        }
        // A non-null result means a C function has already run and its results start there; NULL
        // means a new Lua frame is ready.
        StkId firstResult = luaD_precall(L, ra);
        if (firstResult) {
          if (firstResult > L->top) return NULL;  // the C function yielded
          luaD_poscall(L, nresults, firstResult);
          // With a fixed count the top returns to the frame's limit. With an open count it stays
          // after the last result, where the next instruction reads it.
          if (nresults >= 0) L->top = L->ci->top;
          base = L->base;
        } else {  // a Lua function: run it in this loop
          (L->ci - 1)->state |= CI_CALLING;
          goto reentry;
        }
        break;
      }
      case OP_TAILCALL: {
        int b = GETARG_B(i);
        if (b != 0) L->top = ra + b;
        L->ci->savedpc = pc;
        StkId firstResult = luaD_precall(L, ra);
        if (firstResult) {  // a C function ran; the following OP_RETURN returns its results
          if (firstResult > L->top) return NULL;
          luaD_poscall(L, LUA_MULTRET, firstResult);
          base = L->base;
          break;
        }
        // Lua function: move the new frame down over the calling one.
        CallInfo* ci = L->ci - 1;
        CallInfo* nci = L->ci;
        // Captured variables must be moved out of the calling frame before its registers are
        // overwritten below.
        if (L->openupval) luaF_close(L, ci->base);
        StkId func = ci->base - 1;
        StkId pfunc = nci->base - 1;
        int size = cast(int, nci->top - pfunc);
        // Copying upward is correct for the overlapping ranges, because the destination lies below
        // the source. The function slot moves along with its registers.
        for (int aux = 0; aux < size; aux++) setobjs2s(func + aux, pfunc + aux);
        ci->top = L->top = func + size;
        ci->savedpc = nci->savedpc;
        ci->tailcalls++;
        ci->func = func;
        // The callee now occupies the caller's frame entry, so a chain of tail calls does not use
        // up frames. The tailcalls counter records the frames replaced this way.
        L->ci--;
        L->base = L->ci->base;
        goto reentry;
      }
      case OP_RETURN: {
        int b = GETARG_B(i);
        if (b != 0) L->top = ra + b - 1;
        // Closures may outlive this frame, so its captured variables are detached before the
        // registers are given up.
        if (L->openupval) luaF_close(L, base);
        L->ci->savedpc = pc;
        CallInfo* prev = L->ci - 1;
        if (!(prev->state & CI_CALLING)) return ra;  // entered from C: the caller completes the return
        prev->state &= ~CI_CALLING;
        // The caller's saved pc is one past its OP_CALL, so stepping back finds the number of
        // results it asked for.
        int nresults = GETARG_C(*(prev->savedpc - 1)) - 1;
        luaD_poscall(L, nresults, ra);
        if (nresults >= 0) L->top = L->ci->top;
        goto reentry;
      }
      case OP_FORLOOP: {
        if (!ttisnumber(ra)) Protect(luaG_runerror(L, "`for' initial value must be a number"));
        if (!ttisnumber(ra + 1)) {
          TObject tmp;
          const TObject* plimit = luaV_tonumber(ra + 1, &tmp);
          if (plimit == NULL) Protect(luaG_runerror(L, "`for' limit must be a number"));
          // The converted limit is written back, so a numeric string is converted once and later
          // rounds see a number. The initial value gets no such conversion and must already be a
          // number.
          setobj(ra + 1, plimit);
        }
        if (!ttisnumber(ra + 2)) {
          TObject tmp;
          const TObject* pstep = luaV_tonumber(ra + 2, &tmp);
          if (pstep == NULL) Protect(luaG_runerror(L, "`for' step must be a number"));
          setobj(ra + 2, pstep);
        }
        lua_Number step = nvalue(ra + 2);
        lua_Number idx = nvalue(ra) + step;
        lua_Number limit = nvalue(ra + 1);
        // The step is added before the test. With index 9, step 1 and limit 10, the index becomes
        // 10 and the body runs; the next try gives 11, which is dropped, and the loop falls
        // through. A step of zero or less uses the reverse comparison.
        if (step > 0 ? idx <= limit : idx >= limit) {
          dojump(pc, GETARG_sBx(i));
          chgnvalue(ra, idx);
        }
        break;
      }
      case OP_TFORLOOP: {
        int nvar = GETARG_C(i) + 1;
        // With C = 1 there are two loop variables at ra + 2 and ra + 3, so the call is built at ra
        // + 4. Calling a copy leaves the generator and its state in place for the next round.
        StkId cb = ra + nvar + 2;  // call base, above the loop variables
        setobjs2s(cb, ra);
        setobjs2s(cb + 1, ra + 1);
        setobjs2s(cb + 2, ra + 2);
        L->top = cb + 3;
        Protect(luaD_call(L, cb, nvar));
        L->top = L->ci->top;
        // The call may have moved the stack, so ra is derived from the new base, and now points at
        // the first loop variable.
        ra = RA(i) + 2;
        cb = ra + nvar;
        do {
          nvar--;
          setobjs2s(ra + nvar, cb + nvar);
        } while (nvar > 0);
        if (ttisnil(ra))
          pc++;  // skip the jump back: the loop ends
        else
          dojump(pc, GETARG_sBx(*pc) + 1);
        break;
      }
      case OP_TFORPREP: {
        if (ttistable(ra)) {
          // For a plain table the table becomes the state and the global next becomes the
          // generator. It is copied first, since the following store overwrites ra.
          setobjs2s(ra + 1, ra);
          const TObject* nx = ttistable(gt(L)) ? luaH_getstr(hvalue(gt(L)), luaS_newliteral(L, "next")) : &luaO_nilobject;
          setobj2s(ra, nx);
        }
        dojump(pc, GETARG_sBx(i));
        break;
      }
      case OP_SETLIST:
      case OP_SETLISTO: {
        int bc = GETARG_Bx(i);
        int n;
        if (GET_OPCODE(i) == OP_SETLIST) {
          // The low bits of Bx hold the item count minus one and the rest the index offset. With a
          // flush size of 32, Bx = 34 stores three items at indices 33 to 35.
          n = (bc & (LFIELDS_PER_FLUSH - 1)) + 1;
        } else {
          // The count is everything between the table and the open top, so it has to be taken
          // before the top is reset.
          n = cast(int, L->top - ra) - 1;
          L->top = L->ci->top;
        }
        if (!ttistable(ra)) break;
        Table* h = hvalue(ra);
        bc &= ~(LFIELDS_PER_FLUSH - 1);
        for (; n > 0; n--) {
          TObject* slot;
          Protect(slot = luaH_setnum(L, h, bc + n));
          setobj2t(slot, ra + n);
        }
        break;
      }
      case OP_CLOSE: luaF_close(L, ra); break;
      case OP_CLOSURE: {
        Proto* p = cl->p->p[GETARG_Bx(i)];
        int nup = p->nups;
        Closure* ncl;
        Protect(ncl = luaF_newLclosure(L, nup, &cl->g));
        ncl->l.p = p;
        // Each upvalue is described by one instruction after OP_CLOSURE. They are read as data,
        // and advancing pc here keeps them from being executed.
        for (int j = 0; j < nup; j++, pc++) {
          if (GET_OPCODE(*pc) == OP_GETUPVAL) {
            // A variable already captured by the enclosing function is shared through the same
            // UpVal, so writes by either closure are seen by both.
            ncl->l.upvals[j] = cl->upvals[GETARG_B(*pc)];
          } else {
            lua_assert(GET_OPCODE(*pc) == OP_MOVE);
            Protect(ncl->l.upvals[j] = luaF_findupval(L, base + GETARG_B(*pc)));
          }
        }
        // The closure is stored once its upvalues are filled and before the collector may run, so
        // it is complete and reachable by then.
        setclvalue(ra, ncl);
        Protect(luaC_checkGC(L));
        break;
      }
    }
  }
}
