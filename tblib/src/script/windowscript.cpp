// TWindowScript: construction, the window stack, waiting and delivering messages, the movie.
#include "windowscript.h"

#include <algorithm>

#include "button.h"
#include "debug.h"
#include "flashhost.h"
#include "lua/lauxlib.h"
#include "message.h"
#include "modalwindow.h"
#include "screenprelude.h"
#include "scriptmessage.h"
#include "textedit.h"
#include "windowmanager.h"

// ---- Creation tables ----

TWindowSpec::TWindowSpec(TScript& script, lua_State* state)
    : mScript(script), mTable(std::make_unique<TLuaTable>(state)) {}

// The table must be on top of the stack, because the lookup starts with whatever table it finds
// there before turning to the default style.
double TWindowSpec::GetNumber(const char* key, double fallback) const {
  lua_State* L = mScript.GetState();
  TLuaStackGuard guard(L);
  mTable->Push();
  return mScript.GetNumber(key, fallback);
}

TString TWindowSpec::GetString(const char* key, const TString& fallback) const {
  lua_State* L = mScript.GetState();
  TLuaStackGuard guard(L);
  mTable->Push();
  return mScript.GetString(key, fallback);
}

// ---- Construction ----

TWindowScript::TWindowScript(lua_State* state) : TScript(state) {
  TWindowManager* manager = GetWindowManager();
  // The stack starts with one entry, possibly null, and PopWindow() and TrimStack() never remove
  // the last one. Code that calls back() relies on this.
  mWindowStack.push_back(manager ? manager->GetTopModal() : nullptr);
  RegisterFunctions();
  RegisterFactories();
  RegisterMessageMetatable(GetState());
  // Comes last so that the prelude finds the functions and the message metatable in place.
  RunPrelude();
}

// Runs before the base destructor closes the Lua state.
TWindowScript::~TWindowScript() {
  StopMovie();
  mWindowTypes.clear();
  mWindowStack.clear();
}

void TWindowScript::RunPrelude() {
  lua_State* L = GetState();
  TLuaStackGuard guard(L);
  int status = luaL_loadbuffer(L, reinterpret_cast<const char*>(kScreenPrelude), kScreenPreludeSize, "gScreenInit");
  // Asking for no results keeps RunFunction() from starting the script thread with a function the
  // prelude might return.
  if (status == 0) status = RunFunction(0, 0);
  if (status != 0) {
    LogPrintf("Lua error: %s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "");
    LogPrintf("ASSERT(%s) FAILED!! %s, %d", "0", "windowscript", 204);
  }
}

// ---- The window stack ----

void TWindowScript::PushWindow(TWindow* window) { mWindowStack.push_back(window); }

void TWindowScript::PopWindow() {
  if (mWindowStack.size() > 1) mWindowStack.pop_back();
}

// Records the depth before the push. With three entries it stores 3; if the dialog's script pushes
// two more, the stack reaches 6 and PopModalLayer() cuts it back to 3.
void TWindowScript::PushModalLayer(TWindow* window) {
  mModalDepths.emplace_back(window, mWindowStack.size());
  PushWindow(window);
}

void TWindowScript::PopModalLayer(TWindow* window) {
  // Entries pushed inside the dialog (and never popped) go with it.
  for (auto it = mModalDepths.rbegin(); it != mModalDepths.rend(); ++it) {
    if (it->first != window) continue;
    TrimStack(it->second);
    // A reverse iterator's base() is one element further on, so next() is needed to erase the
    // entry found.
    mModalDepths.erase(std::next(it).base());
    return;
  }
  // A window without a recorded depth just loses the top entry.
  PopWindow();
}

void TWindowScript::TrimStack(size_t depth) {
  if (depth < 1) depth = 1;
  if (mWindowStack.size() > depth) mWindowStack.resize(depth);
}

// Entries are set to null rather than erased, because the depths in mModalDepths count stack
// positions and would no longer match. Functions bound to the window are cut off too.
void TWindowScript::ForgetWindow(TWindow* window) {
  std::replace(mWindowStack.begin(), mWindowStack.end(), window, static_cast<TWindow*>(nullptr));
  for (auto& entry : mModalDepths)
    if (entry.first == window) entry.first = nullptr;
  ForgetBoundObject(GetState(), window);
}

bool TWindowScript::DoLuaFile(const TString& fileName) {
  size_t depth = mWindowStack.size();
  bool ok = TScript::DoLuaFile(fileName);
  // Drops windows that the failed script pushed and had no chance to pop.
  if (!ok) TrimStack(depth);
  return ok;
}

// Generates a global Lua constructor. For "Foo" it is a function Foo(table) that calls
// Creating('Foo', table), sets create and typename, and returns Window(table). The name must
// therefore be a valid Lua identifier.
void TWindowScript::DefineWindowType(const TString& typeName, TWindowCreateFunction create) {
  const char* n = typeName.CStr();
  DoLuaString(TString::Format(
      "function %s( table )\tCreating( '%s', table );\ttable.create=GenericCreate;\ttable.typename='%s';\n\treturn "
      "Window(table);end;",
      n, n, n));
  mWindowTypes[typeName] = create;
}

// Returns the old setting so that a caller can restore it.
bool TWindowScript::SetUseStringTable(bool on) {
  bool previous = mUseStringTable;
  mUseStringTable = on;
  return previous;
}

// ---- Waiting and delivery ----

int TWindowScript::HandleGetMessage(lua_State* L) {
  // A numeric argument is a time limit, after which OnTimer() resumes the thread; without one the
  // timer is stopped and only a delivery wakes it.
  if (lua_type(L, 1) == LUA_TNUMBER)
    Start(tbbind::ToInt(lua_tonumber(L, 1)), false, true, false);
  else
    Stop();
  mWaitState = kWaiting;
  lua_settop(L, 0);
  lua_getglobal(L, "gYieldResult");
  return lua_yield(L, 1);
}

// Takes over the message on every path, either deleting it or giving it to Lua; the callback stays
// the caller's. False means the script was not waiting, in which case the callback has been called
// directly.
bool TWindowScript::PostMessageToScript(TMessage* message, TLuaRef* callback) {
  lua_State* L = GetState();
  if (mWaitState != kWaiting) {
    if (callback) callback->Call();
    delete message;
    return false;
  }
  TCallScope scope(*this);
  size_t depth = mWindowStack.size();
  int values = 1;
  if (TScriptMessage* own = AsScriptMessage(message)) {
    // The reference must stay alive until its value is pushed; from then on the stack holds the
    // value.
    std::unique_ptr<TScriptValueRef> object = own->TakeObject();
    auto* ref = dynamic_cast<TLuaRef*>(object.get());
    if (ref)
      ref->Push();
    else
      lua_pushnil(L);
    delete message;
  } else if (message) {
    PushMessage(L, message);
  } else {
    PushMessage(L, new TMessage(kScriptAction, TString(""), nullptr));
  }
  if (callback) {
    callback->Push();
    ++values;
  }
  if (IsYielded()) {
    if (Resume(values) != 0) {
      // After a failed resume the state is no longer kWaiting, so later posts take the direct path
      // above.
      mWaitState = kWaitFailed;
      TrimStack(depth);
    }
    return true;
  }
  lua_pop(L, values);
  if (callback) {
    // The script runs: the callback waits in gMessageQueue for its next WaitForMessage.
    callback->Push();
    lua_setglobal(L, "gMessageCommand");
    DoLuaString("table.insert(gMessageQueue,gMessageCommand); gMessageCommand=nil;");
  }
  return true;
}

bool TWindowScript::DeliverClosure() {
  lua_State* L = GetState();
  // The thread expects a message followed by a callback, as in PostMessageToScript(), so nil fills
  // the message's place below the closure.
  lua_pushnil(L);
  lua_insert(L, -2);
  size_t depth = mWindowStack.size();
  if (Resume(2) != 0) {
    TrimStack(depth);
    return false;
  }
  return true;
}

// ---- Movie ----

bool TWindowScript::StartMovie(const TString& fileName) {
  if (fileName.IsEmpty()) return false;
  // An empty name returns earlier and leaves a current movie untouched; any other name replaces
  // it, even if the new one then fails to play.
  mMovie = std::make_unique<TFlashHost>(fileName);
  if (!mMovie->Play(false)) {
    mMovie.reset();
    return false;
  }
  return true;
}

bool TWindowScript::IsMoviePlaying() { return mMovie && mMovie->IsPlaying(); }

void TWindowScript::StopMovie() {
  if (!mMovie) return;
  mMovie->Stop();
  mMovie.reset();
}
