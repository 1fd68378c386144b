// String library: basic functions, pattern matching (find, gfind, gsub), lualex and opening.
#include <lua/lauxlib.h>
#include <lua/lualib.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "lauxconv.h"

namespace {

using sint32 = int32_t;

inline int uchar(char c) { return static_cast<unsigned char>(c); }

// A negative position counts from the end of the string.
sint32 posrelat(sint32 pos, size_t len) {
  // With length 5, -1 gives 5 and -7 gives -1; nothing is clamped, so callers check the range.
  return (pos >= 0) ? pos : static_cast<sint32>(len) + pos + 1;
}

int str_len(lua_State *L) {
  size_t l;
  luaL_checklstring(L, 1, &l);
  lua_pushnumber(L, static_cast<lua_Number>(l));
  return 1;
}

int str_sub(lua_State *L) {
  size_t l;
  const char *s = luaL_checklstring(L, 1, &l);
  sint32 start = posrelat(luaL_checklong(L, 2), l);
  sint32 end = posrelat(luaL_optlong(L, 3, -1), l);
  // For "hello", -3 and the default end become 3 and 5, giving "llo"; a start past the end gives
  // the empty string.
  if (start < 1) start = 1;
  if (end > static_cast<sint32>(l)) end = static_cast<sint32>(l);
  if (start <= end)
    lua_pushlstring(L, s + start - 1, end - start + 1);
  else
    lua_pushstring(L, "");
  return 1;
}

int str_lower(lua_State *L) {
  size_t l;
  luaL_Buffer b;
  const char *s = luaL_checklstring(L, 1, &l);
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < l; i++) luaL_putchar(&b, std::tolower(uchar(s[i])));
  luaL_pushresult(&b);
  return 1;
}

int str_upper(lua_State *L) {
  size_t l;
  luaL_Buffer b;
  const char *s = luaL_checklstring(L, 1, &l);
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < l; i++) luaL_putchar(&b, std::toupper(uchar(s[i])));
  luaL_pushresult(&b);
  return 1;
}

int str_rep(lua_State *L) {
  size_t l;
  luaL_Buffer b;
  const char *s = luaL_checklstring(L, 1, &l);
  int n = luaL_checkint(L, 2);
  luaL_buffinit(L, &b);
  while (n-- > 0) luaL_addlstring(&b, s, l);
  luaL_pushresult(&b);
  return 1;
}

int str_byte(lua_State *L) {
  size_t l;
  const char *s = luaL_checklstring(L, 1, &l);
  sint32 pos = posrelat(luaL_optlong(L, 2, 1), l);
  if (pos <= 0 || static_cast<size_t>(pos) > l) return 0;  // index out of range
  lua_pushnumber(L, uchar(s[pos - 1]));
  return 1;
}

int str_char(lua_State *L) {
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; i++) {
    int c = luaL_checkint(L, i);
    // The round trip through char accepts just 0 to 255: 256 comes back as 0 and -1 as 255.
    luaL_argcheck(L, uchar(static_cast<char>(c)) == c, i, "invalid value");
    luaL_putchar(&b, uchar(static_cast<char>(c)));
  }
  luaL_pushresult(&b);
  return 1;
}

int writer(lua_State *, const void *b, size_t size, void *B) {
  luaL_addlstring(static_cast<luaL_Buffer *>(B), static_cast<const char *>(b), size);
  return 1;
}

int str_dump(lua_State *L) {
  luaL_Buffer b;
  luaL_checktype(L, 1, LUA_TFUNCTION);
  // lua_dump takes the function from the top of the stack, so extra arguments are dropped before
  // the buffer is set up.
  lua_settop(L, 1);
  luaL_buffinit(L, &b);
  if (!lua_dump(L, writer, &b)) luaL_error(L, "unable to dump given function");
  luaL_pushresult(&b);
  return 1;
}

/*
** {======================================================
** Pattern matching
** =======================================================
*/

constexpr int kMaxCaptures = 32;
constexpr int kMaxMatchDepth = 200;  // nesting of the recursive matcher
constexpr int kCapUnfinished = -1;
constexpr int kCapPosition = -2;
constexpr char kEsc = '%';
constexpr const char *kPatternChars = "^$*+?.([%-";

// State of one search. InitMatch fills it; callers reset level before each attempt, while depth
// returns to 0 as the guards unwind. Captures below level are in use, and len is a byte count or
// one of the two negative marks.
struct MatchState {
  const char *src_init;  // start of the subject
  const char *src_end;   // end ('\0') of the subject
  lua_State *L;
  int level;  // total number of captures (finished or not)
  int depth;  // current nesting of match()
  struct {
    const char *init;
    sint32 len;
  } capture[kMaxCaptures];
};

// The digit becomes an index: '1' gives 0. '0' gives -1 and is refused, as is a capture that is
// absent or still open.
int check_capture(MatchState *ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
    return luaL_error(ms->L, "invalid capture index");
  return l;
}

// Takes the newest open capture, so parentheses nest: in `(a(b)c)' the first `)' closes capture 1,
// the second capture 0.
int capture_to_close(MatchState *ms) {
  int level = ms->level;
  for (level--; level >= 0; level--)
    if (ms->capture[level].len == kCapUnfinished) return level;
  return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the position just past one single-character item, where a repetition suffix may stand:
// for `[%a_]*' that is the `*'.
const char *classend(MatchState *ms, const char *p) {
  switch (*p++) {
    case kEsc:
      if (*p == '\0') luaL_error(ms->L, "malformed pattern (ends with `%%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      // The first character is consumed before the test, so `[]x]' is a set of `]' and `x'.
      do {  // look for a `]'
        if (*p == '\0') luaL_error(ms->L, "malformed pattern (missing `]')");
        if (*(p++) == kEsc && *p != '\0') p++;  // skip escapes such as `%]'
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

int match_class(int c, int cl) {
  int res;
  switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    case 'z': res = (c == 0); break;
    default: return (cl == c);
  }
  // An upper-case letter inverts its class; characters without a class have already returned as
  // literals.
  return std::islower(cl) ? res : !res;
}

// `p' points at the `[' of a set and `ec' at its closing `]'.
int matchbracketclass(int c, const char *p, const char *ec) {
  int sig = 1;
  if (*(p + 1) == '^') {
    sig = 0;
    p++;  // skip the `^'
  }
  while (++p < ec) {
    if (*p == kEsc) {
      p++;
      if (match_class(c, uchar(*p))) return sig;
    } else if (*(p + 1) == '-' && (p + 2 < ec)) {
      // A range needs its upper end before ec; in `[a-]' the `-' is a plain member.
      p += 2;
      if (uchar(*(p - 2)) <= c && c <= uchar(*p)) return sig;
    } else if (uchar(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

int luaI_singlematch(int c, const char *p, const char *ep) {
  switch (*p) {
    case '.': return 1;  // matches any char
    case kEsc: return match_class(c, uchar(*(p + 1)));
    case '[': return matchbracketclass(c, p, ep - 1);
    default: return (uchar(*p) == c);
  }
}

const char *match(MatchState *ms, const char *s, const char *p);

// p points at the two delimiters. With `()' on "(a(b)c)d", cont goes 1, 2, 1, 0 and the result
// points at `d'.
const char *matchbalance(MatchState *ms, const char *s, const char *p) {
  if (*p == 0 || *(p + 1) == 0) luaL_error(ms->L, "unbalanced pattern");
  if (*s != *p) return nullptr;
  int b = *p;
  int e = *(p + 1);
  int cont = 1;
  while (++s < ms->src_end) {
    // Testing the closing character first makes equal delimiters end at the next occurrence
    // instead of nesting.
    if (*s == e) {
      if (--cont == 0) return s + 1;
    } else if (*s == b) {
      cont++;
    }
  }
  return nullptr;  // string ends out of balance
}

// Greedy: counts how often the item fits, then tries the rest from the longest run down. For
// `a*ab' on "aaab", i = 3 leaves just "b" and fails, i = 2 succeeds.
const char *max_expand(MatchState *ms, const char *s, const char *p, const char *ep) {
  sint32 i = 0;  // counts maximum expand for item
  while ((s + i) < ms->src_end && luaI_singlematch(uchar(*(s + i)), p, ep)) i++;
  // keeps trying to match with the maximum repetitions
  while (i >= 0) {
    const char *res = match(ms, (s + i), ep + 1);
    if (res) return res;
    i--;  // else didn't match; reduce 1 repetition to try again
  }
  return nullptr;
}

// Lazy: tries the rest first and takes another character only when that fails, so `<.->' on
// "<a><b>" matches "<a>".
const char *min_expand(MatchState *ms, const char *s, const char *p, const char *ep) {
  for (;;) {
    const char *res = match(ms, s, ep + 1);
    if (res != nullptr) return res;
    if (s < ms->src_end && luaI_singlematch(uchar(*s), p, ep))
      s++;  // try with one more repetition
    else
      return nullptr;
  }
}

// The capture is recorded before the rest is matched, since the rest may close it or refer to it;
// what is stored as its len mark. A failed match lowers level again so that backtracking sees the
// old state.
const char *start_capture(MatchState *ms, const char *s, const char *p, int what) {
  int level = ms->level;
  if (level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
  ms->capture[level].init = s;
  ms->capture[level].len = what;
  ms->level = level + 1;
  const char *res = match(ms, s, p);
  if (res == nullptr) ms->level--;  // undo capture
  return res;
}

const char *end_capture(MatchState *ms, const char *s, const char *p) {
  int l = capture_to_close(ms);
  ms->capture[l].len = static_cast<sint32>(s - ms->capture[l].init);  // close capture
  const char *res = match(ms, s, p);
  // Another repetition count may reach the same `)' elsewhere and must find the capture open.
  if (res == nullptr) ms->capture[l].len = kCapUnfinished;  // undo capture
  return res;
}

const char *match_capture(MatchState *ms, const char *s, int l) {
  l = check_capture(ms, l);
  // A position capture's -2 becomes a huge size_t, so the test below fails and memcmp is not
  // reached.
  size_t len = ms->capture[l].len;
  if (static_cast<size_t>(ms->src_end - s) >= len &&
      std::memcmp(ms->capture[l].init, s, len) == 0)
    return s + len;
  return nullptr;
}

// Keeps the nesting depth of match() bounded so long patterns cannot exhaust the C stack.
struct TDepthGuard {
  MatchState *mMs;
  explicit TDepthGuard(MatchState *ms) : mMs(ms) {
    if (++mMs->depth > kMaxMatchDepth) luaL_error(mMs->L, "pattern too complex");
  }
  ~TDepthGuard() { mMs->depth--; }
};

// Returns the end of the match in the subject, or null. Plain items advance s and p in this loop,
// while captures and repetitions pass the rest of the pattern to a helper that calls match again,
// so a non-null result means the whole remainder fitted. Plain characters stay at one depth level;
// each parenthesis or `*' adds one.
const char *match(MatchState *ms, const char *s, const char *p) {
  TDepthGuard guard(ms);
init:  // using goto's to optimize tail recursion
  switch (*p) {
    case '(':  // start capture
      if (*(p + 1) == ')') return start_capture(ms, s, p + 2, kCapPosition);
      return start_capture(ms, s, p + 1, kCapUnfinished);
    case ')':  // end capture
      return end_capture(ms, s, p + 1);
    case kEsc:
      switch (*(p + 1)) {
        case 'b':  // balanced string
          s = matchbalance(ms, s, p + 2);
          if (s == nullptr) return nullptr;
          p += 4;
          goto init;
        default:
          if (std::isdigit(uchar(*(p + 1)))) {  // capture results (%0-%9)
            s = match_capture(ms, s, *(p + 1));
            if (s == nullptr) return nullptr;
            p += 2;
            goto init;
          }
          goto dflt;
      }
    case '\0':  // end of pattern
      // Success needs no more than the end of the pattern; s may stand anywhere in the subject. A
      // zero byte in a pattern ends it here too, hence the `%z' class.
      return s;
    case '$':
      if (*(p + 1) == '\0')  // is the `$' the last char in pattern?
        return (s == ms->src_end) ? s : nullptr;
      goto dflt;
    default:
    dflt: {
      const char *ep = classend(ms, p);  // points to what is next
      // The subject may contain zeros, so its end is tested by pointer. m = 0 is not yet a
      // failure: `?', `*' and `-' accept zero repetitions.
      int m = s < ms->src_end && luaI_singlematch(uchar(*s), p, ep);
      switch (*ep) {
        case '?': {
          const char *res;
          if (m && ((res = match(ms, s + 1, ep + 1)) != nullptr)) return res;
          p = ep + 1;
          goto init;
        }
        case '*':
          return max_expand(ms, s, p, ep);
        case '+':
          return (m ? max_expand(ms, s + 1, p, ep) : nullptr);
        case '-':
          return min_expand(ms, s, p, ep);
        default:
          if (!m) return nullptr;
          s++;
          p = ep;
          goto init;
      }
    }
  }
}

// memchr finds candidates and memcmp checks the remaining characters. For "abc" in "ababc" there
// are 3 possible starts: offset 0 fails on "ba", l1 drops to 2, and the `a' at offset 2 matches.
const char *lmemfind(const char *s1, size_t l1, const char *s2, size_t l2) {
  if (l2 == 0) return s1;  // empty strings are everywhere
  if (l2 > l1) return nullptr;
  const char *init;
  l2--;  // 1st char will be checked by `memchr'
  l1 = l1 - l2;  // `s2' cannot be found after that
  while (l1 > 0 && (init = static_cast<const char *>(std::memchr(s1, *s2, l1))) != nullptr) {
    init++;  // 1st char is already checked
    if (std::memcmp(init, s2 + 1, l2) == 0) return init - 1;
    l1 -= init - s1;
    s1 = init;
  }
  return nullptr;
}

void push_onecapture(MatchState *ms, int i) {
  int l = ms->capture[i].len;
  if (l == kCapUnfinished) luaL_error(ms->L, "unfinished capture");
  if (l == kCapPosition)
    lua_pushnumber(ms->L, static_cast<lua_Number>(ms->capture[i].init - ms->src_init + 1));
  else
    lua_pushlstring(ms->L, ms->capture[i].init, l);
}

// Callers that pass the match bounds get the whole match when the pattern has no captures;
// str_find passes null, having pushed the positions itself, and then gets 0.
int push_captures(MatchState *ms, const char *s, const char *e) {
  luaL_checkstack(ms->L, ms->level, "too many captures");
  if (ms->level == 0 && s) {  // no explicit captures: the whole match
    lua_pushlstring(ms->L, s, e - s);
    return 1;
  }
  for (int i = 0; i < ms->level; i++) push_onecapture(ms, i);
  return ms->level;
}

void InitMatch(MatchState &ms, lua_State *L, const char *s, size_t l) {
  ms.L = L;
  ms.src_init = s;
  ms.src_end = s + l;
  ms.level = 0;
  ms.depth = 0;
}

int str_find(lua_State *L) {
  size_t l1, l2;
  const char *s = luaL_checklstring(L, 1, &l1);
  const char *p = luaL_checklstring(L, 2, &l2);
  // Turned into a zero-based offset. One equal to the length is accepted, so an empty pattern can
  // still be found at the end.
  sint32 init = posrelat(luaL_optlong(L, 3, 1), l1) - 1;
  luaL_argcheck(L, 0 <= init && static_cast<size_t>(init) <= l1, 3, "out of range");
  if (lua_toboolean(L, 4) || std::strpbrk(p, kPatternChars) == nullptr) {  // plain search
    const char *s2 = lmemfind(s + init, l1 - init, p, l2);
    if (s2) {
      lua_pushnumber(L, static_cast<lua_Number>(s2 - s + 1));
      lua_pushnumber(L, static_cast<lua_Number>(s2 - s + l2));
      return 2;
    }
  } else {
    MatchState ms;
    // match itself knows no anchor. `^' ties the match to init, not to the start of the subject.
    int anchor = (*p == '^') ? (p++, 1) : 0;
    const char *s1 = s + init;
    InitMatch(ms, L, s, l1);
    do {
      const char *res;
      ms.level = 0;
      if ((res = match(&ms, s1, p)) != nullptr) {
        lua_pushnumber(L, static_cast<lua_Number>(s1 - s + 1));  // start
        lua_pushnumber(L, static_cast<lua_Number>(res - s));     // end
        return push_captures(&ms, nullptr, nullptr) + 2;
      }
    } while (s1++ < ms.src_end && !anchor);
  }
  lua_pushnil(L);  // not found
  return 1;
}

// One iterator step. The upvalues hold the subject, the pattern and the offset where the next
// search begins; just the offset changes. Returning no value ends the iteration.
int gfind_aux(lua_State *L) {
  MatchState ms;
  const char *s = lua_tostring(L, lua_upvalueindex(1));
  size_t ls = lua_strlen(L, lua_upvalueindex(1));
  const char *p = lua_tostring(L, lua_upvalueindex(2));
  InitMatch(ms, L, s, ls);
  for (const char *src = s + static_cast<size_t>(lua_tonumber(L, lua_upvalueindex(3)));
       src <= ms.src_end; src++) {
    const char *e;
    ms.level = 0;
    if ((e = match(&ms, src, p)) != nullptr) {
      sint32 newstart = static_cast<sint32>(e - s);
      // Otherwise the same empty match would be found again forever. An empty pattern on "ab"
      // stores 1, 2 and 3; offset 3 lies past src_end, so the iteration ends after three matches.
      if (e == src) newstart++;  // empty match: move on at least one position
      lua_pushnumber(L, static_cast<lua_Number>(newstart));
      lua_replace(L, lua_upvalueindex(3));
      return push_captures(&ms, src, e);
    }
  }
  return 0;  // not found
}

int gfind(lua_State *L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  // Exactly two values must lie below the starting offset, because the closure takes the top three
  // as its upvalues in this order.
  lua_settop(L, 2);
  lua_pushnumber(L, 0);
  lua_pushcclosure(L, gfind_aux, 3);
  return 1;
}

// 8-bit strings and numbers only: a wide string has no 8-bit text to add.
bool IsByteString(lua_State *L, int idx) {
  int t = lua_type(L, idx);
  return t == LUA_TSTRING || t == LUA_TNUMBER;
}

// Appends the replacement for the match from s to e. A string is a template: `%1' to `%9' insert
// captures and `%%' a percent sign. A function is called with the captures, and its string or
// number result is used.
void add_s(MatchState *ms, luaL_Buffer *b, const char *s, const char *e) {
  lua_State *L = ms->L;
  if (IsByteString(L, 3)) {
    const char *news = lua_tostring(L, 3);
    size_t l = lua_strlen(L, 3);
    for (size_t i = 0; i < l; i++) {
      if (news[i] != kEsc) {
        luaL_putchar(b, news[i]);
      } else {
        i++;  // skip the escape
        if (!std::isdigit(uchar(news[i]))) {
          luaL_putchar(b, news[i]);
        } else {
          int level = check_capture(ms, news[i]);
          push_onecapture(ms, level);
          luaL_addvalue(b);  // add the capture to the result
        }
      }
    }
  } else {  // a function
    lua_pushvalue(L, 3);
    int n = push_captures(ms, s, e);
    lua_call(L, n, 1);
    if (IsByteString(L, -1))
      luaL_addvalue(b);
    else
      lua_pop(L, 1);  // not a string: the match is removed
  }
}

int str_gsub(lua_State *L) {
  size_t srcl;
  const char *src = luaL_checklstring(L, 1, &srcl);
  const char *p = luaL_checkstring(L, 2);
  // There are at most srcl + 1 places to match, the end included, so the default never stops the
  // loop early.
  int max_s = luaL_optint(L, 4, static_cast<int>(srcl) + 1);
  int anchor = (*p == '^') ? (p++, 1) : 0;
  int n = 0;
  MatchState ms;
  luaL_Buffer b;
  luaL_argcheck(L, lua_gettop(L) >= 3 && (IsByteString(L, 3) || lua_isfunction(L, 3)), 3,
                "string or function expected");
  luaL_buffinit(L, &b);
  InitMatch(ms, L, src, srcl);
  while (n < max_s) {
    const char *e;
    ms.level = 0;
    e = match(&ms, src, p);
    if (e) {
      n++;
      add_s(&ms, &b, src, e);
    }
    // An empty match copies one character to make progress, or stops the loop at the end.
    // Replacing `%w*' by "x" in "abc" matches all three characters, then the empty end: the result
    // is "xx" with count 2.
    if (e && e > src)  // non-empty match: skip it
      src = e;
    else if (src < ms.src_end)
      luaL_putchar(&b, *src++);
    else
      break;
    if (anchor) break;
  }
  luaL_addlstring(&b, src, ms.src_end - src);
  luaL_pushresult(&b);
  lua_pushnumber(L, static_cast<lua_Number>(n));  // number of substitutions
  return 2;
}

/* }====================================================== */

/*
** {======================================================
** lualex: decoding of backslash escapes
** =======================================================
*/

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the escapes in argument 1. A nonzero argument 2 selects wide output, where each item
// becomes two bytes, low byte first: `\n' gives 10 and 0 instead of 10.
int str_lualex(lua_State *L) {
  size_t l;
  const char *s = luaL_checklstring(L, 1, &l);
  const bool wide = luaL_checknumber(L, 2) != 0;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  auto put = [&](unsigned v) {
    luaL_putchar(&b, static_cast<char>(v & 0xFF));
    if (wide) luaL_putchar(&b, static_cast<char>((v >> 8) & 0xFF));
  };
  size_t i = 0;
  while (i < l) {
    int c = uchar(s[i++]);
    if (c != '\\') {
      put(c);
      continue;
    }
    if (i >= l) {  // a final backslash
      put(0);
      break;
    }
    c = uchar(s[i++]);
    switch (c) {
      case 'a': put(7); break;
      case 'b': put(8); break;
      case 'f': put(12); break;
      case 'n': put(10); break;
      case 'r': put(13); break;
      case 't': put(9); break;
      case 'v': put(11); break;
      case 'x': {
        // Takes the digits present, up to this limit: `\x41' gives 65. Without any digit the
        // letter x itself is written.
        const int maxDigits = wide ? 4 : 2;
        unsigned v = 0;
        int digits = 0;
        while (digits < maxDigits && i < l && HexValue(uchar(s[i])) >= 0) {
          v = v * 16 + HexValue(uchar(s[i++]));
          digits++;
        }
        put(digits > 0 ? v : 'x');
        break;
      }
      default:
        if (std::isdigit(c)) {
          // Up to three decimal digits, cut to one byte even in wide mode: `\300' gives 300 & 0xFF
          // = 44.
          unsigned v = c - '0';
          for (int k = 1; k < 3 && i < l && std::isdigit(uchar(s[i])); k++)
            v = v * 10 + (uchar(s[i++]) - '0');
          put(v & 0xFF);
        } else {
          // Quotes, backslashes and unknown letters stand for themselves.
          put(c);
        }
        break;
    }
  }
  luaL_pushresult(&b);
  return 1;
}

/* }====================================================== */

int str_format(lua_State *L) {
  luaL_Buffer b;
  FormatToBuffer(&b, L, 1);
  luaL_pushresult(&b);
  return 1;
}

const luaL_reg strlib[] = {
    {"len", str_len},       {"sub", str_sub},       {"lower", str_lower},
    {"upper", str_upper},   {"char", str_char},     {"rep", str_rep},
    {"byte", str_byte},     {"format", str_format}, {"dump", str_dump},
    {"find", str_find},     {"gfind", gfind},       {"gsub", str_gsub},
    {"lualex", str_lualex}, {nullptr, nullptr},
};

}  // namespace

LUALIB_API int luaopen_string(lua_State *L) {
  luaL_openlib(L, LUA_STRLIBNAME, strlib, 0);
  // The string table is the per-type table of strings, so ("x"):upper() works.
  lua_pushvalue(L, -1);
  lua_settypemetatable(L, LUA_TSTRING);
  lua_pushstring(L, "_string");  // keep the registry's name of the slot current
  // With the key on top, -2 is the library table; lua_rawset pops key and value, so the stack is
  // as before.
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  luaopen_pack(L);
  return 1;
}
