// Binds C++ functions and member functions to scripts as global functions, one dispatcher per
// signature: the closure's one upvalue is a userdata holding the object and function pointers.
#pragma once

#include <cmath>
#include <cstddef>
#include <exception>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "luaref.h"
#include "tstring.h"

class TMessage;

// ---- Message objects (boxed pointers with the registry metatable "tbMessageMetatable") ----

// True for a message object at the index.
bool IsMessageArg(lua_State* state, int index);
// The message of a message object, null for anything else.
TMessage* ToMessage(lua_State* state, int index);
// Pushes a new message object that owns the message (its __gc deletes it); nil for null.
void PushMessage(lua_State* state, TMessage* message);
// Creates the metatable with "__gc" and "__index" in the registry (once per state).
void RegisterMessageMetatable(lua_State* state);

namespace tbbind {

// Raises the script error for a bad argument at the position; does not return.
[[noreturn]] void RaiseBadArgument(lua_State* state, int position);
// Raises a script error with the text of a C++ failure; does not return.
[[noreturn]] void RaiseFailure(lua_State* state, const char* what);

// The number truncated toward zero and clamped to the int range (NaN gives 0).
inline int ToInt(double n) {
  if (std::isnan(n)) return 0;
  if (n >= 2147483647.0) return 2147483647;
  if (n <= -2147483648.0) return static_cast<int>(-2147483647 - 1);
  return static_cast<int>(n);
}

// Argument kinds: Check tells whether the script value fits, Get converts it.
template <class T>
struct TArg {
  static_assert(sizeof(T) == 0, "no script argument kind for this type");
};
template <>
struct TArg<int> {
  static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static int Get(lua_State* L, int i) { return ToInt(lua_tonumber(L, i)); }
};
template <>
struct TArg<float> {
  static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static float Get(lua_State* L, int i) { return static_cast<float>(lua_tonumber(L, i)); }
};
template <>
struct TArg<double> {
  static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static double Get(lua_State* L, int i) { return lua_tonumber(L, i); }
};
template <>
struct TArg<bool> {
  static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
};
// An engine string: a string, or a missing argument (empty); nil and numbers are refused.
template <>
struct TArg<TString> {
  static bool Check(lua_State* L, int i) {
    int t = lua_type(L, i);
    return t == LUA_TSTRING || t == LUA_TNONE;
  }
  static TString Get(lua_State* L, int i) {
    if (lua_type(L, i) == LUA_TNONE) return TString();
    return TString(lua_tostring(L, i), static_cast<int>(lua_strlen(L, i)));
  }
};
// A text pointer, valid during the call.
template <>
struct TArg<const char*> {
  static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static const char* Get(lua_State* L, int i) { return lua_tostring(L, i); }
};
// A table: a new reference handed to the owning script for deletion before its next resume.
template <>
struct TArg<TLuaTable*> {
  static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static TLuaTable* Get(lua_State* L, int i) {
    lua_pushvalue(L, i);
    auto* table = new TLuaTable(L);
    table->HandToScript();
    return table;
  }
};
// A message: nil (or nothing) gives null.
template <>
struct TArg<TMessage*> {
  static bool Check(lua_State* L, int i) { return lua_type(L, i) <= LUA_TNIL || IsMessageArg(L, i); }
  static TMessage* Get(lua_State* L, int i) { return ToMessage(L, i); }
};

// Result kinds: Push returns the number of results.
template <class R>
struct TResult {
  static_assert(sizeof(R) == 0, "no script result kind for this type");
};
template <>
struct TResult<int> {
  static int Push(lua_State* L, int v) {
    lua_pushnumber(L, v);
    return 1;
  }
};
template <>
struct TResult<float> {
  static int Push(lua_State* L, float v) {
    lua_pushnumber(L, v);
    return 1;
  }
};
template <>
struct TResult<double> {
  static int Push(lua_State* L, double v) {
    lua_pushnumber(L, v);
    return 1;
  }
};
template <>
struct TResult<bool> {
  static int Push(lua_State* L, bool v) {
    lua_pushboolean(L, v ? 1 : 0);
    return 1;
  }
};
template <>
struct TResult<TString> {
  static int Push(lua_State* L, const TString& v) {
    lua_pushlstring(L, v.CStr(), static_cast<size_t>(v.Length()));
    return 1;
  }
};
// The script takes ownership of the message.
template <>
struct TResult<TMessage*> {
  static int Push(lua_State* L, TMessage* v) {
    PushMessage(L, v);
    return 1;
  }
};

template <class T>
using TPlain = std::remove_cv_t<std::remove_reference_t<T>>;

// Every argument is checked before any is converted; the first bad one raises.
template <class... A, std::size_t... I>
void CheckArguments(lua_State* L, std::index_sequence<I...>) {
  int bad = 0;
  ((bad == 0 && !TArg<TPlain<A>>::Check(L, static_cast<int>(I) + 1) ? (bad = static_cast<int>(I) + 1) : 0), ...);
  if (bad) RaiseBadArgument(L, bad);
}

// Converts the arguments (left to right), calls, pushes the result. C++ exceptions become
// script errors here; the script language's own unwinding passes through untouched.
template <class R, class... A, class Call, std::size_t... I>
int Invoke(lua_State* L, Call&& call, std::index_sequence<I...> seq) {
  CheckArguments<A...>(L, seq);
  TString failure;
  bool failed = false;
  int results = 0;
  try {
    std::tuple<TPlain<A>...> args{TArg<TPlain<A>>::Get(L, static_cast<int>(I) + 1)...};
    if constexpr (std::is_void_v<R>) {
      std::apply(call, std::move(args));
    } else {
      results = TResult<TPlain<R>>::Push(L, std::apply(call, std::move(args)));
    }
  } catch (const std::exception& e) {
    failed = true;
    failure = e.what();  // the exception is gone once the handler ends
  }
  if (failed) RaiseFailure(L, failure.CStr());
  return results;
}

template <class F>
struct TBoundFunction {
  F mFunction;
};

// mOwner comes first in every member binding: cleared when the object is destroyed.
template <class C, class M>
struct TBoundMember {
  const void* mOwner;
  C* mObject;
  M mMember;
};

// Remembers the member binding at the index under its owner, so it can be cut off later.
void RecordBinding(lua_State* state, const void* owner, int index);
// Raises the script error for a call into a destroyed object; does not return.
[[noreturn]] void RaiseDestroyed(lua_State* state);

template <class B>
B* GetBound(lua_State* L) {
  return static_cast<B*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// ---- Dispatchers ----

template <class R, class... A>
int DispatchFunction(lua_State* L) {
  using F = R (*)(A...);
  auto* bound = GetBound<TBoundFunction<F>>(L);
  return Invoke<R, A...>(L, [bound](auto&&... a) -> R { return bound->mFunction(std::forward<decltype(a)>(a)...); },
                         std::index_sequence_for<A...>{});
}

template <class C, class M, class R, class... A>
int DispatchMember(lua_State* L) {
  auto* bound = GetBound<TBoundMember<C, M>>(L);
  if (!bound->mOwner) RaiseDestroyed(L);
  return Invoke<R, A...>(
      L, [bound](auto&&... a) -> R { return (bound->mObject->*(bound->mMember))(std::forward<decltype(a)>(a)...); },
      std::index_sequence_for<A...>{});
}

// Raw: the member takes the state and returns the number of results it pushed.
template <class C, class M>
int DispatchRaw(lua_State* L) {
  auto* bound = GetBound<TBoundMember<C, M>>(L);
  if (!bound->mOwner) RaiseDestroyed(L);
  return (bound->mObject->*(bound->mMember))(L);
}

template <class B>
void PushBoundClosure(lua_State* L, const B& value, lua_CFunction dispatcher, const void* owner = nullptr) {
  static_assert(std::is_trivially_copyable_v<B>);
  void* block = lua_newuserdata(L, sizeof(B));
  new (block) B(value);
  if (owner) RecordBinding(L, owner, lua_gettop(L));
  lua_pushcclosure(L, dispatcher, 1);
}

}  // namespace tbbind

// ---- Registration: pushes a closure; Bind* store it as a global ----

// Every member function bound to the object raises a script error from now on (call it when
// the object is destroyed while the script may still hold its functions).
void ForgetBoundObject(lua_State* state, const void* object);

template <class R, class... A>
void PushBoundFunction(lua_State* L, R (*function)(A...)) {
  using F = R (*)(A...);
  tbbind::PushBoundClosure(L, tbbind::TBoundFunction<F>{function}, &tbbind::DispatchFunction<R, A...>);
}

template <class T, class C, class R, class... A>
void PushBoundMember(lua_State* L, T* object, R (C::*member)(A...)) {
  using M = R (C::*)(A...);
  C* target = object;
  const void* owner = static_cast<const void*>(object);
  if constexpr (sizeof...(A) == 1 && std::is_same_v<R, int> && (std::is_same_v<A, lua_State*> && ...)) {
    tbbind::PushBoundClosure(L, tbbind::TBoundMember<C, M>{owner, target, member}, &tbbind::DispatchRaw<C, M>, owner);
  } else {
    tbbind::PushBoundClosure(L, tbbind::TBoundMember<C, M>{owner, target, member},
                             &tbbind::DispatchMember<C, M, R, A...>, owner);
  }
}

template <class T, class C, class R, class... A>
void PushBoundMember(lua_State* L, T* object, R (C::*member)(A...) const) {
  using M = R (C::*)(A...) const;
  const C* target = object;
  const void* owner = static_cast<const void*>(object);
  tbbind::PushBoundClosure(L, tbbind::TBoundMember<const C, M>{owner, target, member},
                           &tbbind::DispatchMember<const C, M, R, A...>, owner);
}

template <class F>
void BindFunction(lua_State* L, const char* name, F function) {
  lua_pushstring(L, name);
  PushBoundFunction(L, function);
  lua_settable(L, LUA_GLOBALSINDEX);
}

template <class T, class M>
void BindMember(lua_State* L, const char* name, T* object, M member) {
  lua_pushstring(L, name);
  PushBoundMember(L, object, member);
  lua_settable(L, LUA_GLOBALSINDEX);
}
