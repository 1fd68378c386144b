// Fuzzer: compiles arbitrary text (8-bit or UTF-16LE); every compiled chunk must pass the verifier
// and survive a dump/load round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <lua/lua.h>

#include "ldebug.h"
#include "lobject.h"
#include "lstate.h"
#include "lundump.h"

namespace {

struct TSource {
  const uint8_t* mData;
  size_t mSize;
  size_t mStep;
};

const char* ReadBlock(lua_State*, void* ud, size_t* size) {
  auto* s = static_cast<TSource*>(ud);
  if (s->mSize == 0) return nullptr;
  *size = s->mSize < s->mStep ? s->mSize : s->mStep;
  const char* p = reinterpret_cast<const char*>(s->mData);
  s->mData += *size;
  s->mSize -= *size;
  return p;
}

int Append(lua_State*, const void* p, size_t sz, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
  return 1;
}

struct TStringSource {
  const std::string* mData;
  bool mDone = false;
};

const char* ReadString(lua_State*, void* ud, size_t* size) {
  auto* s = static_cast<TStringSource*>(ud);
  if (s->mDone) return nullptr;
  s->mDone = true;
  *size = s->mData->size();
  return s->mData->data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 27) return 0;  // precompiled chunks have their own fuzzer
  lua_State* L = lua_open();
  if (L == nullptr) return 0;
  // Vary the block size with the input so that split characters are exercised too.
  TSource src{data, size, size > 0 ? size_t{1} + data[size - 1] % 7 : size_t{1}};
  if (lua_load(L, ReadBlock, &src, "=fuzz") == 0) {
    const Proto* f = clvalue(L->top - 1)->l.p;
    if (!luaG_checkcode(f)) std::abort();
    std::string chunk;
    luaU_dump(L, f, Append, &chunk);
    lua_pop(L, 1);
    TStringSource again{&chunk};
    if (lua_load(L, ReadString, &again, "=fuzz") != 0) std::abort();  // own output must load
    std::string second;
    luaU_dump(L, clvalue(L->top - 1)->l.p, Append, &second);
    if (second != chunk) std::abort();  // and every field must survive the trip
  }
  lua_close(L);
  return 0;
}
