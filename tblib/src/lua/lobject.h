// Value representation of the script language: tagged values, collectable objects, prototypes and closures.
#ifndef TB_LOBJECT_H
#define TB_LOBJECT_H

#include <cstdarg>
#include <cstring>

#include "llimits.h"

// Internal tags after the visible ones.
#define LUA_TPROTO (LUA_TWSTRING + 1)  // function prototype
#define LUA_TUPVAL (LUA_TWSTRING + 2)  // upvalue
#define NUM_TAGS (LUA_TWSTRING + 1)    // tags with a type name (0..9)
#define NUM_TYPEMT (LUA_TPROTO + 1)    // per-type metatable slots (0..10)

union GCObject;

// Common header of every collectable object.
#define CommonHeader GCObject* next; lu_byte tt; lu_byte marked

struct GCheader {
  CommonHeader;
};

union Value {
  GCObject* gc;
  void* p;
  lua_Number n;
  int b;
};

struct TObject {
  int tt;
  Value value;
};
typedef TObject TValue;

// Stack slot pointer.
typedef TObject* StkId;

#define ttisnil(o) (ttype(o) == LUA_TNIL)
#define ttisnumber(o) (ttype(o) == LUA_TNUMBER)
#define ttisstring(o) (ttype(o) == LUA_TSTRING)
#define ttiswstring(o) (ttype(o) == LUA_TWSTRING)
#define ttisanystring(o) (ttype(o) == LUA_TSTRING || ttype(o) == LUA_TWSTRING)
#define ttistable(o) (ttype(o) == LUA_TTABLE)
#define ttisfunction(o) (ttype(o) == LUA_TFUNCTION)
#define ttisboolean(o) (ttype(o) == LUA_TBOOLEAN)
#define ttisuserdata(o) (ttype(o) == LUA_TUSERDATA)
#define ttisthread(o) (ttype(o) == LUA_TTHREAD)
#define ttislightuserdata(o) (ttype(o) == LUA_TLIGHTUSERDATA)

#define ttype(o) ((o)->tt)
#define gcvalue(o) check_exp(iscollectable(o), (o)->value.gc)
#define pvalue(o) check_exp(ttislightuserdata(o), (o)->value.p)
#define nvalue(o) check_exp(ttisnumber(o), (o)->value.n)
#define tsvalue(o) check_exp(ttisanystring(o), &(o)->value.gc->ts)
#define uvalue(o) check_exp(ttisuserdata(o), &(o)->value.gc->u)
#define clvalue(o) check_exp(ttisfunction(o), &(o)->value.gc->cl)
#define hvalue(o) check_exp(ttistable(o), &(o)->value.gc->h)
#define bvalue(o) check_exp(ttisboolean(o), (o)->value.b)
#define thvalue(o) check_exp(ttisthread(o), &(o)->value.gc->th)

#define l_isfalse(o) (ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0))

#define setnvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TNUMBER; i_o->value.n = (x); }
#define chgnvalue(obj, x) ((obj)->value.n = (x))
#define setpvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TLIGHTUSERDATA; i_o->value.p = (x); }
#define setbvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TBOOLEAN; i_o->value.b = (x); }
#define setsvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TSTRING; i_o->value.gc = cast(GCObject*, (x)); }
#define setwsvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TWSTRING; i_o->value.gc = cast(GCObject*, (x)); }
// Stores a string of either kind, choosing the tag from the object.
#define setanysvalue(obj, x) { TObject* i_o = (obj); TString* i_s = (x); i_o->tt = i_s->tsv.tt; i_o->value.gc = cast(GCObject*, i_s); }
#define setuvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TUSERDATA; i_o->value.gc = cast(GCObject*, (x)); }
#define setthvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TTHREAD; i_o->value.gc = cast(GCObject*, (x)); }
#define setclvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TFUNCTION; i_o->value.gc = cast(GCObject*, (x)); }
#define sethvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TTABLE; i_o->value.gc = cast(GCObject*, (x)); }
#define setnilvalue(obj) ((obj)->tt = LUA_TNIL)
#define setobj(obj1, obj2) { const TObject* o2 = (obj2); TObject* o1 = (obj1); o1->tt = o2->tt; o1->value = o2->value; }

// Copy variants named after their source and destination (stack, table, prototype); all plain copies.
#define setobjs2s setobj
#define setobj2s setobj
#define setsvalue2s setsvalue
#define setobjt2t setobj
#define setobj2t setobj
#define setobj2n setobj
#define setsvalue2n setsvalue

#define setttype(obj, tt) (ttype(obj) = (tt))

#define iscollectable(o) (ttype(o) >= LUA_TSTRING)

// String header; 8-bit strings (tag 4) are followed by len+1 bytes, wide strings (tag 9) by len+1 units.
union TString {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    lu_byte reserved;  // 1 for reserved words of the lexer; 0 otherwise
    lu_hash hash;
    size_t len;        // bytes for 8-bit strings, 16-bit units for wide strings
  } tsv;
};

#define getstr(ts) cast(const char*, (ts) + 1)
#define svalue(o) getstr(tsvalue(o))
#define getwstr(ts) cast(const lua_WChar*, (ts) + 1)
#define wsvalue(o) getwstr(tsvalue(o))

struct Table;

// Full userdata header; the block follows. An odd `len` (1) marks a boxed pointer.
union Udata {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    Table* metatable;
    size_t len;
  } uv;
};

#define udata_block(u) cast(void*, (u) + 1)
#define udata_isboxed(u) (((u)->uv.len & 1) != 0)

struct LocVar {
  TString* varname;
  int startpc;  // first instruction where the variable is active
  int endpc;    // first instruction where the variable is dead
};

// Function prototype, shared by all closures of one function body.
struct Proto {
  CommonHeader;
  TObject* k;             // constants: nil, number, string or wide string
  Instruction* code;
  Proto** p;              // functions defined inside this one
  int* lineinfo;          // line of each instruction (sizelineinfo entries)
  LocVar* locvars;        // debug information on locals
  TString** upvalues;     // upvalue names
  TString* source;
  int sizeupvalues;
  int sizek;
  int sizecode;
  int sizelineinfo;
  int sizep;
  int sizelocvars;
  int lineDefined;
  GCObject* gclist;
  lu_byte nups;           // number of upvalues
  lu_byte numparams;
  lu_byte is_vararg;
  lu_byte maxstacksize;
};

// Upvalue: `v` points into a thread's stack while open, at `value` once closed.
// Every upvalue stays in the collector's object list; open ones are also chained by `nextopen`.
struct UpVal {
  CommonHeader;
  TObject* v;
  TObject value;
  UpVal* nextopen;  // next open upvalue of the same thread (sorted by decreasing level)
};

#define ClosureHeader CommonHeader; lu_byte isC; lu_byte nupvalues; GCObject* gclist

struct CClosure {
  ClosureHeader;
  lua_CFunction f;
  TObject upvalue[1];
};

struct LClosure {
  ClosureHeader;
  Proto* p;
  TObject g;          // table of globals
  UpVal* upvals[1];
};

union Closure {
  CClosure c;
  LClosure l;
};

#define iscfunction(o) (ttype(o) == LUA_TFUNCTION && clvalue(o)->c.isC)
#define isLfunction(o) (ttype(o) == LUA_TFUNCTION && !clvalue(o)->c.isC)

// Table node: key, value and collision chain.
struct Node {
  TObject i_key;
  TObject i_val;
  Node* next;
};

struct Table {
  CommonHeader;
  lu_byte flags;       // bit e set: event e known to be absent (cache of fast metamethods)
  lu_byte lsizenode;   // log2 of the hash part size
  Table* metatable;
  TObject* array;
  Node* node;
  Node* firstfree;     // every position above this one is in use
  GCObject* gclist;
  int sizearray;
};

#define lmod(s, size) check_exp((size & (size - 1)) == 0, (cast(int, (s) & ((size) - 1))))
#define twoto(x) (1 << (x))
#define sizenode(t) (twoto((t)->lsizenode))

// Safe number to int conversion (truncation; out-of-range values give INT_MIN).
#define lua_number2int(i, d) ((i) = luaO_num2int(d))

// The shared nil value that lookups of absent keys return; never written.
extern const TObject luaO_nilobject;

int luaO_log2(unsigned int x);
int luaO_int2fb(unsigned int x);
// Decodes luaO_int2fb's m * 2^e; values beyond INT_MAX (only from malformed chunks) give INT_MAX.
inline int luaO_fb2int(int x) {
  long long v = static_cast<long long>(x & 7) << ((x >> 3) & 63 & 31);
  if ((x >> 3) >= 31 || v > INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}
#define fb2int(x) luaO_fb2int(x)

int luaO_rawequalObj(const TObject* t1, const TObject* t2);
// Strict decimal numeral (8-bit text): optional space, sign, digits, fraction, exponent, trailing space.
int luaO_str2d(const char* s, lua_Number* result);
int luaO_str2dl(const char* s, size_t len, lua_Number* result);
// Wide numeral (decimal or 0x hexadecimal with fraction and p exponent); no leading space.
int luaO_wstr2d(const lua_WChar* s, size_t len, lua_Number* result);
// Formats a number with "%.14g"; returns the length written into buff (at least 32 bytes).
int luaO_num2str(lua_Number n, char* buff);

// Pushes a formatted message (%d %s %f %c %p %%) as a new string on L's stack and returns its text.
const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp);
const char* luaO_pushfstring(lua_State* L, const char* fmt, ...);
void luaO_chunkid(char* out, const char* source, int len);

// Float to integer conversion shared by every numeric operation that needs an integer:
// truncation toward zero to 64 bits, with the x86 "indefinite" 0x8000000000000000 for NaN and out of range.
inline long long luaO_num2ll(lua_Number n) {
  if (n >= -9223372036854775808.0 && n < 9223372036854775808.0) return static_cast<long long>(n);
  return static_cast<long long>(0x8000000000000000ULL);
}
inline int luaO_num2int(lua_Number n) {
  if (n > -2147483649.0 && n < 2147483648.0) return static_cast<int>(n);
  return INT_MIN;
}
inline unsigned int luaO_num2u32(lua_Number n) {
  return static_cast<unsigned int>(static_cast<unsigned long long>(luaO_num2ll(n)));
}

#endif
