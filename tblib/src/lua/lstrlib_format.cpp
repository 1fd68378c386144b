// String library: string.format and its conversions, the dialect's %B, %Q and %b included.
#include <lua/lauxlib.h>
#include <lua/lualib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lauxconv.h"

namespace {

constexpr int kMaxItem = 512;   // room for one formatted item
constexpr int kMaxFormat = 20;  // longest conversion, `%' included
constexpr char kEsc = '%';

inline int uchar(char c) { return static_cast<unsigned char>(c); }

void addquoted(lua_State *L, luaL_Buffer *b, int arg) {
  size_t l;
  const char *s = luaL_checklstring(L, arg, &l);
  luaL_putchar(b, '"');
  while (l--) {
    switch (*s) {
      case '"':
      case '\\':
      case '\n':
        luaL_putchar(b, '\\');
        luaL_putchar(b, *s);
        break;
      case '\0':
        luaL_addlstring(b, "\\000", 4);
        break;
      default:
        luaL_putchar(b, *s);
        break;
    }
    s++;
  }
  luaL_putchar(b, '"');
}

// One item of a %Q literal: a short escape, a quoted character, a hex escape or itself.
void AddQuotedItem(luaL_Buffer *b, unsigned v, bool wide) {
  static const char kShort[] = "abtnvfr";  // escapes of 7 to 13
  char tmp[16];
  if (v >= 7 && v <= 13) {
    luaL_putchar(b, '\\');
    luaL_putchar(b, kShort[v - 7]);
  } else if (v == '"' || v == '\\') {
    luaL_putchar(b, '\\');
    luaL_putchar(b, static_cast<char>(v));
  } else if (v >= 256 || !std::isprint(static_cast<int>(v))) {
    int n = std::snprintf(tmp, sizeof tmp, wide ? "\\x%04x" : "\\x%02x", v);
    luaL_addlstring(b, tmp, n);
  } else {
    luaL_putchar(b, static_cast<char>(v));
  }
}

void AddLiteral(lua_State *L, luaL_Buffer *b, int arg) {
  if (lua_type(L, arg) == LUA_TWSTRING) {
    size_t n;
    const lua_WChar *w = luaL_checklwstring(L, arg, &n);
    luaL_addlstring(b, "L\"", 2);
    for (size_t i = 0; i < n; i++) AddQuotedItem(b, w[i], true);
  } else {
    size_t n;
    const char *s = luaL_checklstring(L, arg, &n);
    luaL_putchar(b, '"');
    for (size_t i = 0; i < n; i++) AddQuotedItem(b, uchar(s[i]), false);
  }
  luaL_putchar(b, '"');
}

// Raw little-endian bytes of the low `size' bytes of v.
void AddRawInt(luaL_Buffer *b, uint64_t v, int size) {
  for (int i = 0; i < size; i++) luaL_putchar(b, static_cast<char>((v >> (8 * i)) & 0xFF));
}

void AddRaw(luaL_Buffer *b, lua_Number d, char letter) {
  switch (letter) {
    case 'F': {
      uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      AddRawInt(b, bits, 8);
      break;
    }
    case 'f': {
      float f = static_cast<float>(d);
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      AddRawInt(b, bits, 4);
      break;
    }
    case 'd': AddRawInt(b, static_cast<uint64_t>(tblua::NumToInt64(d)), 4); break;
    case 'w': AddRawInt(b, static_cast<uint64_t>(tblua::NumToInt64(d)), 2); break;
    case 'b': AddRawInt(b, static_cast<uint64_t>(tblua::NumToInt64(d)), 1); break;
    default: break;  // unknown letter: nothing is written
  }
}

// Buffer segments sit on the stack above the arguments: an index past the last argument is a
// missing argument, never a segment.
void CheckPresent(lua_State *L, int arg, int top, const char *tname) {
  if (arg > top) luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got no value", tname));
}

// The type a conversion letter expects.
const char *ExpectedType(char conv) {
  switch (conv) {
    case 'q':
    case 's':
    case 'Q':
      return "string";
    case 'B':
      return "boolean";
    default:
      return "number";
  }
}

const char *scanformat(lua_State *L, const char *strfrmt, char *form, int *hasprecision) {
  const char *p = strfrmt;
  while (*p != '\0' && std::strchr("-+ #0", *p)) p++;  // skip flags
  if (std::isdigit(uchar(*p))) p++;  // skip width
  if (std::isdigit(uchar(*p))) p++;  // (2 digits at most)
  if (*p == '.') {
    p++;
    *hasprecision = 1;
    if (std::isdigit(uchar(*p))) p++;  // skip precision
    if (std::isdigit(uchar(*p))) p++;  // (2 digits at most)
  }
  if (std::isdigit(uchar(*p))) luaL_error(L, "invalid format (width or precision too long)");
  if (p - strfrmt + 2 > kMaxFormat)  // +2 for the `%' and the conversion letter
    luaL_error(L, "invalid format (too long)");
  form[0] = '%';
  std::memcpy(form + 1, strfrmt, p - strfrmt + 1);
  form[p - strfrmt + 2] = '\0';
  return p;
}

}  // namespace

LUALIB_API void FormatToBuffer(luaL_Buffer *b, lua_State *L, int fmtIndex) {
  int arg = fmtIndex;
  size_t sfl;
  const char *strfrmt = luaL_checklstring(L, arg, &sfl);
  const char *strfrmt_end = strfrmt + sfl;
  const int top = lua_gettop(L);
  luaL_buffinit(L, b);
  while (strfrmt < strfrmt_end) {
    if (*strfrmt != kEsc) {
      luaL_putchar(b, *strfrmt++);
    } else if (*++strfrmt == kEsc) {
      luaL_putchar(b, *strfrmt++);  // %%
    } else {  // a conversion
      char form[kMaxFormat + 1];  // the longest accepted conversion and its terminator
      char buff[kMaxItem];
      int hasprecision = 0;
      if (std::isdigit(uchar(*strfrmt)) && *(strfrmt + 1) == '$') {
        luaL_error(L, "obsolete option (d$) to `format'");
        return;
      }
      arg++;
      strfrmt = scanformat(L, strfrmt, form, &hasprecision);
      if (strfrmt >= strfrmt_end) luaL_error(L, "invalid option to `format'");
      if (*strfrmt != '\0' && std::strchr("cdiouxXeEfgGqsBQb", *strfrmt) != nullptr)
        CheckPresent(L, arg, top, ExpectedType(*strfrmt));
      switch (*strfrmt++) {
        case 'c':
        case 'd':
        case 'i':
          std::snprintf(buff, sizeof buff, form, luaL_checkint(L, arg));
          break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
          std::snprintf(buff, sizeof buff, form, tblua::NumToU32(luaL_checknumber(L, arg)));
          break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
          std::snprintf(buff, sizeof buff, form, luaL_checknumber(L, arg));
          break;
        case 'q':
          addquoted(L, b, arg);
          continue;
        case 's': {
          size_t l;
          const char *s = luaL_checklstring(L, arg, &l);
          if (!hasprecision && l >= 100) {
            // too long to be formatted: the string goes in unchanged
            lua_pushvalue(L, arg);
            luaL_addvalue(b);
            continue;
          }
          std::snprintf(buff, sizeof buff, form, s);
          break;
        }
        case 'B': {
          int t = lua_type(L, arg);
          if (t != LUA_TBOOLEAN && t != LUA_TNIL) luaL_typerror(L, arg, "boolean");
          luaL_addstring(b, lua_toboolean(L, arg) ? "true" : "false");
          continue;
        }
        case 'Q':
          AddLiteral(L, b, arg);
          continue;
        case 'b': {
          lua_Number d = luaL_checknumber(L, arg);
          if (strfrmt < strfrmt_end) AddRaw(b, d, *strfrmt++);
          continue;
        }
        default:  // also the cases `pnLlh'
          luaL_error(L, "invalid option to `format'");
          return;
      }
      luaL_addlstring(b, buff, std::strlen(buff));
    }
  }
}
