// Allocation failures at every point of library calls give the memory error, never a crash or leak.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib_test_support.h"

#ifdef TB_TEST_BUILD
#include "lmem.h"
#include "lstate.h"

namespace {

// Runs `code' in a fresh state whose n-th allocation fails; `fired' tells whether it did.
std::string RunFailing(const std::string &code, long n, bool *fired) {
  tbtest::TStatePtr state = tbtest::NewState();
  lua_State *L = state.get();
  // The countdown is armed after the state exists, so n = 0 hits the first allocation made for the
  // script and not one made while opening the libraries.
  luaM_testfailafter(L, n);
  int status = luaL_loadbuffer(L, code.data(), code.size(), "=t");
  if (status == 0) status = lua_pcall(L, 0, 1, 0);
  *fired = G(L)->testfailafter < 0;
  // Switching the failure off must come before the result is read and the second script runs,
  // since both may allocate.
  luaM_testfailafter(L, -1);
  std::string result = (status != 0 ? "error: " : "") + tbtest::ValueText(L, -1);
  lua_settop(L, 0);
  // the state stays usable after the failure
  const char *again = "return string.format('%d', 5) .. table.concat({'a', 'b'})";
  EXPECT_EQ(luaL_loadbuffer(L, again, std::strlen(again), "=t"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "5ab");
  return result;
}

TEST(LuaLibMemory, EveryFailingAllocationIsTheMemoryError) {
  const std::string code =
      "local parts = {}\n"
      "for i = 1, 30 do\n"
      "  parts[i] = string.format('%5.2f|%Q|%B|%bw|%s', i / 3, 'q' .. i, i > 9, i,"
      "    string.rep('ab', i))\n"
      "end\n"
      "local joined = table.concat(parts, ',')\n"
      "local g = string.gsub(joined, '(%d+)', '<%1>')\n"
      "local n = 0 for w in string.gfind(joined, '%a+') do n = n + 1 end\n"
      "local packed = string.pack('wz i @8:1 b @ wP', L\"wide\" .. 1, 7, 3, L\"x\")\n"
      "local pos, w1, i1, b1, w2 = string.unpack(packed, 'wz i @8 b @ wP')\n"
      "table.sort(parts, function(a, b) return a > b end)\n"
      "local ws = towstring(joined) .. towstring(12)\n"
      "local lx = string.lualex('a\\\\x41\\\\n', 1)\n"
      "local co = coroutine.wrap(function(a) coroutine.yield(a .. 'y') end)\n"
      "return string.len(g) .. ',' .. n .. ',' .. pos .. ',' .. i1 .. ',' .."
      "  string.len(tostring(ws)) .. ',' .. string.len(lx) .. ',' .. co('x')\n";
  bool fired = false;
  // A run without any failure supplies the reference result. The flag it sets is not used.
  const std::string expected = RunFailing(code, -1, &fired);
  ASSERT_EQ(expected.rfind("error: ", 0), std::string::npos) << expected;
  int failures = 0;
  // Each round moves the failing allocation one step later. The first run that finishes untouched
  // must match the reference and ends the sweep; the bound only stops an endless loop.
  for (long n = 0; n < 200000; n++) {
    std::string r = RunFailing(code, n, &fired);
    if (!fired) {
      EXPECT_EQ(r, expected);
      break;
    }
    const std::string tail = "not enough memory";
    // Only the end of the text is compared, since "error: " and possibly a position come first.
    ASSERT_TRUE(r.size() >= tail.size() && r.compare(r.size() - tail.size(), tail.size(), tail) == 0)
        << n << ": " << r;
    failures++;
  }
  // This guards against a sweep that stops early, for instance because the countdown never took
  // effect.
  EXPECT_GT(failures, 200);
}

}  // namespace
#endif
