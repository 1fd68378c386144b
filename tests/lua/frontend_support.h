// Test helpers for the script frontend: a state, chunk loading, token lists and code listings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <lua/lauxlib.h>
#include <lua/lua.h>

#include "ldo.h"
#include "lfunc.h"
#include "llex.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lundump.h"

namespace tbtest {

// A fresh state, closed at the end of the test.
class TState {
 public:
  TState() : mL(lua_open()) {}
  ~TState() { lua_close(mL); }
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;
  lua_State* get() const { return mL; }
  operator lua_State*() const { return mL; }

 private:
  lua_State* mL;
};

// Reader over a byte string, handing out blocks of at most `mStep` bytes.
struct TBlockReader {
  const std::string* mData;
  size_t mPos = 0;
  size_t mStep;
  static const char* Read(lua_State*, void* ud, size_t* size) {
    auto* r = static_cast<TBlockReader*>(ud);
    if (r->mPos >= r->mData->size()) return nullptr;
    *size = std::min(r->mStep, r->mData->size() - r->mPos);
    const char* p = r->mData->data() + r->mPos;
    r->mPos += *size;
    return p;
  }
};

// Loads a chunk; returns "" and leaves the function on the stack, or returns the error text.
inline std::string Load(lua_State* L, const std::string& chunk, const char* name = "=t",
                        size_t step = 1 << 20) {
  TBlockReader reader{&chunk, 0, step};
  int status = lua_load(L, TBlockReader::Read, &reader, name);
  if (status == 0) return "";
  const char* msg = lua_tostring(L, -1);
  std::string out = msg ? msg : "(no message)";
  lua_pop(L, 1);
  return out.empty() ? "(empty message)" : out;
}

// Prototype of the function on the stack top.
inline Proto* TopProto(lua_State* L) {
  const TObject* o = L->top - 1;
  return clvalue(o)->l.p;
}

// One line per instruction: "NAME a b c", "NAME a bx" or "NAME a sbx".
inline std::string Listing(const Proto* f) {
  std::string out;
  for (int pc = 0; pc < f->sizecode; pc++) {
    Instruction i = f->code[pc];
    OpCode op = GET_OPCODE(i);
    std::string line = luaP_opnames[op];
    switch (getOpMode(op)) {
      case iABC:
        line += " " + std::to_string(GETARG_A(i)) + " " + std::to_string(GETARG_B(i)) + " " +
                std::to_string(GETARG_C(i));
        break;
      case iABx:
        line += " " + std::to_string(GETARG_A(i)) + " " + std::to_string(GETARG_Bx(i));
        break;
      case iAsBx:
        line += " " + std::to_string(GETARG_A(i)) + " " + std::to_string(GETARG_sBx(i));
        break;
    }
    out += line + "\n";
  }
  return out;
}

// Compiles the text and returns the main function's listing, or the error text.
inline std::string Compile(lua_State* L, const std::string& text) {
  std::string err = Load(L, text);
  if (!err.empty()) return err;
  std::string out = Listing(TopProto(L));
  lua_pop(L, 1);
  return out;
}

// Runs the text as a chunk and returns its first result converted to text ("nil" for none),
// or "error: <message>".
inline std::string RunChunk(lua_State* L, const std::string& text) {
  std::string err = Load(L, text);
  if (!err.empty()) return "error: " + err;
  if (lua_pcall(L, 0, 1, 0) != 0) {
    const char* msg = lua_tostring(L, -1);
    std::string out = std::string("error: ") + (msg ? msg : "?");
    lua_pop(L, 1);
    return out;
  }
  std::string out;
  if (lua_isnil(L, -1)) {
    out = "nil";
  } else if (lua_type(L, -1) == LUA_TBOOLEAN) {
    out = lua_toboolean(L, -1) ? "true" : "false";
  } else if (lua_type(L, -1) == LUA_TNUMBER || lua_type(L, -1) == LUA_TSTRING) {
    out = lua_tostring(L, -1);
  } else {
    out = lua_typename(L, lua_type(L, -1));
  }
  lua_pop(L, 1);
  return out;
}

inline int Writer(lua_State*, const void* p, size_t sz, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
  return 1;  // nonzero: written
}

// Precompiled form of the function on the stack top.
inline std::string Dump(lua_State* L) {
  std::string out;
  luaU_dump(L, TopProto(L), Writer, &out);
  return out;
}

// Units as "0x00e9 0x20ac".
inline std::string Units(const lua_WChar* u, size_t n) {
  std::string out;
  char buf[16];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(buf, sizeof buf, "%s0x%04x", i ? " " : "", u[i]);
    out += buf;
  }
  return out;
}

}  // namespace tbtest
