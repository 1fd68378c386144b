// TScript: a timer task owning one script state; scripts that wait yield and the timer resumes them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lua/lua.h"
#include "luaref.h"
#include "markup.h"
#include "scriptbind.h"
#include "tasks.h"
#include "tstring.h"

class TScript : public TTimerTask {
 public:
  // The search path for script files (blanks around each template are not part of it).
  static const char* const kSearchPath;

  // Uses the given state, or opens a new one (owned either way).
  explicit TScript(lua_State* state = nullptr);
  ~TScript() override;
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  lua_State* GetState() const { return mState; }
  // The host of a state, found through the global _SCRIPT; null when none.
  static TScript* FromState(lua_State* state);

  // The function and its arguments are on the stack. Returns the error code (0 = success).
  int RunFunction(int arguments, int results);
  void DoLuaString(const TString& text);
  bool DoLuaFile(const TString& fileName);
  int Resume(int values);
  bool OnTimer() override;
  // Base: pops the closure on the stack top and returns false.
  virtual bool DeliverClosure();
  bool IsYielded() const;
  // Deleted before the next resume, or once the outermost engine call into the script returns.
  void DeferDelete(TLuaRef* reference);
  int GetPendingDeleteCount() const { return static_cast<int>(mPendingDeletes.size()); }

  // ---- Reading values out of the table on the stack top (or the globals) ----
  bool LookupInherited(const char* key, bool defaultStyle);
  TString GetString(const char* key, const TString& fallback);
  double GetNumber(const char* key, double fallback);
  bool GetBool(const char* key, bool fallback);
  // The colour at the key, or the fallback (four floats).
  void GetColor(const char* key, const float fallback[4], float out[4]);
  bool GetIndex(int i);
  double PopNumber();
  TString PopString();
  bool PopBool();
  void PopColor(float out[4]);
  TTextStyle PopTextStyle();
  TString GetGlobalString(const char* name);
  void SetGlobalString(const char* name, const TString& value);

  // Arms the timer to fire at the next timer pass when it is stopped.
  void ArmNow();

 protected:
  // Engine calls into the script nest; references deferred by the outermost one go when it ends.
  class TCallScope {
   public:
    explicit TCallScope(TScript& script);
    ~TCallScope();

   private:
    TScript& mScript;
  };
  void FlushPendingDeletes();

 private:
  void RegisterGlobals();

  lua_State* mState;
  std::vector<TLuaRef*> mPendingDeletes;
  int mCallDepth = 0;
};

// Logs "Lua error: %s" and reports the failure; the error handler of every protected call.
int LuaAlert(lua_State* state);
// Pushes _ALERT under the function of a call with the given argument count; returns its index.
int PushErrorHandler(lua_State* state, int arguments);
// The trimmed path templates of a search path, in order.
std::vector<TString> SplitSearchPath(const TString& path);
