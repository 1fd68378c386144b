// Number-to-integer conversions shared by the libraries, defined for every double.
#pragma once

#include <climits>
#include <cstdint>

#include <lua/lua.h>

namespace tblua {

// Truncates toward zero to 64 bits; NaN and values outside the range give INT64_MIN
// (the processor's "indefinite" result), so the low 32 bits of such values are 0.
inline int64_t NumToInt64(lua_Number d) {
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
  return INT64_MIN;
}

// The low 32 bits of the 64-bit truncation.
inline uint32_t NumToU32(lua_Number d) { return static_cast<uint32_t>(NumToInt64(d)); }

// Truncates toward zero to int; NaN and values outside the range give INT_MIN.
inline int NumToInt(lua_Number d) {
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int>(d);
  return INT_MIN;
}

}  // namespace tblua
