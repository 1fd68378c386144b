// Registry references to script values, and the set of states they may still touch.
#include "luaref.h"

#include <memory>
#include <set>
#include <vector>

#include "debug.h"
#include "script.h"

namespace {
// Keeps Lua values reachable from C++ by storing each in the registry under the address of its
// TLuaRef. The constructor takes the value off the stack, Push() brings it back and the destructor
// clears the slot. A shared set of open states decides whether a reference may still touch Lua, so
// one that outlives its state does nothing.
std::set<lua_State*>& OpenStates() {
  static std::set<lua_State*> states;
  return states;
}
}  // namespace

void LuaStateOpened(lua_State* state) { OpenStates().insert(state); }
void LuaStateClosed(lua_State* state) { OpenStates().erase(state); }
bool LuaStateIsOpen(lua_State* state) { return OpenStates().count(state) != 0; }

TLuaRef::TLuaRef(lua_State* state) : mState(state) {
  lua_pushlightuserdata(mState, this);
  lua_insert(mState, -2);
  lua_settable(mState, LUA_REGISTRYINDEX);
}

TLuaRef::~TLuaRef() {
  if (!IsAlive()) return;
  lua_pushlightuserdata(mState, this);
  lua_pushnil(mState);
  lua_settable(mState, LUA_REGISTRYINDEX);
}

bool TLuaRef::IsAlive() const { return mState && LuaStateIsOpen(mState); }

void TLuaRef::Push() const {
  if (!IsAlive()) return;
  lua_pushlightuserdata(mState, const_cast<TLuaRef*>(this));
  lua_gettable(mState, LUA_REGISTRYINDEX);
}

void TLuaRef::Call() const {
  if (!IsAlive()) return;
  TLuaStackGuard guard(mState);
  Push();
  if (!lua_isfunction(mState, -1)) return;
  int handler = PushErrorHandler(mState, 0);
  lua_pcall(mState, 0, 1, handler);
}

namespace {
lua_State* CheckedTable(lua_State* state) {
  ASSERT(lua_istable(state, -1));
  return state;
}
}  // namespace

// CheckedTable() has to run before the base constructor, which pops the value being checked.
TLuaTable::TLuaTable(lua_State* state) : TLuaRef(CheckedTable(state)) {}

void TLuaTable::PushIndex(int i) const {
  Push();
  lua_pushnumber(GetState(), i);
  lua_gettable(GetState(), -2);
  lua_remove(GetState(), -2);
}

// Only nil or a closed state gives the fallback; an entry that is not numeric reads as 0.
double TLuaTable::GetNumberAt(int i, double fallback) const {
  if (!IsAlive()) return fallback;
  TLuaStackGuard guard(GetState());
  PushIndex(i);
  return lua_isnil(GetState(), -1) ? fallback : lua_tonumber(GetState(), -1);
}

void TLuaTable::HandToScript() {
  TScript* script = IsAlive() ? TScript::FromState(GetState()) : nullptr;
  if (script) {
    script->DeferDelete(this);
    return;
  }
  // Only states hosted by a TScript keep references; this one stays inert until exit.
  static std::vector<std::unique_ptr<TLuaRef>> orphans;
  // For a non-null state, IsAlive() has already built the open-state set, so at exit this vector
  // is destroyed first, while the set still exists.
  orphans.emplace_back(this);
}
