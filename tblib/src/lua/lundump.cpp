// Precompiled chunk loader: header checks, byte-order handling and bounded reading of records.
#include "lundump.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lmem.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"

namespace {

// Nested function records deeper than the compiler's syntax limit cannot come from it.
constexpr int kMaxNesting = LUA_MAXPARSERLEVEL;
// Arrays grow with the data actually read, so that a lying count cannot ask for a huge block.
constexpr int kFirstChunk = 64;

// State for one load, passed to every reader below. The stream only moves forward, so readers must
// run in the order of the record layout. The scratch buffer b is reused by each string, and depth
// counts the function records currently open.
struct LoadState {
  lua_State* L;
  ZIO* Z;
  Mbuffer* b;
  const char* name;
  bool swap;  // the chunk's byte order differs from little-endian
  int depth;
};

[[noreturn]] void unexpectedEnd(LoadState* S) {
  luaG_runerror(S->L, "unexpected end of file in %s", S->name);
}

[[noreturn]] void badCode(LoadState* S) { luaG_runerror(S->L, "bad code in %s", S->name); }

// End of input raises an error here, so callers can use the result as a byte from 0 to 255.
int loadByte(LoadState* S) {
  int c = zgetbyte(S->Z);
  if (c == EOZ) unexpectedEnd(S);
  return c;
}

void loadBlock(LoadState* S, void* b, size_t size) {
  // luaZ_read returns the number of bytes it could not deliver, so any nonzero result means the
  // chunk was cut short.
  if (luaZ_read(S->Z, b, size) != 0) unexpectedEnd(S);
}

// A 4-byte unsigned field in the chunk's byte order.
uint32_t loadU32(LoadState* S) {
  // The value is built with shifts, which makes the result independent of the host's own byte
  // order. The bytes 01 00 00 00 give 1 without swap, and 00 00 00 01 give 1 with it.
  unsigned char b[4];
  loadBlock(S, b, 4);
  if (S->swap) return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  return (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}

// Used for element counts. A set top bit is rejected, so the loops over these counts can rely on a
// non-negative int.
int loadInt(LoadState* S) {
  int32_t x = static_cast<int32_t>(loadU32(S));
  if (x < 0) luaG_runerror(S->L, "bad integer in %s", S->name);
  return x;
}

// Signed 4-byte field (line numbers and pc ranges of the debug information).
int loadSignedInt(LoadState* S) { return static_cast<int32_t>(loadU32(S)); }

// Sizes take four bytes in the chunk even where size_t is wider in memory; loadHeader insists on
// that width.
size_t loadSize(LoadState* S) { return loadU32(S); }

lua_Number loadNumber(LoadState* S) {
  unsigned char b[8];
  loadBlock(S, b, 8);
  uint64_t bits = 0;
  for (int i = 0; i < 8; i++) {
    // Byte i of the result, counted from the least significant, comes from b[i], or from b[7 - i]
    // when swapping. The bits are gathered as an integer and then copied, so no half-swapped value
    // is ever handled as a number.
    int k = S->swap ? 7 - i : i;
    bits |= uint64_t{b[k]} << (8 * i);
  }
  lua_Number x;
  std::memcpy(&x, &bits, sizeof(x));
  return x;
}

// Reads size bytes into the scratch buffer, growing it only as the bytes arrive.
char* loadBytes(LoadState* S, size_t size) {
  size_t have = 0;
  size_t room = size < 4096 ? size : 4096;
  char* buff = luaZ_openspace(S->L, S->b, room);
  while (have < size) {
    if (have == room) {
      // Comparing the remainder with room avoids doubling past size. For 10000 bytes the room goes
      // 4096, 8192, 10000, and each step is taken only after the earlier bytes have really
      // arrived.
      room = (size - room > room) ? room * 2 : size;
      // Growing may move the buffer, so the pointer is fetched again and the position is kept as
      // the offset have.
      buff = luaZ_openspace(S->L, S->b, room);
    }
    size_t part = room - have;
    loadBlock(S, buff + have, part);
    have += part;
  }
  return buff;
}

TString* loadString(LoadState* S) {
  size_t size = loadSize(S);
  // Size 0 means no string at all, while size 1 is an empty string holding just its terminator.
  // Callers decide whether a missing string is acceptable.
  if (size == 0) return nullptr;
  char* s = loadBytes(S, size);
  return luaS_newlstr(S->L, s, size - 1);  // the last byte is the terminating 0
}

TString* loadWideString(LoadState* S) {
  size_t count = loadSize(S);  // units plus the terminating 0 unit
  // As with 8-bit strings, 0 means absent and 1 means empty, because the count includes the
  // terminating unit.
  if (count == 0) return nullptr;
  size_t bytes = count * 2;  // at most 2 * (2^32 - 1): no overflow in a 64-bit size_t
  char* raw = loadBytes(S, bytes);
  for (size_t i = 0; i < count; i++) {
    unsigned char lo = static_cast<unsigned char>(raw[2 * i]);
    unsigned char hi = static_cast<unsigned char>(raw[2 * i + 1]);
    if (S->swap) std::swap(lo, hi);
    lua_WChar u = static_cast<lua_WChar>(lo | (hi << 8));
    // Each unit is rewritten in host order over the same two bytes it was read from, so units
    // still to be converted stay intact.
    std::memcpy(raw + 2 * i, &u, 2);
  }
  return luaS_newlwstr(S->L, reinterpret_cast<const lua_WChar*>(raw), count - 1);
}

// Grows vector v (whose valid size is *size) to hold element n, filling new slots with init.
template <typename T, typename Init>
void growFor(LoadState* S, T*& v, int* size, int n, int total, Init init) {
  // Callers ask for elements in ascending order, one at a time. With total 100 the vector grows to
  // 64 and then to 100, since 128 is clamped; the final size therefore equals the count exactly,
  // which the verifier's size comparisons depend on.
  if (n < *size) return;
  int newsize = *size < kFirstChunk ? kFirstChunk : *size * 2;
  if (newsize > total) newsize = total;
  v = static_cast<T*>(luaM_realloc(S->L, v, sizeof(T) * static_cast<size_t>(*size),
                                   sizeof(T) * static_cast<size_t>(newsize)));
  // The new slots are filled before *size is raised, so a collection during a later read never
  // walks uninitialised entries.
  for (int i = *size; i < newsize; i++) init(v[i]);
  *size = newsize;
}

Proto* loadFunction(LoadState* S, TString* parentSource);

void loadLines(LoadState* S, Proto* f) {
  int n = loadInt(S);
  for (int i = 0; i < n; i++) {
    growFor(S, f->lineinfo, &f->sizelineinfo, i, n, [](int& x) { x = 0; });
    f->lineinfo[i] = loadSignedInt(S);
  }
}

void loadLocals(LoadState* S, Proto* f) {
  int n = loadInt(S);
  for (int i = 0; i < n; i++) {
    growFor(S, f->locvars, &f->sizelocvars, i, n, [](LocVar& v) { v = LocVar{nullptr, 0, 0}; });
    f->locvars[i].varname = loadString(S);
    f->locvars[i].startpc = loadSignedInt(S);
    f->locvars[i].endpc = loadSignedInt(S);
  }
}

void loadUpvalues(LoadState* S, Proto* f) {
  int n = loadInt(S);
  // A count of 0 is accepted for a chunk without upvalue names; otherwise there must be one name
  // per upvalue. This needs f->nups, which loadFunction reads earlier.
  if (n != 0 && n != f->nups)
    luaG_runerror(S->L, "bad nupvalues in %s: read %d; expected %d", S->name, n, f->nups);
  for (int i = 0; i < n; i++) {
    growFor(S, f->upvalues, &f->sizeupvalues, i, n, [](TString*& s) { s = nullptr; });
    f->upvalues[i] = loadString(S);
  }
}

void loadConstants(LoadState* S, Proto* f) {
  int n = loadInt(S);
  for (int i = 0; i < n; i++) {
    growFor(S, f->k, &f->sizek, i, n, [](TObject& o) { setnilvalue(&o); });
    TObject* o = &f->k[i];
    int t = loadByte(S);
    switch (t) {
      case LUA_TNUMBER:
        setnvalue(o, loadNumber(S));
        break;
      case LUA_TSTRING: {
        TString* s = loadString(S);
        // A constant tagged as a string must have one; the null that loadString gives for size 0
        // is refused rather than stored.
        if (s == nullptr) badCode(S);
        setsvalue(o, s);
        break;
      }
      case LUA_TWSTRING: {
        TString* s = loadWideString(S);
        if (s == nullptr) badCode(S);
        setwsvalue(o, s);
        break;
      }
      case LUA_TNIL:
        setnilvalue(o);
        break;
      default:
        luaG_runerror(S->L, "bad constant type (%d) in %s", t, S->name);
    }
  }
  // The nested prototypes follow the constants in the same section, with their own count.
  n = loadInt(S);
  for (int i = 0; i < n; i++) {
    growFor(S, f->p, &f->sizep, i, n, [](Proto*& p) { p = nullptr; });
    // The parent's source is handed down for a nested function stored without one. loadFunction
    // pops its own stack anchor before returning, so the result goes straight into f->p, where the
    // parent keeps it reachable.
    f->p[i] = loadFunction(S, f->source);
  }
}

// Instructions are stored as read, with only the byte order adjusted. Their operands are not
// examined until luaG_checkcode runs over the finished prototype.
void loadCode(LoadState* S, Proto* f) {
  int n = loadInt(S);
  for (int i = 0; i < n; i++) {
    growFor(S, f->code, &f->sizecode, i, n, [](Instruction& x) { x = CREATE_ABC(OP_RETURN, 0, 1, 0); });
    f->code[i] = loadU32(S);
  }
}

Proto* loadFunction(LoadState* S, TString* parentSource) {
  // Each nested record recurses through loadConstants, so this limit also bounds the use of the C
  // stack.
  if (++S->depth > kMaxNesting) badCode(S);
  lua_State* L = S->L;
  Proto* f = luaF_newproto(L);
  // Keep the prototype reachable while its parts are read.
  TObject* slot = L->top;
  slot->tt = LUA_TPROTO;
  slot->value.gc = valtogco(f);
  incr_top(L);
  // From here the calls mirror the record layout and cannot be reordered. The source is also
  // needed by nested functions, and nups by the upvalue check.
  f->source = loadString(S);
  if (f->source == nullptr) f->source = parentSource;
  f->lineDefined = loadSignedInt(S);
  f->nups = static_cast<lu_byte>(loadByte(S));
  f->numparams = static_cast<lu_byte>(loadByte(S));
  f->is_vararg = static_cast<lu_byte>(loadByte(S));
  f->maxstacksize = static_cast<lu_byte>(loadByte(S));
  loadLines(S, f);
  loadLocals(S, f);
  loadUpvalues(S, f);
  loadConstants(S, f);
  loadCode(S, f);
  // Verification waits until all parts are present, since it compares them with each other. Nested
  // functions have passed their own check by then, so the OP_CLOSURE test can read their upvalue
  // counts.
  if (!luaG_checkcode(f)) badCode(S);
  L->top--;
  S->depth--;
  return f;
}

void loadSignature(LoadState* S) {
  for (const char* s = LUAC_SIGNATURE; *s != 0; s++) {
    // An early end of input also lands here, because EOZ equals no unsigned byte, so a truncated
    // signature is reported as a bad one.
    if (zgetbyte(S->Z) != static_cast<unsigned char>(*s))
      luaG_runerror(S->L, "bad signature in %s", S->name);
  }
}

void testSize(LoadState* S, int expected, const char* what) {
  int r = loadByte(S);
  if (r != expected)
    luaG_runerror(S->L, "virtual machine mismatch in %s: size of %s is %d but read %d", S->name,
                  what, expected, r);
}

void loadHeader(LoadState* S) {
  loadSignature(S);
  int version = loadByte(S);
  // The version byte holds major and minor in its two halves: 0x50 divides by 16 into 5 with
  // remainder 0. Both bounds are currently equal, so exactly one version passes.
  if (version > LUAC_VERSION)
    luaG_runerror(S->L, "%s too new: read version %d.%d; expected at most %d.%d", S->name,
                  version / 16, version % 16, LUAC_VERSION / 16, LUAC_VERSION % 16);
  if (version < LUAC_VERSION0)
    luaG_runerror(S->L, "%s too old: read version %d.%d; expected at least %d.%d", S->name,
                  version / 16, version % 16, LUAC_VERSION0 / 16, LUAC_VERSION0 % 16);
  // This must be settled before the first multi-byte field is read; the size bytes that follow are
  // single and unaffected.
  S->swap = (loadByte(S) != luaU_endianness());
  testSize(S, 4, "int");
  testSize(S, 4, "size_t");
  testSize(S, 4, "Instruction");
  testSize(S, SIZE_OP, "OP");
  testSize(S, SIZE_A, "A");
  testSize(S, SIZE_B, "B");
  testSize(S, SIZE_C, "C");
  testSize(S, sizeof(lua_Number), "number");
  // The test number truncates to 31415926. Reading it exercises the byte order and the number
  // layout together, and the negated comparison rejects NaN as well.
  lua_Number x = loadNumber(S);
  // Only the integer part must agree; the last bits of the fraction may differ.
  if (!(std::trunc(x) == std::trunc(TEST_NUMBER)))
    luaG_runerror(S->L, "unknown number format in %s", S->name);
}

}  // namespace

Proto* luaU_undump(lua_State* L, ZIO* z, Mbuffer* buff) {
  LoadState S;
  const char* s = zname(z);
  // A leading '@' or '=' marks the kind of chunk name and is dropped from messages. A name that
  // begins with the signature's first byte is the binary chunk itself, so a fixed text replaces
  // it.
  if (*s == '@' || *s == '=')
    S.name = s + 1;
  else if (*s == LUAC_SIGNATURE[0])
    S.name = "binary string";
  else
    S.name = s;
  S.L = L;
  S.Z = z;
  S.b = buff;
  S.swap = false;
  S.depth = 0;
  loadHeader(&S);
  TString* source = luaS_new(L, zname(z));  // for a main function stored without its name
  // The source string stays on the stack during the load, so a collection cannot free it before a
  // prototype refers to it.
  setsvalue(L->top, source);
  incr_top(L);
  Proto* f = loadFunction(&S, source);
  if (f->nups != 0) badCode(&S);  // the main function's closure gets no upvalues
  L->top--;
  return f;
}
