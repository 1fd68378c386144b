// TMessage: a notification carried through the window tree to the window script.
#pragma once

#include <cstdint>

#include "tstring.h"

class TWindow;

using TMessageClassId = const void*;

// Message types; 1 to 6 are also script constants.
enum TMessageType : int32_t {
  kCloseWindow = 1,     // a close button fired; name = the button's name
  kDefaultAction = 2,   // Enter in a modal window; empty name
  kButtonPress = 3,     // a button fired; name = the button's name
  kPressAnyKey = 4,     // an event no modal window handled; "close", "mouse:up", "raw:"+key, or the character
  kQuitNow = 5,         // made by scripts: the program quits
  kModalClosed = 6,     // a modal window was destroyed; name = its id printed with "%8x"
  kTextChanged = 7,     // a text edit accepted a key; name = the edit's name
  kScriptAction = 8,    // a button's script command, or a script's wake-up; "LuaAction:"+name or empty
  kAppInactive = 1001   // the game lost activation; empty name
};

// Owned by whoever holds it: the queue while queued, the deliverer until a window takes it, the
// script once handed to it. The target is cleared when its window is destroyed, wherever the
// message is held.
class TMessage {
 public:
  static TMessageClassId ClassId();

  TMessage(int32_t type, const TString& name, TWindow* target = nullptr);
  TMessage(const TMessage&) = delete;
  TMessage& operator=(const TMessage&) = delete;

  virtual bool IsKindOf(TMessageClassId id) const;
  virtual ~TMessage();

  int32_t GetType() const { return mType; }
  const TString& GetName() const { return mName; }
  TWindow* GetTarget() const { return mTarget; }
  void SetTarget(TWindow* target) { mTarget = target; }

  // Clears the target of every live message aimed at the window.
  static void ForgetTarget(const TWindow* window);
  static int LiveCount();

 private:
  int32_t mType;
  TString mName;
  TWindow* mTarget;
  // Every live message is linked here, so that a destroyed window can be forgotten.
  TMessage* mPrevLive = nullptr;
  TMessage* mNextLive = nullptr;
};
