// Message objects on the script side, and the one place where C++ failures become script errors.
#include "scriptbind.h"

#include <stdexcept>

#include "message.h"

namespace {
const char kMessageMetatable[] = "tbMessageMetatable";

// "type" and "name"; any other key gives nil.
int MessageIndex(lua_State* L) {
  TMessage* message = ToMessage(L, 1);
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
  if (message && TString(key) == "type") {
    lua_pushnumber(L, message->GetType());
  } else if (message && TString(key) == "name") {
    lua_pushlstring(L, message->GetName().CStr(), static_cast<size_t>(message->GetName().Length()));
  } else {
    lua_pushnil(L);
  }
  return 1;
}

void DeleteMessage(TMessage* message) { delete message; }
}  // namespace

bool IsMessageArg(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
  luaL_getmetatable(L, kMessageMetatable);
  bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

TMessage* ToMessage(lua_State* L, int index) {
  if (!IsMessageArg(L, index)) return nullptr;
  return static_cast<TMessage*>(lua_touserdata(L, index));  // a boxed pointer gives its pointer
}

void PushMessage(lua_State* L, TMessage* message) {
  if (!message) {
    lua_pushnil(L);
    return;
  }
  lua_pushboxedpointer(L, message);
  luaL_getmetatable(L, kMessageMetatable);
  lua_setmetatable(L, -2);
}

void RegisterMessageMetatable(lua_State* L) {
  luaL_newmetatable(L, kMessageMetatable);
  lua_pushstring(L, "__gc");
  PushBoundFunction(L, &DeleteMessage);
  lua_rawset(L, -3);
  lua_pushstring(L, "__index");
  lua_pushcfunction(L, &MessageIndex);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

namespace tbbind {

void RaiseBadArgument(lua_State* L, int position) {
  luaL_argerror(L, position, "bad argument");
  throw std::logic_error("unreachable");  // luaL_argerror unwinds to the protected call
}

void RaiseFailure(lua_State* L, const char* what) {
  luaL_error(L, "%s", what ? what : "failure");
  throw std::logic_error("unreachable");
}

}  // namespace tbbind
