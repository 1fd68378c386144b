// TAnimScript: the script state of one animation, which knows while it runs so that a stop asked
// for from inside it never deletes it under its own feet.
#pragma once

#include "script.h"

class TAnimScript : public TScript {
 public:
  TAnimScript() = default;
  bool OnTimer() override;
  bool IsBusy() const { return mBusy > 0; }

  // Marks the script as running for the life of the scope.
  class TBusy {
   public:
    explicit TBusy(TAnimScript& script) : mScript(script) { ++mScript.mBusy; }
    ~TBusy() { --mScript.mBusy; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

   private:
    TAnimScript& mScript;
  };

 private:
  int mBusy = 0;
};

// Deletes the script now when that is safe (not running, no task pass under way), else later.
void DisposeAnimScript(TAnimScript* script);
// Deletes the disposed scripts that have become safe to delete.
void FlushDisposedAnimScripts();

// Loads and runs the animation prelude chunk "ganimationscript" in the state; false on errors.
bool RunAnimationPrelude(lua_State* state);
