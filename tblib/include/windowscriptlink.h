// TWindowScriptLink: what the window manager asks of the window script that runs all screens.
#pragma once

#include "window.h"

class TMessage;
class TLuaRef;
class TTask;

// The window script implements this; the manager works without one (messages for it are deleted).
class TWindowScriptLink {
 public:
  virtual ~TWindowScriptLink() = default;
  // The window inside which scripts create their windows.
  virtual void PushWindow(TWindow* window) = 0;
  virtual void PopWindow() = 0;
  // A modal window was pushed or popped: its entry, and every entry pushed above it, go with it.
  virtual void PushModalLayer(TWindow* window) { PushWindow(window); }
  virtual void PopModalLayer(TWindow* window) { PopWindow(); }
  // Takes ownership of the message; the callback may be null.
  virtual bool PostMessageToScript(TMessage* message, TLuaRef* callback) = 0;
  virtual bool DoLuaFile(const TString& fileName) = 0;
  virtual void DefineWindowType(const TString& typeName, TWindowCreateFunction create) = 0;
  // Returns the previous flag.
  virtual bool SetUseStringTable(bool on) = 0;
  // The script as a task of the platform task list (its timer resumes waiting scripts).
  virtual TTask* GetTask() = 0;
  // A window is being destroyed: no stack entry may keep it.
  virtual void ForgetWindow(TWindow* window) {}
};
