// String library: string.pack and string.unpack, binary packing of numbers and strings.
#include <lua/lauxlib.h>
#include <lua/lualib.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lauxconv.h"

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at `p' (clamped to INT_MAX); returns -1 when there is none.
int ReadNumber(const char *&p) {
  // Without a digit, p stays where it is, so callers can test the same character next.
  if (!IsDigit(*p)) return -1;
  long long v = 0;
  while (IsDigit(*p)) {
    // Once v reaches INT_MAX no more digits are added but they are still consumed, so v cannot
    // overflow: 99999999999 stops growing at ten digits and returns 2147483647.
    if (v < INT_MAX) v = v * 10 + (*p - '0');
    p++;
  }
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// Skips the "N" or "N:M" after a closing at sign.
void SkipFieldSize(const char *&p) {
  // Either number may be missing; the result is dropped because a field's size is fixed when it
  // opens.
  ReadNumber(p);
  if (*p == ':') {
    p++;
    ReadNumber(p);
  }
}

// Raises the argument error of an unknown format letter.
void BadCode(lua_State *L, char code) {
  char msg[] = "bad code `?'";
  // Index 10 is the question mark in the local, writable copy of the message.
  msg[10] = code;
  luaL_argerror(L, 1, msg);
}

// Output of pack: bytes in a byte order chosen by the format.
struct TPacker {
  luaL_Buffer mB;
  bool mBig = false;
  // Drives the field padding, so output has to go through Byte, Int or Bytes; writing to mB
  // directly would leave this count short.
  size_t mWritten = 0;  // bytes written so far

  void Byte(unsigned v) {
    luaL_putchar(&mB, static_cast<char>(v & 0xFF));
    mWritten++;
  }
  // Keeps only the low `size' bytes: 300 (0x12C) in one byte becomes 0x2C. The value 0x0102 in two
  // bytes gives 02 01, or 01 02 when mBig is set. Sizes up to 8 keep the shift below 64.
  void Int(uint64_t v, int size) {
    for (int i = 0; i < size; i++) Byte(static_cast<unsigned>(v >> (8 * (mBig ? size - 1 - i : i))));
  }
  void Bytes(const char *s, size_t n) {
    luaL_addlstring(&mB, s, n);
    mWritten += n;
  }
};

int str_pack(lua_State *L) {
  const char *fmt = luaL_checkstring(L, 1);
  int arg = 2;
  const int top = lua_gettop(L);  // buffer segments go above the arguments
  TPacker out;
  luaL_buffinit(L, &out.mB);
  bool fieldOpen = false;
  size_t fieldStart = 0;
  size_t fieldSize = 0;
  // Lives outside the loop, so a field opened without ":M" reuses the last padding byte given.
  unsigned pad = 0;
  while (*fmt) {
    bool wide = false;
    // The prefix covers just the next letter and matters only to the string codes; a trailing `w'
    // ends the format.
    if (*fmt == 'w') {
      wide = true;
      fmt++;
      if (*fmt == '\0') break;
    }
    const char code = *fmt++;
    if (code == '@') {
      // Fields do not nest: an at sign closes the open field, if there is one. With "@8:32z@" and
      // "abc", `z' writes 4 bytes and the close adds 4 bytes of value 32. A field still open when
      // the format ends gets no padding.
      if (fieldOpen) {  // close: pad up to the field's size, never cut
        while (out.mWritten - fieldStart < fieldSize) out.Byte(pad);
        fieldOpen = false;
        SkipFieldSize(fmt);
        continue;
      }
      int n = ReadNumber(fmt);
      int m = -1;
      if (*fmt == ':') {
        fmt++;
        m = ReadNumber(fmt);
      }
      if (n > 0) {
        fieldOpen = true;
        fieldStart = out.mWritten;
        fieldSize = static_cast<size_t>(n);
        if (m >= 0) pad = static_cast<unsigned>(m) & 0xFF;
      }
      continue;
    }
    // A missing count and a count of 0 both mean 1.
    int count = ReadNumber(fmt);
    if (count <= 0) count = 1;
    switch (code) {
      case ' ':
      case ',':
        // This continues the outer while loop, so separators and byte order marks take no argument
        // and ignore their count.
        continue;
      case '<':
      case '=':
        out.mBig = false;
        continue;
      case '>':
        out.mBig = true;
        continue;
      default:
        break;
    }
    for (int k = 0; k < count; k++) {
      // Checked for each repetition, since "b3" takes three arguments. An unknown letter is not in
      // the list and goes on to BadCode even when no arguments are left. The code is never '\0'
      // here, so strchr cannot match its own terminator.
      if (arg > top && std::strchr("bcBhHiIlLfdnAzpPa", code) != nullptr) {
        const char *tname = code == 'B' ? nullptr
                            : std::strchr("AzpPa", code) ? (wide ? "wstring" : "string")
                                                         : "number";
        if (tname == nullptr) luaL_argerror(L, arg, "expected a boolean");
        luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got no value", tname));
      }
      switch (code) {
        case 'b':
        case 'c':
          out.Int(static_cast<uint64_t>(tblua::NumToInt64(luaL_checknumber(L, arg++))), 1);
          break;
        case 'B':
          luaL_argcheck(L, lua_isboolean(L, arg), arg, "expected a boolean");
          out.Byte(lua_toboolean(L, arg++) ? 1 : 0);
          break;
        case 'h':
        case 'H':
          // Both cases of the letter write the same bits; signedness matters only when unpacking.
          out.Int(static_cast<uint64_t>(tblua::NumToInt64(luaL_checknumber(L, arg++))), 2);
          break;
        case 'i':
        case 'I':
        case 'l':
        case 'L':
          out.Int(static_cast<uint64_t>(tblua::NumToInt64(luaL_checknumber(L, arg++))), 4);
          break;
        case 'f': {
          float f = static_cast<float>(luaL_checknumber(L, arg++));
          uint32_t bits;
          // Copying the bits into an integer lets Int apply the chosen byte order: 1.0f is
          // 0x3F800000 and is written as 00 00 80 3F by default.
          std::memcpy(&bits, &f, sizeof bits);
          out.Int(bits, 4);
          break;
        }
        case 'd':
        case 'n': {
          double d = luaL_checknumber(L, arg++);
          uint64_t bits;
          std::memcpy(&bits, &d, sizeof bits);
          out.Int(bits, 8);
          break;
        }
        case 'A':
        case 'z':
        case 'p':
        case 'P':
        case 'a': {
          size_t len;
          const char *s = nullptr;
          const lua_WChar *w = nullptr;
          if (wide)
            w = luaL_checklwstring(L, arg, &len);
          else
            s = luaL_checklstring(L, arg, &len);
          // The limit and the length field count units, not bytes: a wide "ab" under `p' is 02 61
          // 00 62 00 in the default order.
          const size_t limit = code == 'p' ? 0xFFu : code == 'P' ? 0xFFFFu : 0xFFFFFFFFu;
          // `A' writes bare contents and `z' ends with a zero unit, so neither has a length to
          // limit.
          if (code != 'A' && code != 'z') {
            luaL_argcheck(L, len <= limit, arg, "string too long for its length field");
            out.Int(len, code == 'p' ? 1 : code == 'P' ? 2 : 4);
          }
          if (wide) {
            for (size_t i = 0; i < len; i++) out.Int(w[i], 2);
            if (code == 'z') out.Int(0, 2);
          } else {
            out.Bytes(s, len);
            if (code == 'z') out.Byte(0);
          }
          arg++;
          break;
        }
        default:
          BadCode(L, code);
          break;
      }
    }
  }
  luaL_pushresult(&out.mB);
  return 1;
}

// Input of unpack: a cursor over the subject in a byte order chosen by the format.
struct TUnpacker {
  const unsigned char *mData;
  size_t mSize;
  size_t mPos;
  bool mBig = false;

  // Relies on mPos never passing mSize. Subtracting, rather than adding n to mPos, keeps a huge n
  // from wrapping around.
  bool Fits(size_t n) const { return n <= mSize - mPos; }
  // Does no bounds check, so the caller must first make sure the bytes are there. Bytes 01 02 read
  // as 513, or as 258 when mBig is set.
  uint64_t Int(int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; i++) {
      uint64_t byte = mData[mPos + i];
      v |= byte << (8 * (mBig ? size - 1 - i : i));
    }
    mPos += size;
    return v;
  }
};

int str_unpack(lua_State *L) {
  size_t size;
  const char *s = luaL_checklstring(L, 1, &size);
  const char *fmt = luaL_checkstring(L, 2);
  lua_Number init = luaL_optnumber(L, 3, 1);
  // Clamping comes before the conversion because an out-of-range double cannot be converted to
  // size_t. With 5 bytes, a start of 100 becomes 6, so the cursor is 5 and nothing is left to
  // read.
  if (!(init >= 1)) init = 1;  // NaN too
  if (init > static_cast<lua_Number>(size) + 1) init = static_cast<lua_Number>(size) + 1;
  TUnpacker in{reinterpret_cast<const unsigned char *>(s), size,
               static_cast<size_t>(init) - 1};
  // The position is returned first but known last, so nil holds its place below the values and is
  // counted in `results' from the start.
  lua_pushnil(L);  // slot of the final position
  const int posSlot = lua_gettop(L);
  int results = 1;
  std::vector<lua_WChar> scratch(16);  // wide values, grown to the largest one read
  bool fieldOpen = false;
  size_t fieldStart = 0;
  size_t fieldSize = 0;
  // Short data is not an error: unpacking ends and the values read so far are returned. A flag is
  // needed because break inside a switch leaves only the switch.
  bool stop = false;
  // Callers check that 2 * units bytes remain. The buffer starts non-empty, so data() is usable
  // even for zero units.
  auto readWide = [&](size_t units) {
    if (scratch.size() < units) scratch.resize(units);
    for (size_t i = 0; i < units; i++) scratch[i] = static_cast<lua_WChar>(in.Int(2));
    lua_pushlwstring(L, scratch.data(), units);
  };
  while (*fmt && !stop) {
    bool wide = false;
    if (*fmt == 'w') {
      wide = true;
      fmt++;
      if (*fmt == '\0') break;
    }
    const char code = *fmt++;
    if (code == '@') {
      if (fieldOpen) {  // close: skip what the field's padding covered
        fieldOpen = false;
        SkipFieldSize(fmt);
        // Contents longer than the field need no skip. If the padding itself is cut short, the
        // loop ends with the cursor just after the last value.
        if (in.mPos - fieldStart < fieldSize) {
          size_t skip = fieldSize - (in.mPos - fieldStart);
          if (!in.Fits(skip)) break;
          in.mPos += skip;
        }
        continue;
      }
      int n = ReadNumber(fmt);
      if (*fmt == ':') {
        fmt++;
        ReadNumber(fmt);
      }
      if (n > 0) {
        fieldOpen = true;
        fieldStart = in.mPos;
        fieldSize = static_cast<size_t>(n);
      }
      continue;
    }
    int count = ReadNumber(fmt);
    if (count <= 0) count = 1;
    switch (code) {
      case ' ':
      case ',':
        continue;
      case '<':
      case '=':
        in.mBig = false;
        continue;
      case '>':
        in.mBig = true;
        continue;
      // Here the number is a length and not a repeat count, so "A5" yields one string of five
      // units and bypasses the loop below.
      case 'A': {
        const size_t units = static_cast<size_t>(count);
        if (wide) {
          // Halving the remainder avoids the overflow that doubling `units' could cause.
          if (units > (in.mSize - in.mPos) / 2) {
            stop = true;
            break;
          }
          readWide(units);
        } else {
          if (!in.Fits(units)) {
            stop = true;
            break;
          }
          lua_pushlstring(L, s + in.mPos, units);
          in.mPos += units;
        }
        results++;
        continue;
      }
      default:
        break;
    }
    if (stop) break;
    for (int k = 0; k < count && !stop; k++) {
      switch (code) {
        case 'b':
        case 'c':
        case 'B': {
          if (!in.Fits(1)) {
            stop = true;
            break;
          }
          unsigned v = static_cast<unsigned>(in.Int(1));
          if (code == 'B')
            lua_pushboolean(L, v != 0);
          else
            lua_pushnumber(L, code == 'c' ? static_cast<lua_Number>(static_cast<int8_t>(v))
                                          : static_cast<lua_Number>(v));
          results++;
          break;
        }
        case 'h':
        case 'H': {
          if (!in.Fits(2)) {
            stop = true;
            break;
          }
          uint16_t v = static_cast<uint16_t>(in.Int(2));
          lua_pushnumber(L, code == 'h' ? static_cast<lua_Number>(static_cast<int16_t>(v))
                                        : static_cast<lua_Number>(v));
          results++;
          break;
        }
        case 'i':
        case 'I':
        case 'l':
        case 'L': {
          if (!in.Fits(4)) {
            stop = true;
            break;
          }
          uint32_t v = static_cast<uint32_t>(in.Int(4));
          bool isSigned = code == 'i' || code == 'l';
          lua_pushnumber(L, isSigned ? static_cast<lua_Number>(static_cast<int32_t>(v)) : v);
          results++;
          break;
        }
        case 'f': {
          if (!in.Fits(4)) {
            stop = true;
            break;
          }
          uint32_t bits = static_cast<uint32_t>(in.Int(4));
          float f;
          std::memcpy(&f, &bits, sizeof f);
          lua_pushnumber(L, f);
          results++;
          break;
        }
        case 'd':
        case 'n': {
          if (!in.Fits(8)) {
            stop = true;
            break;
          }
          uint64_t bits = in.Int(8);
          double d;
          std::memcpy(&d, &bits, sizeof d);
          lua_pushnumber(L, d);
          results++;
          break;
        }
        case 'z': {
          // At the end of the data `z' yields no value, not an empty string.
          if (in.mPos >= in.mSize) {
            stop = true;
            break;
          }
          if (wide) {
            size_t units = 0;
            size_t p = in.mPos;
            // Only whole units are scanned, and the cursor stays put because readWide does the
            // advancing.
            while (p + 1 < in.mSize) {
              unsigned lo = in.mData[p], hi = in.mData[p + 1];
              if ((in.mBig ? (lo << 8 | hi) : (hi << 8 | lo)) == 0) break;
              units++;
              p += 2;
            }
            readWide(units);
            // With five bytes and no zero unit, two units are read and the odd last byte is
            // consumed too.
            if (in.Fits(2)) in.mPos += 2;  // the terminating unit
            else in.mPos = in.mSize;
          } else {
            // A missing terminator is accepted: the string then runs to the end of the data.
            const void *zero = std::memchr(s + in.mPos, 0, in.mSize - in.mPos);
            size_t len = zero ? static_cast<const char *>(zero) - (s + in.mPos)
                              : in.mSize - in.mPos;
            lua_pushlstring(L, s + in.mPos, len);
            in.mPos += len + (zero ? 1 : 0);
          }
          results++;
          break;
        }
        case 'p':
        case 'P':
        case 'a': {
          const int lenSize = code == 'p' ? 1 : code == 'P' ? 2 : 4;
          const size_t start = in.mPos;
          if (!in.Fits(lenSize)) {
            stop = true;
            break;
          }
          uint64_t raw = in.Int(lenSize);
          // A four-byte length is read as signed, so FF FF FF FF is -1 and is rejected below.
          int64_t len = lenSize == 4 ? static_cast<int32_t>(raw) : static_cast<int64_t>(raw);
          size_t rest = in.mSize - in.mPos;
          if (len < 0 || static_cast<uint64_t>(len) > (wide ? rest / 2 : rest)) {
            // Steps back over the length, so the returned position names the start of the
            // incomplete item. For 05 61 62 under `p', five bytes are wanted, two remain, and the
            // position returned is 1.
            in.mPos = start;
            stop = true;
            break;
          }
          if (wide) {
            readWide(static_cast<size_t>(len));
          } else {
            lua_pushlstring(L, s + in.mPos, static_cast<size_t>(len));
            in.mPos += static_cast<size_t>(len);
          }
          results++;
          break;
        }
        default:
          BadCode(L, code);
          break;
      }
    }
  }
  // One-based position of the first unread byte, which can be passed as the third argument of the
  // next call.
  lua_pushnumber(L, static_cast<lua_Number>(in.mPos + 1));
  lua_replace(L, posSlot);
  return results;
}

const luaL_reg packlib[] = {
    {"pack", str_pack},
    {"unpack", str_unpack},
    {nullptr, nullptr},
};

}  // namespace

LUALIB_API int luaopen_pack(lua_State *L) {
  // Adds the functions to the library table of that name, creating it if needed, and leaves the
  // table on the stack as the result.
  luaL_openlib(L, LUA_STRLIBNAME, packlib, 0);
  return 1;
}
