// Lexical analyser: character classes, literals of every form, numerals and lexical errors.
#include "llex.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ldo.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"

namespace {

// Room for the chunk name in syntax messages.
constexpr int MAXSRC = 80;

// Printed forms, indexed by token - FIRST_RESERVED.
const char* const kTokenNames[] = {
    "and",   "break", "continue", "do",     "else",    "elseif", "end",    "false",   "for",
    "function", "if", "in",       "local",  "nil",     "not",    "or",     "repeat",  "return",
    "then",  "true",  "until",    "while",  "*name",   "..",     "...",    "==",      ">=",
    "<=",    "~=",    "*number",  "*string", "*wstring", "<<",   ">>",     "<eof>"};
// The table has one entry for each code from FIRST_RESERVED to TK_EOS, 35 in all. Adding a token
// means changing the enum and this list at the same position, since the assertion checks the
// length but not the order.
static_assert(sizeof(kTokenNames) / sizeof(kTokenNames[0]) == TK_EOS - FIRST_RESERVED + 1);

// Fixed ASCII classes; never the C locale.
bool isSpace(int c) { return c == 9 || c == 11 || c == 12 || c == 13 || c == 32; }
// Newline (10) is missing from isSpace because luaX_lex handles it separately to count lines.
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isAlnum(int c) { return isAlpha(c) || isDigit(c); }
int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline void next(LexState* ls) { ls->current = zgetc(ls->z); }

// Appends the low 8 bits of c to the token text.
void save(LexState* ls, int c) {
  Mbuffer* b = ls->buff;
  // Growth happens before the write, so an empty buffer goes to 32 bytes first and doubles from
  // then on.
  if (ls->nbuff + 1 > b->size) {
    size_t newsize = b->size < 16 ? 32 : b->size * 2;
    luaZ_openspace(ls->L, b, newsize);
  }
  b->buffer[ls->nbuff++] = static_cast<char>(c & 0xFF);
}

void saveAndNext(LexState* ls) {
  save(ls, ls->current);
  next(ls);
}

// Terminates the token text so that messages can show it.
void closeText(LexState* ls) {
  save(ls, '\0');
  // Dropping the count again keeps the terminator out of the text length, and a later save
  // overwrites it.
  ls->nbuff--;
}

void saveUnit(LexState* ls, int unit) {
  Mbuffer* b = &ls->wbuff;
  // nwbuff counts units while b->size counts bytes, hence the factor of 2.
  if ((ls->nwbuff + 1) * 2 > b->size) {
    size_t newsize = b->size < 32 ? 64 : b->size * 2;
    luaZ_openspace(ls->L, b, newsize);
  }
  lua_WChar u = static_cast<lua_WChar>(unit);
  std::memcpy(b->buffer + ls->nwbuff * 2, &u, 2);
  ls->nwbuff++;
}

void incLineNumber(LexState* ls) {
  next(ls);  // skip '\n'
  ++ls->linenumber;
  // The limit is checked after the increment, so a chunk with too many lines stops with a syntax
  // error before the int counter can overflow.
  luaX_checklimit(ls, ls->linenumber, MAX_INT, "lines in a chunk");
}

[[noreturn]] void lexError(LexState* ls, const char* s, const char* token) {
  luaX_errorline(ls, s, token, ls->linenumber);
}

// Errors near the token read so far (or near "<eof>").
[[noreturn]] void lexErrorToken(LexState* ls, const char* s, int token) {
  // Only TK_EOS changes the message here. Any other token code leads to the saved text being
  // shown, which must be terminated first.
  if (token == TK_EOS) lexError(ls, s, luaX_token2str(ls, token));
  closeText(ls);
  lexError(ls, s, luaZ_buffer(ls->buff));
}

// Continues a decimal numeral whose first characters are already in the token text.
void readNumeral(LexState* ls, bool isFloat, SemInfo* seminfo) {
  while (isDigit(ls->current)) saveAndNext(ls);
  // isFloat only selects the error message; the value always comes from strtod. A second point, as
  // in ".5.", is saved too and makes strtod stop early, so the numeral is refused.
  if (ls->current == '.') {
    isFloat = true;
    saveAndNext(ls);
    // "1..2" is refused instead of being split into 1, ".." and 2; a space after the 1 ends the
    // numeral and makes the concatenation clear.
    if (ls->current == '.') {
      saveAndNext(ls);
      lexErrorToken(ls, "ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
    }
  }
  while (isDigit(ls->current)) saveAndNext(ls);
  if (ls->current == 'e' || ls->current == 'E') {
    isFloat = true;
    saveAndNext(ls);
    // Missing exponent digits are not noticed here. For "3e" strtod accepts only the "3", and the
    // check on *end below reports the error.
    if (ls->current == '+' || ls->current == '-') saveAndNext(ls);
    while (isDigit(ls->current)) saveAndNext(ls);
  }
  closeText(ls);
  const char* text = luaZ_buffer(ls->buff);
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || *end != '\0')
    lexErrorToken(ls, isFloat ? "malformed number" : "malformed integer", TK_NUMBER);
  seminfo->r = value;
}

// "0x" seen (the '0' already saved); up to 8 digits form a signed 32-bit pattern.
void readHexNumeral(LexState* ls, SemInfo* seminfo) {
  saveAndNext(ls);  // 'x'
  uint32_t value = 0;
  for (int i = 0; i < 8; i++) {
    int d = hexValue(ls->current);
    if (d < 0) break;
    // Each digit shifts in four bits, and unsigned arithmetic keeps the pattern exact. The signed
    // cast below then gives -1 for 0xFFFFFFFF and 2147483647 for 0x7FFFFFFF.
    value = (value << 4) | static_cast<uint32_t>(d);
    saveAndNext(ls);
  }
  closeText(ls);
  seminfo->r = static_cast<lua_Number>(static_cast<int32_t>(value));
}

// Entered with the second '[' as current character, the first having been skipped by luaX_lex, so
// the first is saved by hand. A null seminfo means a comment: the same scan runs, but no string is
// created.
void readLongString(LexState* ls, SemInfo* seminfo) {
  int nesting = 0;
  ls->nbuff = 0;
  save(ls, '[');
  saveAndNext(ls);  // second '['
  if (ls->current == '\n') incLineNumber(ls);  // a first newline is skipped
  for (;;) {
    switch (ls->current) {
      case EOZ:
        lexErrorToken(ls, seminfo ? "unfinished long string" : "unfinished long comment", TK_EOS);
      case '[':
        saveAndNext(ls);
        if (ls->current == '[') {
          // Inner pairs nest, so "[[a[[b]]c]]" is one literal with the contents a[[b]]c.
          nesting++;
          saveAndNext(ls);
        }
        continue;
      case ']':
        saveAndNext(ls);
        if (ls->current == ']') {
          // The first ']' is already saved at this point and the second is still current; the code
          // at done saves it.
          if (nesting == 0) goto done;
          nesting--;
          saveAndNext(ls);
        }
        continue;
      case '\n':
        save(ls, '\n');
        incLineNumber(ls);
        if (!seminfo) ls->nbuff = 0;  // comment text is not kept
        continue;
      default:
        saveAndNext(ls);
    }
  }
done:
  saveAndNext(ls);  // second ']'
  closeText(ls);
  // The text still has both bracket pairs around it: for "[[ab]]" nbuff is 6, so 2 characters are
  // taken from offset 2. A comment resets nbuff at newlines, so this subtraction is valid only for
  // a literal.
  if (seminfo) seminfo->ts = luaS_newlstr(ls->L, luaZ_buffer(ls->buff) + 2, ls->nbuff - 4);
}

// Reads the escape after a backslash; returns the character or unit, or -1 at end of stream.
// hexDigits is the most hexadecimal digits \x takes (2 for 8-bit literals, 4 for wide ones).
int readEscape(LexState* ls, int hexDigits) {
  next(ls);  // skip the backslash
  int c = ls->current;
  switch (c) {
    case 'a': next(ls); return 7;
    case 'b': next(ls); return 8;
    case 'f': next(ls); return 12;
    case 'n': next(ls); return 10;
    case 'r': next(ls); return 13;
    case 't': next(ls); return 9;
    case 'v': next(ls); return 11;
    case '\n': incLineNumber(ls); return 10;
    // The end of stream is not consumed, so the loop in readString meets it again and raises the
    // error there.
    case EOZ: return -1;  // reported by the caller's loop
    case 'x': {
      next(ls);
      int value = 0;
      int count = 0;
      // The digit limit ends the escape even if more digits follow: in an 8-bit literal \x414
      // gives 4 * 16 + 1 = 65, and the last 4 is an ordinary character.
      for (int d; count < hexDigits && (d = hexValue(ls->current)) >= 0; count++) {
        value = value * 16 + d;
        next(ls);
      }
      return count > 0 ? value : 'x';
    }
    default: {
      if (!isDigit(c)) {
        next(ls);
        return c;  // \\, \", \' and any other character stand for themselves
      }
      int value = 0;
      int i = 0;
      // c is known to be a digit, so the body runs at least once and at most three times: \1234
      // gives 123 followed by the character 4.
      do {
        value = 10 * value + (ls->current - '0');
        next(ls);
      } while (++i < 3 && isDigit(ls->current));
      // This limit holds for wide literals as well; an escape for a unit above 255 has to use \x.
      if (value > 255) lexErrorToken(ls, "escape sequence too large", TK_STRING);
      return value;
    }
  }
}

// Reads a quoted literal. The token text holds the quote and the decoded characters (low 8 bits);
// a wide literal also collects its 16-bit units.
void readString(LexState* ls, int delimiter, bool wide, SemInfo* seminfo) {
  ls->nbuff = 0;
  ls->nwbuff = 0;
  if (wide) save(ls, 'L');
  saveAndNext(ls);  // opening quote
  // start is 1 for a plain literal and 2 for a wide one, where the saved L comes before the quote.
  size_t start = ls->nbuff;
  while (ls->current != delimiter) {
    int c;
    switch (ls->current) {
      case EOZ:
        lexErrorToken(ls, "unfinished string", TK_EOS);
      case '\n':
        lexErrorToken(ls, "unfinished string", TK_STRING);
      case '\\':
        c = readEscape(ls, wide ? 4 : 2);
        // This continue goes back to the while loop, so c is not used without a value.
        if (c < 0) continue;  // end of stream: the loop reports it
        break;
      default:
        c = ls->current;
        next(ls);
        break;
    }
    // Escaped characters are stored without being compared with the delimiter, which is why \"
    // does not end the literal. For wide literals this copy only serves messages; the value is
    // built from wbuff.
    save(ls, c);
    if (wide) saveUnit(ls, c);
  }
  saveAndNext(ls);  // closing quote
  closeText(ls);
  if (wide) {
    // wbuff grows only when a unit is saved, so it may have no storage yet when the literal is
    // L"". This array supplies a valid pointer for the zero-length case.
    static const lua_WChar kNoUnits[1] = {0};
    const lua_WChar* units =
        ls->nwbuff > 0 ? reinterpret_cast<const lua_WChar*>(ls->wbuff.buffer) : kNoUnits;
    seminfo->ts = luaS_newlwstr(ls->L, units, ls->nwbuff);
  } else {
    // The closing quote is in the text too: for "ab" in quotes nbuff is 4 and start is 1, which
    // leaves a length of 2.
    seminfo->ts = luaS_newlstr(ls->L, luaZ_buffer(ls->buff) + start, ls->nbuff - start - 1);
  }
}

// The bytes FF FE select UTF-16LE and are consumed; anything else is 8-bit text.
void chooseMode(ZIO* z) {
  // The mark has to be examined before the first character is read, as z->wide must be set by
  // then. Bytes that turn out to be text are put back in their original order.
  int b0 = zgetbyte(z);
  if (b0 == EOZ) return;
  if (b0 == 0xFF) {
    int b1 = zgetbyte(z);
    if (b1 == 0xFE) {
      z->wide = 1;
      return;
    }
    unsigned char back[2] = {0xFF, static_cast<unsigned char>(b1)};
    // If the stream ends after a single FF, only that byte is put back; the second array element
    // then holds a converted EOZ, not input.
    luaZ_unread(z, back, b1 == EOZ ? 1 : 2);
    return;
  }
  unsigned char back[1] = {static_cast<unsigned char>(b0)};
  luaZ_unread(z, back, 1);
}

}  // namespace

void luaX_init(lua_State* L) {
  for (int i = 0; i < NUM_RESERVED; i++) {
    TString* ts = luaS_new(L, kTokenNames[i]);
    luaS_fix(ts);  // reserved words are never collected
    // The stored number is the index plus one, so that 0 can mean an ordinary name. luaX_lex
    // reverses this: "end" has index 6, is stored as 7 and yields 7 - 1 + 257 = 263, TK_END.
    ts->tsv.reserved = static_cast<lu_byte>(i + 1);
  }
}

void luaX_checklimit(LexState* ls, int val, int limit, const char* msg) {
  // A value equal to the limit is still accepted.
  if (val > limit) {
    msg = luaO_pushfstring(ls->L, "too many %s (limit=%d)", msg, limit);
    luaX_syntaxerror(ls, msg);
  }
}

void luaX_errorline(LexState* ls, const char* s, const char* token, int line) {
  lua_State* L = ls->L;
  char buff[MAXSRC];
  luaO_chunkid(buff, getstr(ls->source), MAXSRC);
  // The message is left on the stack top for whoever catches the LUA_ERRSYNTAX thrown next.
  luaO_pushfstring(L, "%s:%d: %s near `%s'", buff, line, s, token);
  luaD_throw(L, LUA_ERRSYNTAX);
}

void luaX_syntaxerror(LexState* ls, const char* msg) {
  const char* lasttoken;
  switch (ls->t.token) {
    case TK_NAME:
      // A name is taken from its string object because luaX_lex does not terminate the token text
      // after reading a name.
      lasttoken = getstr(ls->t.seminfo.ts);
      break;
    case TK_STRING:
    case TK_WSTRING:
    case TK_NUMBER:
      // Literals and numerals end with closeText, so the buffer can be shown as a C string, quotes
      // included.
      lasttoken = luaZ_buffer(ls->buff);
      break;
    default:
      lasttoken = luaX_token2str(ls, ls->t.token);
      break;
  }
  luaX_errorline(ls, msg, lasttoken, ls->linenumber);
}

const char* luaX_token2str(LexState* ls, int token) {
  // Codes below FIRST_RESERVED are the characters themselves. Their text is pushed on the Lua
  // stack, whereas the other names are static.
  if (token < FIRST_RESERVED) return luaO_pushfstring(ls->L, "%c", token);
  return kTokenNames[token - FIRST_RESERVED];
}

void luaX_setinput(lua_State* L, LexState* LS, ZIO* z, TString* source) {
  LS->L = L;
  LS->lookahead.token = TK_EOS;  // no look-ahead token
  LS->z = z;
  LS->fs = nullptr;
  LS->linenumber = 1;
  LS->lastline = 1;
  LS->source = source;
  LS->nbuff = 0;
  LS->nwbuff = 0;
  // This must come before the first next, which would otherwise take the mark as chunk text.
  chooseMode(z);
  next(LS);  // read first character
  // The newline itself stays current, so luaX_lex counts it and the following line is number 2.
  if (LS->current == '#') {  // skip a first line such as "#!/usr/bin/lua"
    while (LS->current != '\n' && LS->current != EOZ) next(LS);
  }
}

// Each return leaves current on the first character after the token; comments and blanks go round
// the loop instead. At the end of the stream nothing is consumed, so further calls return TK_EOS
// again.
int luaX_lex(LexState* LS, SemInfo* seminfo) {
  for (;;) {
    switch (LS->current) {
      case '\n':
        incLineNumber(LS);
        continue;
      case '-':
        next(LS);
        if (LS->current != '-') return '-';
        next(LS);  // a comment
        // Only "--[[" opens a long comment. After "--[" and any other character the rest of the
        // line is skipped as usual.
        if (LS->current == '[') {
          next(LS);
          if (LS->current == '[') {
            readLongString(LS, nullptr);
            continue;
          }
        }
        while (LS->current != '\n' && LS->current != EOZ) next(LS);
        continue;
      case '[':
        next(LS);
        if (LS->current != '[') return '[';
        readLongString(LS, seminfo);
        return TK_STRING;
      case '=':
        next(LS);
        if (LS->current != '=') return '=';
        next(LS);
        return TK_EQ;
      case '<':
        next(LS);
        if (LS->current == '<') {
          next(LS);
          return TK_SHL;
        }
        if (LS->current != '=') return '<';
        next(LS);
        return TK_LE;
      case '>':
        next(LS);
        if (LS->current == '>') {
          next(LS);
          return TK_SHR;
        }
        if (LS->current != '=') return '>';
        next(LS);
        return TK_GE;
      case '~':
        next(LS);
        if (LS->current != '=') return '~';
        next(LS);
        return TK_NE;
      case '"':
      case '\'':
        readString(LS, LS->current, false, seminfo);
        return TK_STRING;
      case '.':
        next(LS);
        if (LS->current == '.') {
          next(LS);
          if (LS->current == '.') {
            next(LS);
            return TK_DOTS;
          }
          return TK_CONCAT;
        }
        if (!isDigit(LS->current)) return '.';
        LS->nbuff = 0;
        // The point was consumed to look at what follows, so it is put into the text by hand
        // before ".5" is read on.
        save(LS, '.');
        readNumeral(LS, true, seminfo);
        return TK_NUMBER;
      case EOZ:
        return TK_EOS;
      default: {
        int c = LS->current;
        if (isSpace(c)) {
          next(LS);
          continue;
        }
        if (isDigit(c)) {
          LS->nbuff = 0;
          if (c == '0') {
            // The 0 is saved before testing for x, so without an x the numeral simply continues in
            // decimal: "010" is 10.
            saveAndNext(LS);
            if (LS->current == 'x') {
              readHexNumeral(LS, seminfo);
              return TK_NUMBER;
            }
          }
          readNumeral(LS, false, seminfo);
          return TK_NUMBER;
        }
        if (isAlpha(c)) {
          if (c == 'L') {
            // Only L directly before a double quote starts a wide literal. Otherwise the consumed
            // L is restored as the first letter of a name below.
            next(LS);
            if (LS->current == '"') {
              readString(LS, '"', true, seminfo);
              return TK_WSTRING;
            }
            LS->nbuff = 0;
            save(LS, 'L');
          } else {
            LS->nbuff = 0;
          }
          while (isAlnum(LS->current)) saveAndNext(LS);
          TString* ts = luaS_newlstr(LS->L, luaZ_buffer(LS->buff), LS->nbuff);
          // This relies on luaS_newlstr returning the same string object that luaX_init marked for
          // the same text.
          if (ts->tsv.reserved > 0) return ts->tsv.reserved - 1 + FIRST_RESERVED;
          seminfo->ts = ts;
          return TK_NAME;
        }
        // Units from 255 up must not be returned as tokens, since from 257 on they would be
        // mistaken for reserved words.
        if (c >= 255) lexError(LS, "invalid wide char", luaO_pushfstring(LS->L, "char(%d)", c));
        if (c < 32 || c == 127)
          lexError(LS, "invalid control char", luaO_pushfstring(LS->L, "char(%d)", c));
        next(LS);
        return c;  // single-character tokens, 128-254 included
      }
    }
  }
}
