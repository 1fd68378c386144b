// The public C API: stack access, pushes that grow the stack, tables, calls, loading and the dialect's additions.
#include <cstring>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lundump.h"
#include "lvm.h"
#include "lzio.h"


// C code reaches Lua values here by index: index2adr and its read and write variants turn an index
// into an address, and values are then copied to or from the top of the stack. L->base and L->top
// are the state the functions share, with arguments taken from the top and results left there.
// Growing the stack can move it, so code that needs an address across such a step grows first and
// resolves afterwards, or keeps copies or byte offsets. Functions that create an object give the
// collector its turn beforehand, while the new object does not yet exist. Protected calls and
// loading go through luaD functions, which return a status.
#define LUA_SIGNATURE_0 '\033'

// Before a push: when the frame limit is reached and at most one slot is left, the stack doubles.
static inline void api_growpush(lua_State* L) {
  // The second test alone would grow stacks whose frame still has room; the first keeps the common
  // push cheap. Growth may reallocate the stack, so no StkId taken before this call may be used
  // after it.
  if (L->top >= L->ci->top && L->stack_last - L->top <= 1) luaD_growstack(L, 1);
}
#define api_incr_top(L) (L->top++)

// The checks run from the nearest range to the farthest: relative to top, registry array, the two
// fixed pseudo-indices, then upvalues of the running C function. LUA_GLOBALSINDEX - 1 gives idx 1
// and so upvalue[0]. Upvalue indices give NULL when the running function is not a C function or
// has fewer upvalues.
static TObject* negindex(lua_State* L, int idx) {
  if (idx > LUA_REGISTRYINDEX) return L->top + idx;
  if (idx < LUA_REGISTRYARRAYBASE) {  // registry array: raw read of the integer key
    // The index LUA_REGISTRYARRAYBASE - 3 reads registry[3]. A missing key yields the address of
    // the shared luaO_nilobject, and the cast drops its const, so callers that write must test for
    // that address.
    return cast(TObject*, luaH_getnum(hvalue(registry(L)), LUA_REGISTRYARRAYBASE - idx));
  }
  switch (idx) {
    case LUA_REGISTRYINDEX: return registry(L);
    case LUA_GLOBALSINDEX: return gt(L);
    default: {
      TObject* func = L->base - 1;
      idx = LUA_GLOBALSINDEX - idx;
      if (!iscfunction(func)) return NULL;
      return (idx <= clvalue(func)->c.nupvalues) ? &clvalue(func)->c.upvalue[idx - 1] : NULL;
    }
  }
}

// Address of an acceptable index, or NULL.
static TObject* index2adr(lua_State* L, int idx) {
  if (idx > 0) {
    TObject* o = L->base + (idx - 1);
    return (o >= L->top) ? NULL : o;
  }
  if (idx == 0) return NULL;
  TObject* o = negindex(L, idx);
  // With two values on the stack, -3 resolves to base - 1, the slot of the running function, and
  // is refused here. Pseudo-indices skip the test because their addresses do not lie in the frame.
  if (o != NULL && idx > LUA_REGISTRYINDEX && o < L->base) return NULL;
  return o;
}

// Address for reading: absent indices read as nil.
static const TObject* index2val(lua_State* L, int idx) {
  const TObject* o = index2adr(L, idx);
  return o ? o : &luaO_nilobject;
}

// Address for writing; a registry-array index creates its key (as lua_rawseti would).
static TObject* index2dst(lua_State* L, int idx) {
  if (idx < LUA_REGISTRYARRAYBASE) return luaH_setnum(L, hvalue(registry(L)), LUA_REGISTRYARRAYBASE - idx);
  TObject* o = index2adr(L, idx);
  // The shared nil object must stay nil for every reader, so it is never handed out as a
  // destination.
  return (o == &luaO_nilobject) ? NULL : o;
}

// NULL stands for both an absent index and a value that is not a table; the raw functions then
// read nil or drop the write instead of raising an error.
static Table* tableat(lua_State* L, int idx) {
  const TObject* t = index2val(L, idx);
  return ttistable(t) ? hvalue(t) : NULL;
}

// Returns 0 without raising when the frame would exceed LUA_MAXCSTACK or size is negative. On
// success the frame limit is raised too, so that the reserved slots count as the frame's own.
LUA_API int lua_checkstack(lua_State* L, int size) {
  if ((L->top - L->base + size) > LUA_MAXCSTACK || size < 0) return 0;
  luaD_checkstack(L, size);
  if (L->ci->top < L->top + size) L->ci->top = L->top + size;
  return 1;
}

LUA_API void lua_xmove(lua_State* from, lua_State* to, int n) {
  if (from == to) return;
  // Lowering top first leaves the values in place above it, so from->top + i walks them from the
  // deepest up and their order is kept in the target.
  from->top -= n;
  for (int i = 0; i < n; i++) {
    api_growpush(to);
    setobj2s(to->top, from->top + i);
    api_incr_top(to);
  }
}

LUA_API lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf) {
  lua_CFunction old = G(L)->panic;
  G(L)->panic = panicf;
  return old;
}

LUA_API lua_State* lua_newthread(lua_State* L) {
  luaC_checkGC(L);
  lua_State* L1 = luaE_newthread(L);
  api_growpush(L);
  setthvalue(L->top, L1);
  api_incr_top(L);
  return L1;
}

// Basic stack manipulation.

LUA_API int lua_gettop(lua_State* L) { return cast(int, L->top - L->base); }

LUA_API void lua_settop(lua_State* L, int idx) {
  if (idx >= 0) {
    // Checked only when the new top would pass stack_last; luaD_checkstack may move the stack,
    // which is why base + idx is computed afresh in the lines below.
    if (L->base + idx > L->stack_last) luaD_checkstack(L, cast(int, L->base + idx - L->top));
    while (L->top < L->base + idx) setnilvalue(L->top++);
    L->top = L->base + idx;
  } else {
    // With three values, index -1 leaves top alone and -2 drops one, so lua_settop(L, -n - 1) pops
    // n values.
    L->top += idx + 1;  // `subtract' index (index is negative)
  }
}

LUA_API void lua_remove(lua_State* L, int idx) {
  StkId p = index2adr(L, idx);
  // Pseudo-indices resolve outside the frame and are ignored, as there is nothing to shift for
  // them.
  if (p == NULL || p < L->base || p >= L->top) return;
  while (++p < L->top) setobjs2s(p - 1, p);
  L->top--;
}

LUA_API void lua_insert(lua_State* L, int idx) {
  StkId p = index2adr(L, idx);
  if (p == NULL || p < L->base || p >= L->top) return;
  // Shifting starts at the free slot at top, which briefly holds the old top value; the last line
  // then copies it from there down into p. Top itself does not change.
  for (StkId q = L->top; q > p; q--) setobjs2s(q, q - 1);
  setobjs2s(p, L->top);
}

LUA_API void lua_replace(lua_State* L, int idx) {
  TObject v;
  setobj(&v, L->top - 1);
  // Resolved before the pop, so a relative index still counts the value being stored: -2 means the
  // slot just below it.
  TObject* o = index2dst(L, idx);
  if (o) setobj(o, &v);
  L->top--;
}

LUA_API void lua_pushvalue(lua_State* L, int idx) {
  // Growing must precede index2val, whose result may point into the old stack block.
  api_growpush(L);
  setobj2s(L->top, index2val(L, idx));
  api_incr_top(L);
}

// Access functions (stack -> C).

LUA_API int lua_type(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  // LUA_TNONE marks an index with no slot, while a missing registry-array key has the nil object's
  // address and reports nil.
  return (o == NULL) ? LUA_TNONE : ttype(o);
}

LUA_API const char* lua_typename(lua_State* L, int t) {
  (void)L;
  if (t == LUA_TNONE) return "no value";
  if (t < 0 || t >= NUM_TAGS) return "?";
  return luaT_typenames[t];
}

LUA_API int lua_iscfunction(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  return (o == NULL) ? 0 : iscfunction(o);
}

LUA_API int lua_isnumber(lua_State* L, int idx) {
  TObject n;
  const TObject* o = index2adr(L, idx);
  return (o != NULL && tonumber(o, &n));
}

LUA_API int lua_isstring(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  // Numbers count because they convert on demand. Wide strings count as well, though lua_tostring
  // has no case of its own for them, so a true result does not promise a byte string.
  return (t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TWSTRING);
}

LUA_API int lua_isuserdata(lua_State* L, int idx) {
  const TObject* o = index2adr(L, idx);
  return (o != NULL && (ttisuserdata(o) || ttislightuserdata(o)));
}

LUA_API int lua_rawequal(lua_State* L, int index1, int index2) {
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : luaO_rawequalObj(o1, o2);
}

LUA_API int lua_equal(lua_State* L, int index1, int index2) {
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  if (o1 == NULL || o2 == NULL) return 0;
  TObject a = *o1, b = *o2;  // the comparison may call metamethods and move the stack
  return equalobj(L, &a, &b);
}

LUA_API int lua_lessthan(lua_State* L, int index1, int index2) {
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  if (o1 == NULL || o2 == NULL) return 0;
  TObject a = *o1, b = *o2;
  return luaV_lessthan(L, &a, &b);
}

LUA_API lua_Number lua_tonumber(lua_State* L, int idx) {
  TObject n;
  const TObject* o = index2adr(L, idx);
  if (o != NULL && tonumber(o, &n)) return nvalue(o);
  return 0;
}

LUA_API int lua_toboolean(lua_State* L, int idx) {
  const TObject* o = index2adr(L, idx);
  // An absent index counts as false, just like nil and false.
  return (o != NULL) && !l_isfalse(o);
}

// A number is converted in its own slot, so the stack value itself becomes a string. Doing this to
// a key during a lua_next traversal changes the key and confuses the next step.
LUA_API const char* lua_tostring(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  // The shared nil object is turned away before the conversion below, which writes to the address
  // it is given.
  if (o == NULL || o == &luaO_nilobject) return NULL;
  if (ttisstring(o)) return svalue(o);
  if (ttisnumber(o)) {
    luaC_checkGC(L);
    o = index2adr(L, idx);  // the collector may have moved nothing, but be exact
    luaV_tostring(L, o);
    return svalue(o);
  }
  return NULL;
}

LUA_API const lua_WChar* lua_towstring(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL || o == &luaO_nilobject) return NULL;
  if (ttiswstring(o)) return wsvalue(o);
  if (ttisnumber(o)) {
    luaC_checkGC(L);
    o = index2adr(L, idx);
    luaV_towstring(L, o);
    return wsvalue(o);
  }
  return NULL;
}

LUA_API size_t lua_strlen(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL || o == &luaO_nilobject) return 0;
  // The length of a wide string is counted in 16-bit units, not bytes; the buffer code multiplies
  // it by sizeof(lua_WChar).
  if (ttisanystring(o)) return tsvalue(o)->tsv.len;
  if (ttisnumber(o)) {
    luaV_tostring(L, o);
    return tsvalue(o)->tsv.len;
  }
  return 0;
}

LUA_API lua_CFunction lua_tocfunction(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  return (o == NULL || !iscfunction(o)) ? NULL : clvalue(o)->c.f;
}

LUA_API void* lua_touserdata(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TUSERDATA: {
      Udata* u = uvalue(o);
      // Boxed userdata hold one pointer in their block, and that stored pointer is returned rather
      // than the block's address.
      if (udata_isboxed(u)) return *cast(void**, udata_block(u));
      return udata_block(u);
    }
    case LUA_TLIGHTUSERDATA: return pvalue(o);
    default: return NULL;
  }
}

LUA_API lua_State* lua_tothread(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  return (o == NULL || !ttisthread(o)) ? NULL : thvalue(o);
}

LUA_API const void* lua_topointer(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TTABLE: return hvalue(o);
    case LUA_TFUNCTION: return clvalue(o);
    case LUA_TTHREAD: return thvalue(o);
    case LUA_TUSERDATA:
    // Going through lua_touserdata makes a boxed pointer compare by the pointer it holds, not by
    // its box.
    case LUA_TLIGHTUSERDATA: return lua_touserdata(L, idx);
    default: return NULL;
  }
}

// Push functions (C -> stack).

LUA_API void lua_pushnil(lua_State* L) {
  api_growpush(L);
  setnilvalue(L->top);
  api_incr_top(L);
}

LUA_API void lua_pushnumber(lua_State* L, lua_Number n) {
  api_growpush(L);
  setnvalue(L->top, n);
  api_incr_top(L);
}

LUA_API void lua_pushlstring(lua_State* L, const char* s, size_t len) {
  luaC_checkGC(L);
  // Zero length replaces s with a literal, so s may be NULL then. No collector step may come
  // between this creation and the store below, since nothing refers to the new string yet.
  TString* ts = luaS_newlstr(L, len ? s : "", len);
  api_growpush(L);
  setsvalue2s(L->top, ts);
  api_incr_top(L);
}

LUA_API void lua_pushstring(lua_State* L, const char* s) {
  if (s == NULL)
    lua_pushnil(L);
  else
    lua_pushlstring(L, s, strlen(s));
}

LUA_API void lua_pushlwstring(lua_State* L, const lua_WChar* s, size_t len) {
  static const lua_WChar empty[1] = {0};
  luaC_checkGC(L);
  TString* ts = luaS_newlwstr(L, len ? s : empty, len);
  api_growpush(L);
  setwsvalue(L->top, ts);
  api_incr_top(L);
}

LUA_API void lua_pushwstring(lua_State* L, const lua_WChar* s) {
  if (s == NULL) {
    lua_pushnil(L);
    return;
  }
  size_t n = 0;
  while (s[n]) n++;
  lua_pushlwstring(L, s, n);
}

LUA_API const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
  luaC_checkGC(L);
  return luaO_pushvfstring(L, fmt, argp);
}

LUA_API const char* lua_pushfstring(lua_State* L, const char* fmt, ...) {
  luaC_checkGC(L);
  va_list argp;
  va_start(argp, fmt);
  const char* ret = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return ret;
}

LUA_API void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n) {
  // The collector runs while the upvalues are still below top and thus reachable; the pop comes
  // after.
  luaC_checkGC(L);
  Closure* cl = luaF_newCclosure(L, n);
  cl->c.f = fn;
  // With n = 2 the lower value becomes upvalue[0] and the top one upvalue[1]. The closure then
  // takes the slot of the first popped value, or a fresh slot when n is 0.
  L->top -= n;
  while (n--) setobj2n(&cl->c.upvalue[n], L->top + n);
  api_growpush(L);
  setclvalue(L->top, cl);
  api_incr_top(L);
}

LUA_API void lua_pushboolean(lua_State* L, int b) {
  api_growpush(L);
  setbvalue(L->top, (b != 0));
  api_incr_top(L);
}

LUA_API void lua_pushlightuserdata(lua_State* L, void* p) {
  api_growpush(L);
  setpvalue(L->top, p);
  api_incr_top(L);
}

LUA_API void lua_pushboxedpointer(lua_State* L, void* p) {
  luaC_checkGC(L);
  Udata* u = luaS_newudata(L, sizeof(void*));
  u->uv.len = 1;  // odd length: a boxed pointer
  *cast(void**, udata_block(u)) = p;
  api_growpush(L);
  setuvalue(L->top, u);
  api_incr_top(L);
}

// Get functions (Lua -> stack).

LUA_API void lua_gettable(lua_State* L, int idx) {
  const TObject* t = index2val(L, idx);
  // A copy, because an index metamethod may run and move the stack while the table is still
  // needed. The key's slot also receives the result, so the stack height stays the same.
  TObject tv = *t;
  luaV_gettable(L, &tv, L->top - 1, L->top - 1);
}

LUA_API void lua_rawget(lua_State* L, int idx) {
  Table* t = tableat(L, idx);
  if (t == NULL) {
    setnilvalue(L->top - 1);
    return;
  }
  setobj2s(L->top - 1, luaH_get(t, L->top - 1));
}

LUA_API void lua_rawgeti(lua_State* L, int idx, int n) {
  api_growpush(L);
  Table* t = tableat(L, idx);
  if (t == NULL) {
    setnilvalue(L->top);
  } else {
    setobj2s(L->top, luaH_getnum(t, n));
  }
  api_incr_top(L);
}

LUA_API void lua_newtable(lua_State* L) {
  luaC_checkGC(L);
  Table* t = luaH_new(L, 0, 0);
  api_growpush(L);
  sethvalue(L->top, t);
  api_incr_top(L);
}

LUA_API void* lua_newuserdata(lua_State* L, size_t size) {
  luaC_checkGC(L);
  // The limit is tested before rounding, so size + 1 cannot wrap around to a tiny block.
  if (size > MAX_SIZET - 1) luaG_runerror_sizeoverflow(L);
  // A request of 5 becomes 6, while 4 stays 4 because 5 with its low bit cleared is 4.
  size = (size + 1) & ~cast(size_t, 1);  // lengths are even; odd lengths mark boxed pointers
  Udata* u = luaS_newudata(L, size);
  api_growpush(L);
  setuvalue(L->top, u);
  api_incr_top(L);
  return udata_block(u);
}

LUA_API int lua_getmetatable(lua_State* L, int objindex) {
  const TObject* obj = index2adr(L, objindex);
  // Returns 0 and pushes nothing when there is no value or no metatable, so callers must pop only
  // after a 1.
  if (obj == NULL) return 0;
  Table* mt = luaT_getmt(L, obj);
  if (mt == NULL) return 0;
  api_growpush(L);
  sethvalue(L->top, mt);
  api_incr_top(L);
  return 1;
}

LUA_API void lua_getfenv(lua_State* L, int idx) {
  api_growpush(L);
  const TObject* o = index2val(L, idx);
  // C functions and values that are not functions report the thread's global table.
  setobj2s(L->top, isLfunction(o) ? &clvalue(o)->l.g : gt(L));
  api_incr_top(L);
}

LUA_API void lua_gettypemetatable(lua_State* L, int tag) {
  api_growpush(L);
  if (tag >= 0 && tag < NUM_TYPEMT && ttistable(&G(L)->typemt[tag])) {
    setobj2s(L->top, &G(L)->typemt[tag]);
  } else {
    setnilvalue(L->top);
  }
  api_incr_top(L);
}

// Set functions (stack -> Lua).

LUA_API void lua_settable(lua_State* L, int idx) {
  TObject tv = *index2val(L, idx);
  luaV_settable(L, &tv, L->top - 2, L->top - 1);
  L->top -= 2;
}

LUA_API void lua_rawset(lua_State* L, int idx) {
  Table* t = tableat(L, idx);
  // For a target that is not a table the write is skipped, yet key and value are popped either
  // way, keeping the stack balanced.
  if (t != NULL) setobj2t(luaH_set(L, t, L->top - 2), L->top - 1);
  L->top -= 2;
}

LUA_API void lua_rawseti(lua_State* L, int idx, int n) {
  Table* t = tableat(L, idx);
  if (t != NULL) setobj2t(luaH_setnum(L, t, n), L->top - 1);
  L->top--;
}

LUA_API int lua_setmetatable(lua_State* L, int objindex) {
  const TObject* obj = index2val(L, objindex);
  // Nil on top selects the default metatable instead of a null pointer. Only tables and full
  // userdata take a metatable here; for other types the result is 0, and the top value is popped
  // in both cases.
  const TObject* mt = (!ttisnil(L->top - 1)) ? L->top - 1 : defaultmeta(L);
  int res = 1;
  if (!ttistable(mt)) {
    res = 0;
  } else {
    switch (ttype(obj)) {
      case LUA_TTABLE: hvalue(obj)->metatable = hvalue(mt); break;
      case LUA_TUSERDATA: uvalue(obj)->uv.metatable = hvalue(mt); break;
      default: res = 0; break;
    }
  }
  L->top--;
  return res;
}

LUA_API int lua_setfenv(lua_State* L, int idx) {
  const TObject* o = index2val(L, idx);  // resolved before the pop, as relative indices count the table
  L->top--;
  if (!ttistable(L->top) || !isLfunction(o)) return 0;
  clvalue(o)->l.g = *(L->top);
  return 1;
}

LUA_API void lua_settypemetatable(lua_State* L, int tag) {
  L->top--;
  if (tag >= 0 && tag < NUM_TYPEMT && ttistable(L->top)) setobj(&G(L)->typemt[tag], L->top);
}

// Calls.

LUA_API void lua_call(lua_State* L, int nargs, int nresults) {
  // The function lies below its arguments: with nargs = 2 it is at top - 3.
  StkId func = L->top - (nargs + 1);
  luaD_call(L, func, nresults);
}

struct CallS {
  StkId func;
  int nresults;
};

static void f_call(lua_State* L, void* ud) {
  CallS* c = cast(CallS*, ud);
  luaD_call(L, c->func, c->nresults);
}

LUA_API int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc) {
  ptrdiff_t func = 0;
  if (errfunc != 0) {
    StkId ef = index2adr(L, errfunc);
    // Kept as a byte offset, since the stack may be reallocated before an error needs the handler.
    // An offset of 0 means no handler, also when the index has no slot.
    func = ef ? savestack(L, ef) : 0;
  }
  CallS c;
  c.func = L->top - (nargs + 1);
  c.nresults = nresults;
  return luaD_pcall(L, f_call, &c, savestack(L, c.func), func);
}

struct CCallS {
  lua_CFunction func;
  void* ud;
};

// The closure is built inside the protected call, so running out of memory here becomes a status
// from lua_cpcall instead of an unprotected error.
static void f_Ccall(lua_State* L, void* ud) {
  CCallS* c = cast(CCallS*, ud);
  Closure* cl = luaF_newCclosure(L, 0);
  cl->c.f = c->func;
  setclvalue(L->top, cl);
  incr_top(L);
  setpvalue(L->top, c->ud);
  incr_top(L);
  luaD_call(L, L->top - 2, 0);
}

LUA_API int lua_cpcall(lua_State* L, lua_CFunction func, void* ud) {
  CCallS c;
  c.func = func;
  c.ud = ud;
  return luaD_pcall(L, f_Ccall, &c, savestack(L, L->top), 0);
}

LUA_API int lua_load(lua_State* L, lua_Chunkreader reader, void* data, const char* chunkname) {
  ZIO z;
  if (!chunkname) chunkname = "?";
  luaZ_init(&z, reader, data, chunkname);
  int c = luaZ_lookahead(&z);
  // The lookahead leaves the first character in the stream for the parser; an escape character
  // there selects the precompiled loader, anything else is read as source text.
  return luaD_protectedparser(L, &z, (c == LUA_SIGNATURE_0));
}

LUA_API int lua_dump(lua_State* L, lua_Chunkwriter writer, void* data) {
  TObject* o = L->top - 1;
  // Only the prototype is written, so a closure with upvalues is refused with 0; their values
  // would not be in the output. The function stays on the stack.
  if (isLfunction(o) && clvalue(o)->l.nupvalues == 0) {
    luaU_dump(L, clvalue(o)->l.p, writer, data);
    return 1;
  }
  return 0;
}

// Garbage-collection functions (kilobytes).

#define GCscalel(x) ((x) >> 10)
// The shift rounds down: 1536 bytes report as 1 kilobyte. In the other direction 2 becomes 2048
// bytes.
#define GCscale(x) (cast(int, GCscalel(x)))
#define GCunscale(x) (cast(lu_mem, x) << 10)

LUA_API int lua_getgcthreshold(lua_State* L) { return GCscale(G(L)->GCthreshold); }

LUA_API int lua_getgccount(lua_State* L) { return GCscale(G(L)->nblocks); }

LUA_API void lua_setgcthreshold(lua_State* L, int newthreshold) {
  if (newthreshold < 0) newthreshold = 0;
  // Compared in kilobytes before scaling up, since the shift in GCunscale would overflow for
  // larger values; these become the maximum threshold.
  if (cast(lu_mem, newthreshold) > GCscalel(MAX_LUMEM))
    G(L)->GCthreshold = MAX_LUMEM;
  else
    G(L)->GCthreshold = GCunscale(newthreshold);
  // The new limit takes effect at once, so a threshold of 0 forces a collection here.
  luaC_checkGC(L);
}

// Miscellaneous functions.

LUA_API const char* lua_version(void) { return LUA_VERSION; }

// Does not return to its caller; the int result lets C functions write "return lua_error(L)".
LUA_API int lua_error(lua_State* L) { luaG_errormsg(L); }

LUA_API int lua_next(lua_State* L, int idx) {
  api_growpush(L);
  Table* t = tableat(L, idx);
  if (t == NULL) {
    L->top--;
    return 0;
  }
  // Takes the key at top - 1 and overwrites it with the next key, placing the value in the slot
  // above; hence the growth check first. At the end of the table the old key is popped and nothing
  // is left in its place.
  int more = luaH_next(L, t, L->top - 1);
  if (more)
    api_incr_top(L);
  else
    L->top -= 1;  // remove the key
  return more;
}

LUA_API void lua_concat(lua_State* L, int n) {
  if (n >= 2) {
    luaC_checkGC(L);
    // The last operand is passed as an offset from base because concatenation may call metamethods
    // and move the stack. With n = 3 the result lands in the lowest operand's slot and two values
    // are popped; n = 1 leaves the value untouched.
    luaV_concat(L, n, cast(int, L->top - L->base) - 1);
    L->top -= (n - 1);
  } else if (n == 0) {
    TString* ts = luaS_newlstr(L, "", 0);
    api_growpush(L);
    setsvalue2s(L->top, ts);
    api_incr_top(L);
  }
}

LUA_API int lua_pushupvalues(lua_State* L) {
  TObject* f = L->base - 1;
  if (!iscfunction(f)) return 0;
  Closure* func = clvalue(f);
  int n = func->c.nupvalues;
  // Room for all upvalues is reserved in one step, with LUA_MINSTACK spare slots, so the loop can
  // push without checks. The function slot is read again after the possible move.
  luaD_checkstack(L, n + LUA_MINSTACK);
  func = clvalue(L->base - 1);
  for (int i = 0; i < n; i++) {
    setobj2s(L->top, &func->c.upvalue[i]);
    L->top++;
  }
  return n;
}

static const char* aux_upvalue(lua_State* L, int funcindex, int n, TObject** val) {
  const TObject* fi = index2val(L, funcindex);
  if (!ttisfunction(fi) || n < 1) return NULL;
  Closure* f = clvalue(fi);
  if (f->c.isC) {
    if (n > f->c.nupvalues) return NULL;
    *val = &f->c.upvalue[n - 1];
    // C upvalues have no names, so an empty string signals success, while NULL means there is no
    // such upvalue.
    return "";
  }
  Proto* p = f->l.p;
  // Both bounds matter: the name is read from the prototype's list and the value from the
  // closure's list.
  if (n > p->sizeupvalues || n > f->l.nupvalues) return NULL;
  *val = f->l.upvals[n - 1]->v;
  return p->upvalues[n - 1] ? getstr(p->upvalues[n - 1]) : "";
}

LUA_API const char* lua_getupvalue(lua_State* L, int funcindex, int n) {
  TObject* val;
  api_growpush(L);  // first: an open upvalue points into the stack
  const char* name = aux_upvalue(L, funcindex, n, &val);
  if (name) {
    setobj2s(L->top, val);
    api_incr_top(L);
  }
  return name;
}

LUA_API const char* lua_setupvalue(lua_State* L, int funcindex, int n) {
  TObject* val;
  const char* name = aux_upvalue(L, funcindex, n, &val);
  if (name) {
    // Popped only on success; with an invalid upvalue number the new value stays on the stack for
    // the caller to remove.
    L->top--;
    setobj(val, L->top);
  }
  return name;
}
