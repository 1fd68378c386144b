// Fuzzer: loads arbitrary bytes as a precompiled chunk; the loader and verifier must reject
// malformed input with an error, never crash, and code it accepts must run safely.
#include <cstddef>
#include <cstdint>
#include <string>

#include <cstdlib>

#include <lua/lua.h>

#include "lstate.h"

namespace {

struct TSource {
  const char* mData;
  size_t mSize;
};

const char* ReadAll(lua_State*, void* ud, size_t* size) {
  auto* s = static_cast<TSource*>(ud);
  if (s->mSize == 0) return nullptr;
  *size = s->mSize;
  s->mSize = 0;
  return s->mData;
}

// Allocator that refuses to hold more than kMemoryCap bytes, so that accepted code which
// builds huge strings fails with a memory error instead of exhausting the fuzzer.
constexpr size_t kMemoryCap = 64u << 20;
struct TCap {
  size_t mInUse = 0;
};

void* CappedAlloc(void* ud, void* block, size_t oldsize, size_t newsize, int, int) {
  auto* cap = static_cast<TCap*>(ud);
  if (newsize == 0) {
    std::free(block);
    cap->mInUse -= oldsize;
    return nullptr;
  }
  if (newsize > oldsize && cap->mInUse + (newsize - oldsize) > kMemoryCap) return nullptr;
  void* p = std::realloc(block, newsize);
  if (p != nullptr) cap->mInUse = cap->mInUse - oldsize + newsize;
  return p;
}

// Stops a loaded function that runs too long; verified code may loop for ever.
void StopHook(lua_State* L, lua_Debug*) {
  lua_pushstring(L, "instruction limit");
  lua_error(L);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every input is a chunk body behind a valid header, so the fuzzer reaches the records.
  static const unsigned char kHeader[] = {0x1b, 'L', 'u', 'a', 0x50, 1, 4, 4, 4, 6, 8, 9, 9, 8,
                                          0xb6, 0x09, 0x93, 0x68, 0xe7, 0xf5, 0x7d, 0x41};
  std::string chunk;
  if (size > 0 && data[0] == 27) {
    chunk.assign(reinterpret_cast<const char*>(data), size);  // a whole chunk, header included
  } else {
    chunk.assign(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
    chunk.append(reinterpret_cast<const char*>(data), size);
  }
  lua_State* L = lua_open();
  if (L == nullptr) return 0;
  // Blocks made before the switch are freed through the capped allocator too; count them in.
  TCap cap;
  cap.mInUse = G(L)->nblocks;
  G(L)->allocud = &cap;
  G(L)->allocfn = CappedAlloc;
  TSource src{chunk.data(), chunk.size()};
  if (lua_load(L, ReadAll, &src, "=fuzz") == 0) {
    // Code that passed the verifier must also be safe to run.
    lua_sethook(L, StopHook, LUA_MASKCOUNT, 20000);
    lua_pcall(L, 0, 0, 0);
  }
  lua_close(L);
  return 0;
}
