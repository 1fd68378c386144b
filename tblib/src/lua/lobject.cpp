// Object helpers: numeral conversion, number formatting, formatted messages and chunk ids.
#include "lobject.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ldo.h"
#include "lstate.h"
#include "lstring.h"
#include "lvm.h"

const TObject luaO_nilobject = {LUA_TNIL, {NULL}};

// Values below 8 are stored exactly. 25 is halved to 13 and then 7 with m = 2, giving (2 << 3) | 7
// = 23, which stands for 7 * 4 = 28.
int luaO_int2fb(unsigned int x) {
  int m = 0;  // exponent: x is mantissa * 2^m, mantissa below 8, rounded up
  while (x >= 8) {
    x = (x + 1) >> 1;
    m++;
  }
  return (m << 3) | cast(int, x);
}

// Returns the logarithm rounded down: 8 and 9 both give 3, and 0 gives -1.
int luaO_log2(unsigned int x) {
  int l = -1;
  while (x) {
    x >>= 1;
    l++;
  }
  return l;
}

int luaO_rawequalObj(const TObject* t1, const TObject* t2) {
  if (ttype(t1) != ttype(t2)) return 0;
  switch (ttype(t1)) {
    case LUA_TNIL: return 1;
    case LUA_TNUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN: return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA: return pvalue(t1) == pvalue(t2);
    // Collectable values are equal only if they are the same object; contents and metamethods are
    // not consulted.
    default: return gcvalue(t1) == gcvalue(t2);
  }
}

static bool isspace8(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static bool isdigit8(int c) { return c >= '0' && c <= '9'; }

int luaO_str2dl(const char* s, size_t len, lua_Number* result) {
  // Validate a strict decimal numeral first, so that hexadecimal, "inf" and "nan" are refused.
  size_t i = 0;
  while (i < len && isspace8(cast(unsigned char, s[i]))) i++;
  size_t start = i;
  if (i < len && (s[i] == '+' || s[i] == '-')) i++;
  size_t digits = 0;
  while (i < len && isdigit8(s[i])) i++, digits++;
  if (i < len && s[i] == '.') {
    i++;
    while (i < len && isdigit8(s[i])) i++, digits++;
  }
  // Digits on either side of the point are enough, so "5." and ".5" pass while "." is refused.
  if (digits == 0) return 0;
  if (i < len && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < len && (s[j] == '+' || s[j] == '-')) j++;
    if (j >= len || !isdigit8(s[j])) return 0;
    while (j < len && isdigit8(s[j])) j++;
    i = j;
  }
  size_t end = i;
  while (i < len && isspace8(cast(unsigned char, s[i]))) i++;
  // Anything left over refuses the whole text, including a zero byte inside len.
  if (i != len) return 0;
  char buff[64];
  size_t n = end - start;
  // strtod needs a terminated string, which s need not be, so the checked part is copied. Up to 63
  // characters fit here with their terminator; longer ones go to the heap.
  if (n < sizeof(buff)) {
    memcpy(buff, s + start, n);
    buff[n] = '\0';
    *result = strtod(buff, NULL);
  } else {
    char* tmp = static_cast<char*>(malloc(n + 1));
    if (tmp == NULL) return 0;
    memcpy(tmp, s + start, n);
    tmp[n] = '\0';
    *result = strtod(tmp, NULL);
    free(tmp);
  }
  return 1;
}

int luaO_str2d(const char* s, lua_Number* result) { return luaO_str2dl(s, strlen(s), result); }

static int hexvalue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int luaO_wstr2d(const lua_WChar* s, size_t len, lua_Number* result) {
  size_t i = 0;
  lua_Number v = 0;
  size_t digits = 0;
  // The prefix must come first; a sign before it sends the text to the decimal branch, which
  // refuses the x.
  if (len >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    i = 2;
    int d;
    while (i < len && (d = hexvalue(s[i])) >= 0) v = v * 16 + d, i++, digits++;
    if (i < len && s[i] == '.') {
      i++;
      // w is the weight of the next fraction digit. "0x1.8p1" gives 1 + 8/16 = 1.5, which ldexp
      // doubles to 3.
      lua_Number w = 1.0 / 16;
      while (i < len && (d = hexvalue(s[i])) >= 0) v += d * w, w /= 16, i++, digits++;
      if (i < len && (s[i] == 'p' || s[i] == 'P')) {
        size_t j = i + 1;
        int neg = 0;
        if (j < len && (s[j] == '+' || s[j] == '-')) neg = (s[j] == '-'), j++;
        if (j < len && isdigit8(s[j])) {
          int e = 0;
          while (j < len && isdigit8(s[j])) {
            // Once e reaches 100000 further digits are consumed but ignored, which keeps the int
            // from overflowing.
            if (e < 100000) e = e * 10 + (s[j] - '0');
            j++;
          }
          v = ldexp(v, neg ? -e : e);
          i = j;
        }
      }
    }
  } else {
    // Decimal: the 8-bit rules without leading space; every unit must fit in a byte.
    if (len == 0 || isspace8(s[0])) return 0;
    char small[64];
    char* text = (len < sizeof(small)) ? small : static_cast<char*>(malloc(len + 1));
    if (text == NULL) return 0;
    bool bytes = true;
    for (size_t j = 0; j < len; j++) {
      // Without this test, narrowing could forge a digit: unit 0x131 would become 0x31, the
      // character 1. A zero unit is refused too.
      if (s[j] >= 256 || s[j] == 0) bytes = false;
      text[j] = cast(char, s[j]);
    }
    text[len] = '\0';
    int ok = bytes && luaO_str2dl(text, len, &v);
    if (text != small) free(text);
    if (!ok) return 0;
    *result = v;
    return 1;
  }
  // This refuses "0x" and "0x.".
  if (digits == 0) return 0;  // a numeral needs at least one mantissa digit
  while (i < len && s[i] < 256 && isspace8(s[i])) i++;
  if (i != len) return 0;
  *result = v;
  return 1;
}

// buff must have room for 32 bytes; the return value is the length without the terminator.
int luaO_num2str(lua_Number n, char* buff) {
  // Integers of up to 14 digits print the same under "%.14g"; write them directly (-0 excluded).
  if (n > -1e14 && n < 1e14 && !(n == 0 && std::signbit(n))) {
    long long v = static_cast<long long>(n);
    // The round trip through long long shows whether n has a fraction; 2.5 becomes 2, differs and
    // goes to snprintf. NaN fails the range test above and ends there too.
    if (static_cast<lua_Number>(v) == n) {
      char tmp[24];
      int len = 0;
      // Negating in unsigned arithmetic avoids signed overflow. The loop produces the digits last
      // first, so they are copied out in reverse.
      unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
      do {
        tmp[len++] = static_cast<char>('0' + u % 10);
        u /= 10;
      } while (u);
      int pos = 0;
      if (v < 0) buff[pos++] = '-';
      while (len) buff[pos++] = tmp[--len];
      buff[pos] = '\0';
      return pos;
    }
  }
  return snprintf(buff, 32, LUA_NUMBER_FMT, n);
}

static void pushstr(lua_State* L, const char* str, size_t l) {
  setsvalue2s(L->top, luaS_newlstr(L, str, l));
  incr_top(L);
}

// Each literal piece and each argument becomes one stack value, and all are concatenated at the
// end. "too many %s (limit=%d)" makes 5 parts, the last being ")".
const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
  int nparts = 0;
  for (;;) {
    const char* e = strchr(fmt, '%');
    if (e == NULL) break;
    pushstr(L, fmt, e - fmt);
    nparts++;
    switch (*(e + 1)) {
      case 's': {
        const char* s = va_arg(argp, char*);
        if (s == NULL) s = "(null)";
        pushstr(L, s, strlen(s));
        break;
      }
      case 'c': {
        char buff[1];
        buff[0] = cast(char, va_arg(argp, int));
        pushstr(L, buff, 1);
        break;
      }
      case 'd':
        // The number is pushed unformatted; luaV_concat turns it into text.
        setnvalue(L->top, cast(lua_Number, va_arg(argp, int)));
        incr_top(L);
        break;
      case 'f':
        setnvalue(L->top, cast(lua_Number, va_arg(argp, double)));
        incr_top(L);
        break;
      case 'p': {
        char buff[40];
        int l = snprintf(buff, sizeof(buff), "%p", va_arg(argp, void*));
        pushstr(L, buff, l);
        break;
      }
      case '\0':  // a lone '%' at the end stays as it is
        pushstr(L, "%", 1);
        nparts++;
        // fmt is left on the terminator, so the next search finds no '%' and the loop ends. The
        // usual step of 2 would run past the end of the string.
        fmt = e + 1;
        continue;
      case '%': pushstr(L, "%", 1); break;
      default: {  // unknown conversions stay as they are
        char buff[2] = {'%', *(e + 1)};
        pushstr(L, buff, 2);
        break;
      }
    }
    nparts++;
    fmt = e + 2;
  }
  pushstr(L, fmt, strlen(fmt));
  nparts++;
  if (nparts > 1) luaV_concat(L, nparts, cast(int, L->top - L->base) - 1);
  // One value, the finished message, remains on the stack; the returned pointer refers to it, so
  // callers should keep it there while they use the text.
  L->top -= nparts - 1;
  return svalue(L->top - 1);
}

const char* luaO_pushfstring(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char* msg = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return msg;
}

void luaO_chunkid(char* out, const char* source, int bufflen) {
  if (*source == '=') {
    strncpy(out, source + 1, bufflen);
    // strncpy writes no terminator when the source fills the buffer.
    out[bufflen - 1] = '\0';
  } else if (*source == '@') {
    size_t l;
    source++;
    bufflen -= static_cast<int>(sizeof(" `...' "));
    l = strlen(source);
    strcpy(out, "");
    if (l > cast(size_t, bufflen)) {
      // The end of a long file name is kept, as it tells more than the start. With bufflen 80 the
      // allowance is 72, so the last 72 characters follow the dots.
      source += (l - bufflen);
      strcat(out, "...");
    }
    strcat(out, source);
  } else {
    size_t len = strcspn(source, "\n");
    bufflen -= static_cast<int>(sizeof(" [string \"...\"] "));
    if (len > cast(size_t, bufflen)) len = bufflen;
    strcpy(out, "[string \"");
    // A character left at this point means the text was cut or has further lines, and both are
    // shown by the dots.
    if (source[len] != '\0') {
      strncat(out, source, len);
      strcat(out, "...");
    } else {
      strcat(out, source);
    }
    strcat(out, "\"]");
  }
}
