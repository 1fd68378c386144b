// TScript: running script strings, files and functions, waiting and resuming, reading values.
#include "script.h"

#include <unistd.h>

#include <cstring>

#include "debug.h"
#include "lua/lauxlib.h"
#include "lua/lualib.h"
#include "platform.h"

// Runs Lua chunks on one state that also serves as the script's suspendable thread, and reads
// typed values back from it. Strings, files and functions go through RunFunction(), which calls
// them directly, hands them to a suspended thread, or starts the thread with a function that a
// chunk returned. Resume() and the timer continue a thread that has yielded. References queued by
// DeferDelete() are freed when the outermost TCallScope ends, on Resume() or in the destructor.
// The Get methods search fallback tables for a key, and the Pop methods take one value off the
// stack.
const char* const TScript::kSearchPath = "?;../?;../../?;assets/?";

namespace {
const char kScriptKey[] = "_SCRIPT";
// Deeper "parent" chains are taken for cycles.
const int kMaxInheritDepth = 64;

void LogAlertText(const char* text) {
  LogPrintf("Lua error: %s", text ? text : "(no message)");
  LogPrintf("ASSERT(%s) FAILED!! %s, %d", "0", "script", 34);
}

void DebugOut(TString text) { LogPrintf("Lua: %s", text.CStr()); }

// The value at the index as text for DumpTable; the value is copied first so that a number
// key stays a number.
TString ValueText(lua_State* L, int index) {
  lua_pushvalue(L, index);
  const char* text = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
  TString result;
  if (text) {
    result = text;
  } else if (lua_isboolean(L, -1)) {
    result = lua_toboolean(L, -1) ? "true" : "false";
  } else {
    result = TString::Format("%p", lua_topointer(L, -1));
  }
  lua_pop(L, 1);
  return result;
}

int DumpTable(lua_State* L) {
  if (!lua_istable(L, 1)) return 0;
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    TString key = ValueText(L, -2);
    TString value = ValueText(L, -1);
    LogPrintf("%s[%s] - %s[%s]", key.CStr(), lua_typename(L, lua_type(L, -2)), value.CStr(),
              lua_typename(L, lua_type(L, -1)));
    // Only the value goes; lua_next() needs the key to find the following pair.
    lua_pop(L, 1);
  }
  return 0;
}

// Leaves the stack as it was, dropping the error message after a failure, so callers learn only
// the status.
int RunText(lua_State* L, const char* text) {
  int status = luaL_loadbuffer(L, text, std::strlen(text), text);
  if (status == 0) {
    int handler = PushErrorHandler(L, 0);
    status = lua_pcall(L, 0, 0, handler);
    lua_remove(L, handler);
  }
  if (status != 0) lua_pop(L, 1);
  return status;
}
}  // namespace

int LuaAlert(lua_State* L) {
  LogAlertText(lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr);
  lua_settop(L, 1);  // the message stays the error object of the protected call
  return 1;
}

// Puts LuaAlert beneath a function and its arguments, which must already be on top. With the
// function at 4 and one argument at 5, the push makes the top 6, so the index is 6 - 1 - 1 = 4 and
// the function moves up to 5. The index is absolute, so it still finds the handler after the call.
int PushErrorHandler(lua_State* L, int arguments) {
  lua_pushcfunction(L, &LuaAlert);
  int index = lua_gettop(L) - arguments - 1;
  lua_insert(L, index);
  return index;
}

// Trims each piece and skips blank ones: "a; b ;;c" gives "a", "b" and "c". The last piece has no
// separator, so its end is the length, and start then passes the length and ends the loop.
std::vector<TString> SplitSearchPath(const TString& path) {
  std::vector<TString> templates;
  int start = 0;
  while (start <= path.Length()) {
    int end = path.FindChar(';', 0, start);
    if (end < 0) end = path.Length();
    int a = start, b = end;
    while (a < b && (path.CharAt(a) == ' ' || path.CharAt(a) == '\t')) ++a;
    while (b > a && (path.CharAt(b - 1) == ' ' || path.CharAt(b - 1) == '\t')) --b;
    if (b > a) templates.push_back(path.Mid(a, b - a));
    start = end + 1;
  }
  return templates;
}

// ---- Construction ----

TScript::TScript(lua_State* state) : mState(state ? state : lua_open()) {
  Stop();
  // Must come before any TLuaRef is used on this state, because IsAlive() is false for a state not
  // in the set.
  LuaStateOpened(mState);
  RegisterGlobals();
}

// The state is closed here even when it was passed in, so the script owns it from construction.
// Pending references go first, while they can still clear their registry slots. The state is then
// marked closed before lua_close(), so that references destroyed during or after it leave Lua
// alone.
TScript::~TScript() {
  FlushPendingDeletes();
  LuaStateClosed(mState);
  lua_close(mState);
}

void TScript::RegisterGlobals() {
  luaopen_base(mState);
  luaopen_string(mState);
  luaopen_table(mState);
  lua_settop(mState, 0);
  lua_register(mState, "_ALERT", &LuaAlert);
  BindFunction(mState, "DebugOut", &DebugOut);
  lua_register(mState, "DumpTable", &DumpTable);
  // FromState() reads this global to get from a bare lua_State back to its script.
  lua_pushstring(mState, kScriptKey);
  lua_pushlightuserdata(mState, this);
  lua_settable(mState, LUA_GLOBALSINDEX);
}

TScript* TScript::FromState(lua_State* state) {
  if (!state) return nullptr;
  lua_getglobal(state, kScriptKey);
  void* p = lua_islightuserdata(state, -1) ? lua_touserdata(state, -1) : nullptr;
  lua_pop(state, 1);
  return static_cast<TScript*>(p);
}

// ---- Deferred deletion ----

TScript::TCallScope::TCallScope(TScript& script) : mScript(script) { ++mScript.mCallDepth; }

// Scopes nest: DoLuaString() raises the depth to 1 and RunFunction() to 2, so a reference queued
// inside lives until DoLuaString() returns.
TScript::TCallScope::~TCallScope() {
  if (--mScript.mCallDepth == 0) mScript.FlushPendingDeletes();
}

void TScript::DeferDelete(TLuaRef* reference) {
  if (reference) mPendingDeletes.push_back(reference);
}

// The swap empties the member list first, so a destructor that queues another reference does not
// alter the vector being walked; that one waits for the next flush.
void TScript::FlushPendingDeletes() {
  std::vector<TLuaRef*> pending;
  pending.swap(mPendingDeletes);
  for (TLuaRef* r : pending) delete r;
}

// ---- Running ----

bool TScript::IsYielded() const { return lua_isyielded(mState) != 0; }

// A timer that is already running is left alone.
void TScript::ArmNow() {
  if (IsStopped()) Start(0, false, true, false);
}

// Expects the function and its arguments on top of the stack. While the thread is suspended, a
// call wanting at most one result is packed into a closure and offered to the thread first. Calls
// wanting more results skip that and run directly.
int TScript::RunFunction(int arguments, int results) {
  TCallScope scope(*this);
  lua_State* L = mState;
  if (IsYielded() && results <= 1) {
    lua_getglobal(L, "GetClosure");
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      // The closure passes on at most six arguments and discards what f returns, so a direct call
      // of it that asks for one result yields nil.
      RunText(L, "function GetClosure( f, ... ) return function() f( arg[1], arg[2], arg[3], arg[4], arg[5], arg[6] ); end; end");
      lua_getglobal(L, "GetClosure");
    }
    // Moves GetClosure below the function: with two arguments the stack f, a1, a2, GetClosure
    // becomes GetClosure, f, a1, a2, since -(2 + 2) is the slot of f.
    lua_insert(L, -(arguments + 2));
    int handler = PushErrorHandler(L, arguments + 1);
    int status = lua_pcall(L, arguments + 1, 1, handler);
    lua_remove(L, handler);
    if (status != 0) {
      lua_pop(L, 1);
      return status;
    }
    // DeliverClosure() uses up the copy it is given, so the reference keeps the closure for the
    // direct call that follows a refusal.
    TLuaFunctionRef closure(L);
    closure.Push();
    if (DeliverClosure()) return 0;
    closure.Push();
    arguments = 0;
  }
  int handler = PushErrorHandler(L, arguments);
  int status = lua_pcall(L, arguments, results, handler);
  lua_remove(L, handler);
  if (status != 0) {
    if (results > 1)
      LogPrintf("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)", results, status);
    return status;
  }
  // This runs on the main state itself, so it is skipped while a thread is already suspended
  // there.
  if (results == 1 && !IsYielded() && lua_isfunction(L, -1)) {
    // A function returned by a chunk becomes the body of the script thread.
    int resumed = lua_resume(L, 0);
    if (resumed != 0) {
      LogPrintf("lua_resume error: %s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "");
      lua_pop(L, 1);
    } else if (IsYielded()) {
      lua_settop(L, 0);  // the values it yielded
    }
    lua_pushnil(L);  // stands for the consumed result
  }
  return 0;
}

// An error is logged and also passed to the script's LuaErrorMessage function if that global is
// set. The caller gets no status.
void TScript::DoLuaString(const TString& text) {
  TCallScope scope(*this);
  lua_State* L = mState;
  int top = lua_gettop(L);
  // Taken before the run, so the end can tell a thread started by this chunk from one that was
  // already suspended.
  bool wasYielded = IsYielded();
  ArmNow();
  const char* phase = nullptr;
  if (luaL_loadbuffer(L, text.CStr(), static_cast<size_t>(text.Length()), text.CStr()) != 0)
    phase = "parsing";
  else if (RunFunction(0, 1) != 0)
    phase = "running";
  if (phase) {
    const char* error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    TString message = TString::Format("Lua Error: %s\n\twhen %s", error, phase);
    LogPrintf("DoLuaString %s %s", message.CStr(), text.CStr());
    lua_getglobal(L, "LuaErrorMessage");
    if (!lua_isnil(L, -1)) {
      lua_pushlstring(L, message.CStr(), static_cast<size_t>(message.Length()));
      int handler = PushErrorHandler(L, 1);
      lua_pcall(L, 1, 0, handler);
    }
  }
  // A chunk that started the script thread leaves the stack of the suspended frame.
  lua_settop(L, IsYielded() && !wasYielded ? 0 : top);
}

bool TScript::DoLuaFile(const TString& fileName) {
  TCallScope scope(*this);
  lua_State* L = mState;
  TLuaStackGuard guard(L);
  ArmNow();
  if (fileName.IsEmpty()) return false;
  TPlatform* platform = GetPlatform();
  TString path = platform ? platform->FindFile(fileName) : fileName;
  if (path.IsEmpty()) return false;
  // Sets the LUA_PATH global that require searches, before the file runs. The file itself is
  // loaded from the path found above.
  RunText(L, (TString("LUA_PATH='") + kSearchPath + "' ;").CStr());
  if (luaL_loadfile(L, path.CStr()) != 0) {
    LogAlertText(lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr);
    return false;
  }
  int status = RunFunction(0, 1);
  if (status != 0) {
    LogPrintf("Failed to run script %s: %d", fileName.CStr(), status);
    return false;
  }
  return true;
}

// The top values entries become the results of the yield the thread is waiting in. A failed thread
// has its error logged and popped, so callers get only the status.
int TScript::Resume(int values) {
  TCallScope scope(*this);
  FlushPendingDeletes();
  lua_State* L = mState;
  int status = lua_resume(L, values);
  if (status != 0) {
    LogPrintf("lua_resume ERROR: %s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "");
    lua_pop(L, 1);
    // Room for 100 characters and the terminator; for a longer folder getcwd() fails and the
    // logged path is empty.
    char folder[101] = {0};
    if (!getcwd(folder, sizeof(folder))) folder[0] = 0;
    LogPrintf("LuaPath: %s, PATH %s", GetGlobalString("LUA_PATH").CStr(), folder);
  } else if (IsYielded()) {
    lua_settop(L, 0);  // the values it yielded
  }
  return status;
}

bool TScript::OnTimer() {
  Stop();  // the script arms the timer again when it waits with a time limit
  if (!IsYielded()) return true;
  Resume(0);
  // The thread finished or failed, so nothing is left for the timer to wake.
  if (!IsYielded()) Stop();
  return true;
}

// The base version has no receiver: it drops the closure and refuses, which makes RunFunction()
// call it directly.
bool TScript::DeliverClosure() {
  lua_pop(mState, 1);
  return false;
}

// ---- Reading values ----

bool TScript::LookupInherited(const char* key, bool defaultStyle) {
  lua_State* L = mState;
  // On success exactly one value is added to the stack; on failure it is as before. With
  // defaultStyle the search continues in gCurrentDefaultStyle instead of the table's own parent,
  // and follows parent links from there.
  int depth = 0;
  // The first level: the table on top (or the globals); then the fallback chain.
  if (lua_istable(L, -1)) {
    lua_pushstring(L, key);
    lua_gettable(L, -2);
  } else {
    lua_getglobal(L, key);
  }
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  int pushed = 0;  // fallback tables above the original top
  if (defaultStyle) {
    lua_getglobal(L, "gCurrentDefaultStyle");
  } else if (lua_istable(L, -1)) {
    lua_pushstring(L, "parent");
    lua_gettable(L, -2);
  } else {
    lua_pushnil(L);
  }
  ++pushed;
  while (lua_istable(L, -1) && depth++ < kMaxInheritDepth) {
    lua_pushstring(L, key);
    lua_gettable(L, -2);
    // With two fallback tables pushed, the stack top, t1, t2, value becomes top, value, t1, t2
    // after the insert at -3, and popping two leaves the value above the original top.
    if (!lua_isnil(L, -1)) {
      // Only the value stays.
      lua_insert(L, -(pushed + 1));
      lua_pop(L, pushed);
      return true;
    }
    lua_pop(L, 1);
    lua_pushstring(L, "parent");
    lua_gettable(L, -2);
    ++pushed;
  }
  lua_pop(L, pushed);
  return false;
}

// The fallback covers a missing key only; a table or boolean found there gives an empty string.
TString TScript::GetString(const char* key, const TString& fallback) {
  return LookupInherited(key, true) ? PopString() : fallback;
}

double TScript::GetNumber(const char* key, double fallback) {
  if (!LookupInherited(key, true)) return fallback;
  // The type is checked strictly: the string "12" gives the fallback, although PopNumber() would
  // convert it.
  if (lua_type(mState, -1) != LUA_TNUMBER) {
    lua_pop(mState, 1);
    return fallback;
  }
  return PopNumber();
}

bool TScript::GetBool(const char* key, bool fallback) { return LookupInherited(key, true) ? PopBool() : fallback; }

void TScript::GetColor(const char* key, const float fallback[4], float out[4]) {
  if (LookupInherited(key, true)) {
    if (lua_istable(mState, -1)) {
      PopColor(out);
      return;
    }
    lua_pop(mState, 1);
  }
  for (int i = 0; i < 4; ++i) out[i] = fallback[i];
}

// Leaves the entry on the stack only when it returns true, so the caller must pop in that case and
// not otherwise.
bool TScript::GetIndex(int i) {
  lua_rawgeti(mState, -1, i);
  if (lua_isnil(mState, -1)) {
    lua_pop(mState, 1);
    return false;
  }
  return true;
}

double TScript::PopNumber() {
  double n = lua_tonumber(mState, -1);
  lua_pop(mState, 1);
  return n;
}

TString TScript::PopString() {
  TString s;
  if (lua_isstring(mState, -1)) s = TString(lua_tostring(mState, -1), static_cast<int>(lua_strlen(mState, -1)));
  lua_pop(mState, 1);
  return s;
}

bool TScript::PopBool() {
  lua_State* L = mState;
  bool result = false;
  switch (lua_type(L, -1)) {
    case LUA_TNIL: break;
    case LUA_TBOOLEAN: result = lua_toboolean(L, -1) != 0; break;
    // Zero counts as false here, unlike in Lua, where any number is true.
    case LUA_TNUMBER: result = lua_tonumber(L, -1) != 0; break;
    case LUA_TSTRING:
      LogPrintf("PopBool used on lua string %s", lua_tostring(L, -1));
      LogPrintf("ASSERT(%s) FAILED!! %s, %d", "false && \"PopBool used on a string! Check your log for what string.\"",
                "script", 397);
      break;
    default:
      LogPrintf("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)", lua_type(L, -1));
      LogPrintf("ASSERT(%s) FAILED!! %s, %d", "false && \"PopBool used on an invalid type.\"", "script", 402);
      break;
  }
  lua_pop(L, 1);
  return result;
}

// Pops the table as well as reading it. Missing entries read as 0: {1, 0.5} gives 1, 0.5, 0, 0.
void TScript::PopColor(float out[4]) {
  for (int i = 0; i < 4; ++i) {
    lua_rawgeti(mState, -1, i + 1);
    out[i] = static_cast<float>(lua_tonumber(mState, -1));
    lua_pop(mState, 1);
  }
  lua_pop(mState, 1);
}

// Reads font, size and colour from entries 1 to 3. Each may be missing and keeps its default, and
// a value that is not a table gives the default style.
TTextStyle TScript::PopTextStyle() {
  TTextStyle style;  // size 0 and colour 0 when absent
  if (lua_istable(mState, -1)) {
    if (GetIndex(1)) style.mFont = PopString();
    if (GetIndex(2)) style.mSize = tbbind::ToInt(PopNumber());
    if (GetIndex(3)) {
      if (lua_istable(mState, -1)) {
        float c[4];
        PopColor(c);
        style.mColor = TTextColor{c[0], c[1], c[2], c[3]};
      } else
        lua_pop(mState, 1);
    }
  }
  lua_pop(mState, 1);
  return style;
}

TString TScript::GetGlobalString(const char* name) {
  lua_getglobal(mState, name);
  return PopString();
}

void TScript::SetGlobalString(const char* name, const TString& value) {
  lua_pushstring(mState, name);
  lua_pushlstring(mState, value.CStr(), static_cast<size_t>(value.Length()));
  lua_settable(mState, LUA_GLOBALSINDEX);
}
