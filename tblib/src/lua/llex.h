// Lexical analyser: tokens of the dialect from 8-bit or UTF-16LE chunk text.
#pragma once

#include "lobject.h"
#include "lzio.h"

inline constexpr int FIRST_RESERVED = 257;

// Maximum length of a reserved word.
inline constexpr int TOKEN_LEN = static_cast<int>(sizeof("function") / sizeof(char));

// Token codes above the single characters; ORDER RESERVED.
enum RESERVED {
  TK_AND = FIRST_RESERVED,  // "and"
  TK_BREAK,                 // "break"
  TK_CONTINUE,              // "continue"
  TK_DO,                    // "do"
  TK_ELSE,                  // "else"
  TK_ELSEIF,                // "elseif"
  TK_END,                   // "end"
  TK_FALSE,                 // "false"
  TK_FOR,                   // "for"
  TK_FUNCTION,              // "function"
  TK_IF,                    // "if"
  TK_IN,                    // "in"
  TK_LOCAL,                 // "local"
  TK_NIL,                   // "nil"
  TK_NOT,                   // "not"
  TK_OR,                    // "or"
  TK_REPEAT,                // "repeat"
  TK_RETURN,                // "return"
  TK_THEN,                  // "then"
  TK_TRUE,                  // "true"
  TK_UNTIL,                 // "until"
  TK_WHILE,                 // "while"
  TK_NAME,                  // identifier
  TK_CONCAT,                // ..
  TK_DOTS,                  // ...
  TK_EQ,                    // ==
  TK_GE,                    // >=
  TK_LE,                    // <=
  TK_NE,                    // ~=
  TK_NUMBER,                // numeral
  TK_STRING,                // 8-bit string literal
  TK_WSTRING,               // wide string literal L"..."
  TK_SHL,                   // <<
  TK_SHR,                   // >>
  TK_EOS                    // end of stream
};

// Token numbers are part of the dialect's interface; these must never move.
static_assert(TK_CONTINUE == 259 && TK_NAME == 279 && TK_NUMBER == 286 && TK_WSTRING == 288 &&
              TK_SHL == 289 && TK_SHR == 290 && TK_EOS == 291);

// Number of reserved words.
inline constexpr int NUM_RESERVED = TK_WHILE - FIRST_RESERVED + 1;

union SemInfo {
  lua_Number r;
  TString* ts;  // names and literals of both kinds
};

struct Token {
  int token;
  SemInfo seminfo;
};

struct FuncState;

struct LexState {
  int current;           // current character (byte or unit), or EOZ
  int linenumber;        // input line counter
  int lastline;          // line of the last token consumed
  Token t;               // current token
  Token lookahead;       // look-ahead token
  FuncState* fs;         // function being compiled
  lua_State* L;
  ZIO* z;                // input stream
  Mbuffer* buff;         // token text (8-bit, also the text shown in messages)
  size_t nbuff;          // bytes used in buff
  Mbuffer wbuff;         // units of a wide literal being read
  size_t nwbuff;         // units used in wbuff
  TString* source;       // chunk name
  int nestlevel;         // nested non-terminal calls
};

void luaX_init(lua_State* L);
void luaX_setinput(lua_State* L, LexState* LS, ZIO* z, TString* source);
int luaX_lex(LexState* LS, SemInfo* seminfo);
void luaX_checklimit(LexState* ls, int val, int limit, const char* msg);
[[noreturn]] void luaX_syntaxerror(LexState* ls, const char* s);
[[noreturn]] void luaX_errorline(LexState* ls, const char* s, const char* token, int line);
const char* luaX_token2str(LexState* ls, int token);
