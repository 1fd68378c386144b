// Script values held from C++ (registry references), tables read from C++, and stack guards.
#pragma once

#include "lua/lua.h"
#include "scriptmessage.h"

// Keeps one script value alive in the registry, keyed by the reference's own address.
// A reference outliving its state (the state was closed first) does nothing.
class TLuaRef : public TScriptValueRef {
 public:
  // Takes the value on the stack top and pops it.
  explicit TLuaRef(lua_State* state);
  ~TLuaRef() override;
  TLuaRef(const TLuaRef&) = delete;
  TLuaRef& operator=(const TLuaRef&) = delete;

  // Pushes the value (nil once the state is gone).
  void Push() const;
  // Calls the value with no arguments, protected, one result dropped; nothing when not a function.
  void Call() const;
  lua_State* GetState() const { return mState; }
  bool IsAlive() const;

 private:
  lua_State* mState;
};

// A reference to a script function.
class TLuaFunctionRef : public TLuaRef {
 public:
  explicit TLuaFunctionRef(lua_State* state) : TLuaRef(state) {}
};

// A reference to a script table.
class TLuaTable : public TLuaRef {
 public:
  // Asserts that the stack top is a table.
  explicit TLuaTable(lua_State* state);
  // Pushes t[i], metamethods included.
  void PushIndex(int i) const;
  double GetNumberAt(int i, double fallback) const;
  // Gives the reference to the state's TScript, which deletes it before its next resume
  // (or after the outermost engine call returns). Without a host it is deleted at once.
  void HandToScript();
};

// Restores the stack top at the end of a scope.
class TLuaStackGuard {
 public:
  explicit TLuaStackGuard(lua_State* state) : mState(state), mTop(lua_gettop(state)) {}
  ~TLuaStackGuard() { lua_settop(mState, mTop); }
  TLuaStackGuard(const TLuaStackGuard&) = delete;
  TLuaStackGuard& operator=(const TLuaStackGuard&) = delete;

 private:
  lua_State* mState;
  int mTop;
};

// States whose references are still valid; TScript marks its state open and closed.
void LuaStateOpened(lua_State* state);
void LuaStateClosed(lua_State* state);
bool LuaStateIsOpen(lua_State* state);
