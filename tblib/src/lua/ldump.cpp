// Precompiled chunk writer: the header and the function records, little-endian with 4-byte fields.
#include <cstdint>
#include <cstring>

#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lundump.h"

namespace {

// One DumpState is passed by pointer through every function here, so nested prototypes append to
// the same output in call order.
struct DumpState {
  lua_State* L;
  lua_Chunkwriter writer;
  void* data;
};

// Writers of this API return nonzero on success (as fwrite-based ones do); the result is not used.
void dumpBlock(DumpState* D, const void* b, size_t size) {
  // The writer is not called for an empty block.
  if (size > 0) D->writer(D->L, b, size, D->data);
}

void dumpByte(DumpState* D, int y) {
  unsigned char x = static_cast<unsigned char>(y);
  dumpBlock(D, &x, 1);
}

// Every int, size and instruction is 4 bytes, least significant first, whatever the host.
void dumpU32(DumpState* D, uint32_t v) {
  // Shifting the value, rather than copying its memory, fixes the byte order: 0x01020304 goes out
  // as 04 03 02 01.
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  dumpBlock(D, b, 4);
}

void dumpInt(DumpState* D, int x) { dumpU32(D, static_cast<uint32_t>(x)); }

void dumpSize(DumpState* D, size_t x) { dumpU32(D, static_cast<uint32_t>(x)); }

void dumpNumber(DumpState* D, lua_Number x) {
  uint64_t bits;
  // The loop below emits exactly eight bytes, so a lua_Number of another size must stop the build.
  static_assert(sizeof(bits) == sizeof(x));
  std::memcpy(&bits, &x, sizeof(bits));
  unsigned char b[8];
  for (int i = 0; i < 8; i++) b[i] = static_cast<unsigned char>(bits >> (8 * i));
  dumpBlock(D, b, 8);
}

// Counting the terminating 0 keeps a null string apart from an empty one: null writes size 0 and
// nothing more, an empty string writes size 1 and one 0 byte, and "abc" writes size 4 and four
// bytes.
void dumpString(DumpState* D, const TString* s) {
  if (s == nullptr) {
    dumpSize(D, 0);
    return;
  }
  size_t size = s->tsv.len + 1;  // the terminating 0 is included
  dumpSize(D, size);
  dumpBlock(D, getstr(s), size);
}

// The size field counts units, not bytes: a string of two units writes 3 and then 6 bytes.
void dumpWideString(DumpState* D, const TString* s) {
  size_t count = s->tsv.len + 1;  // units and the terminating 0 unit
  dumpSize(D, count);
  const lua_WChar* units = getwstr(s);
  for (size_t i = 0; i < count; i++) {
    unsigned char b[2] = {static_cast<unsigned char>(units[i]),
                          static_cast<unsigned char>(units[i] >> 8)};
    dumpBlock(D, b, 2);
  }
}

void dumpFunction(DumpState* D, const Proto* f, const TString* parentSource);

void dumpConstants(DumpState* D, const Proto* f) {
  dumpInt(D, f->sizek);
  for (int i = 0; i < f->sizek; i++) {
    const TObject* o = &f->k[i];
    // The type tag goes first because it decides which payload, if any, follows.
    dumpByte(D, ttype(o));
    switch (ttype(o)) {
      case LUA_TNUMBER:
        dumpNumber(D, nvalue(o));
        break;
      case LUA_TSTRING:
        dumpString(D, tsvalue(o));
        break;
      case LUA_TWSTRING:
        dumpWideString(D, tsvalue(o));
        break;
      default:  // nil: nothing follows
        break;
    }
  }
  dumpInt(D, f->sizep);
  // Passing this function's source as the parent lets a nested function that shares it write a
  // null string instead of the full name.
  for (int i = 0; i < f->sizep; i++) dumpFunction(D, f->p[i], f->source);
}

// The order of the writes is the file format, so a reader has to consume the fields in the same
// sequence. Each array is preceded by its element count.
void dumpFunction(DumpState* D, const Proto* f, const TString* parentSource) {
  dumpString(D, f->source == parentSource ? nullptr : f->source);
  dumpInt(D, f->lineDefined);
  dumpByte(D, f->nups);
  dumpByte(D, f->numparams);
  dumpByte(D, f->is_vararg);
  dumpByte(D, f->maxstacksize);
  dumpInt(D, f->sizelineinfo);
  for (int i = 0; i < f->sizelineinfo; i++) dumpInt(D, f->lineinfo[i]);
  dumpInt(D, f->sizelocvars);
  for (int i = 0; i < f->sizelocvars; i++) {
    dumpString(D, f->locvars[i].varname);
    dumpInt(D, f->locvars[i].startpc);
    dumpInt(D, f->locvars[i].endpc);
  }
  dumpInt(D, f->sizeupvalues);
  for (int i = 0; i < f->sizeupvalues; i++) dumpString(D, f->upvalues[i]);
  dumpConstants(D, f);
  dumpInt(D, f->sizecode);
  for (int i = 0; i < f->sizecode; i++) dumpU32(D, f->code[i]);
}

void dumpHeader(DumpState* D) {
  // The literal's terminating 0 is left out of the signature.
  dumpBlock(D, LUAC_SIGNATURE, sizeof(LUAC_SIGNATURE) - 1);
  dumpByte(D, LUAC_VERSION);
  dumpByte(D, luaU_endianness());
  dumpByte(D, 4);  // int
  dumpByte(D, 4);  // size_t
  dumpByte(D, 4);  // Instruction
  dumpByte(D, SIZE_OP);
  dumpByte(D, SIZE_A);
  dumpByte(D, SIZE_B);
  dumpByte(D, SIZE_C);
  dumpByte(D, sizeof(lua_Number));
  // A known number in the same encoding as the constants lets a reader compare number formats.
  dumpNumber(D, TEST_NUMBER);
}

}  // namespace

// Constant because the writers above emit the low byte first on any host.
int luaU_endianness() { return 1; }

// The null parent makes the main function write its own source in full.
void luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data) {
  DumpState D{L, w, data};
  dumpHeader(&D);
  dumpFunction(&D, f, nullptr);
}
