// Allocation failures at every point of compiling and loading give a memory error, never a crash.
#include <gtest/gtest.h>

#include "frontend_support.h"
#include "lmem.h"

namespace {

using tbtest::TState;

const char* kSource =
    "local t = {&4 &4; 1, 2, x = L\"w\\x263A\", [[long]]} "
    "local function f(a, ...) local s = '' for i = 1, a do if i == 2 then continue end "
    "s = s .. i end return s, arg end "
    "while t[1] do t[1] = nil break end return f(3), L\"h\\xe9\"";

// Runs `step` with the n-th allocation failing, for every n until it succeeds.
template <typename Step>
void FailEveryAllocation(Step step) {
  for (long n = 0;; n++) {
    ASSERT_LT(n, 20000) << "never succeeded";
    TState L;
    luaM_testfailafter(L, n);
    int top = lua_gettop(L);
    int status = step(L.get());
    luaM_testfailafter(L, -1);
    if (status == 0) {
      EXPECT_GT(n, 20);  // the failures really hit the work
      break;
    }
    ASSERT_EQ(status, LUA_ERRMEM) << n << ": " << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
    EXPECT_EQ(lua_gettop(L), top + 1);
  }
}

TEST(FrontendMemory, CompileUnderFailingAllocations) {
  FailEveryAllocation([](lua_State* L) {
    return luaL_loadbuffer(L, kSource, std::strlen(kSource), "=t");
  });
  // The same for a UTF-16 source, read in small blocks.
  std::string wide = "\xFF\xFE";
  for (const char* p = kSource; *p; p++) {
    wide += *p;
    wide += '\0';
  }
  FailEveryAllocation([&](lua_State* L) {
    tbtest::TBlockReader reader{&wide, 0, 5};
    return lua_load(L, tbtest::TBlockReader::Read, &reader, "=t");
  });
}

TEST(FrontendMemory, LoadUnderFailingAllocations) {
  std::string chunk;
  {
    TState L;
    ASSERT_EQ(tbtest::Load(L, kSource), "");
    chunk = tbtest::Dump(L);
  }
  FailEveryAllocation([&](lua_State* L) {
    tbtest::TBlockReader reader{&chunk, 0, 7};
    return lua_load(L, tbtest::TBlockReader::Read, &reader, "=t");
  });
}

}  // namespace
