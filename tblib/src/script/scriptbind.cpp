// Message objects on the script side, and the one place where C++ failures become script errors.
#include "scriptbind.h"

#include <stdexcept>

#include "message.h"

namespace {
// Gives scripts access to C++ messages and keeps track of the objects that script functions are
// bound to. PushMessage() wraps a message in a userdata whose metatable, set up once by
// RegisterMessageMetatable(), identifies it and frees it on collection. RecordBinding() lists
// bound blocks per owner in the registry, and ForgetBoundObject() clears their pointers when the
// owner goes. The Raise functions end the current C call with a Lua error.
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

// lua_getmetatable() pushes nothing when it fails, so the early return leaves the stack balanced.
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

// Hands the message over to Lua: the caller must not delete it, since the collector does so
// through __gc. The metatable must be registered beforehand.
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

namespace {
const char kBoundObjects[] = "tbBoundObjects";

// registry.tbBoundObjects, created on first use; left on the stack.
void PushBoundObjects(lua_State* L) {
  lua_pushstring(L, kBoundObjects);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushstring(L, kBoundObjects);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}
}  // namespace

// Must run while the object's address is still its own, because the address is the lookup key. The
// list is removed afterwards, so a new object at the same address starts without old bindings.
void ForgetBoundObject(lua_State* L, const void* object) {
  if (!L || !object) return;
  PushBoundObjects(L);
  lua_pushlightuserdata(L, const_cast<void*>(object));
  lua_rawget(L, -2);
  if (lua_istable(L, -1)) {
    int n = luaL_getn(L, -1);
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      if (void* block = lua_touserdata(L, -1)) *static_cast<const void**>(block) = nullptr;
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  lua_pushlightuserdata(L, const_cast<void*>(object));
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

namespace tbbind {

// The index must be absolute, as values are pushed before it is used. The list holds strong
// references, so recorded blocks stay alive until the owner is forgotten. With two entries
// present, the new one goes to slot 3 and the stored count becomes 3.
void RecordBinding(lua_State* L, const void* owner, int index) {
  PushBoundObjects(L);
  lua_pushlightuserdata(L, const_cast<void*>(owner));
  lua_rawget(L, -2);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, const_cast<void*>(owner));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  int n = luaL_getn(L, -1);
  lua_pushvalue(L, index);
  lua_rawseti(L, -2, n + 1);
  luaL_setn(L, -1, n + 1);
  lua_pop(L, 2);
}

void RaiseDestroyed(lua_State* L) {
  luaL_error(L, "function bound to a destroyed object");
  throw std::logic_error("unreachable");
}

void RaiseBadArgument(lua_State* L, int position) {
  luaL_argerror(L, position, "bad argument");
  throw std::logic_error("unreachable");  // luaL_argerror unwinds to the protected call
}

// The text goes through "%s", so a percent sign in it is not read as a format.
void RaiseFailure(lua_State* L, const char* what) {
  luaL_error(L, "%s", what ? what : "failure");
  throw std::logic_error("unreachable");
}

}  // namespace tbbind
