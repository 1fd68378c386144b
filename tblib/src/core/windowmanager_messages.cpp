// TWindowManager messages, listeners, window factories and the link to the window script.
#include <algorithm>

#include "debug.h"
#include "platform.h"
#include "windowmanager.h"

// ---- Messages ----

void TWindowManager::PostMessage(TMessage* message) {
  // The queue takes ownership; the message is delivered at the next DispatchQueuedMessages, not
  // during this call.
  if (message) mQueue.push_back(message);
}

void TWindowManager::DispatchQueuedMessages() {
  // Messages posted meanwhile are dispatched in the same pass.
  while (!mQueue.empty()) {
    TMessage* message = mQueue.front();
    // Removed before dispatch because handlers may post messages or queue windows for deletion,
    // and both work on mQueue.
    mQueue.pop_front();
    DispatchMessage(message);
  }
}

// Delivers one message and consumes it. A message with a target goes straight to that window; one
// without is offered to the listeners first, then to the focused window or, lacking one, the top
// modal window.
void TWindowManager::DispatchMessage(TMessage* message) {
  if (!message) return;
  // Quitting is only requested here; the message is still routed like any other.
  if (message->GetType() == kQuitNow) {
    if (TPlatform* platform = GetPlatform()) platform->Quit(0);
  }
  TWindow* start = message->GetTarget();
  if (!start) {
    // A listener may remove listeners while it runs: each is checked before it is offered.
    std::vector<TMessageListener*> listeners;
    for (auto& l : mListeners) listeners.push_back(l.get());
    for (TMessageListener* listener : listeners) {
      // Compares addresses only, so a listener that has been removed is not dereferenced.
      bool present = std::any_of(mListeners.begin(), mListeners.end(), [listener](const auto& l) { return l.get() == listener; });
      if (present && listener->OnMessage(message)) {
        delete message;
        return;
      }
    }
    start = mFocus ? mFocus : GetTopModal();
    if (!start) {
      delete message;
      return;
    }
  }
  // SendMessage now owns the message and deletes it or passes it on.
  start->SendMessage(message);
}

// Takes ownership: the script link receives the message, and without a script it is deleted here.
void TWindowManager::PostToScript(TMessage* message, TLuaRef* callback) {
  if (mScript)
    mScript->PostMessageToScript(message, callback);
  else
    delete message;
}

void TWindowManager::AddListener(TMessageListener* listener) {
  // The list owns the listener from here on and destroys it unless RemoveListener takes it out
  // first.
  if (listener) mListeners.emplace_back(listener);
}

bool TWindowManager::RemoveListener(TMessageListener* listener) {
  for (auto it = mListeners.begin(); it != mListeners.end(); ++it) {
    if (it->get() == listener) {
      // Released, not destroyed: ownership goes back to the caller, which lets a listener remove
      // itself while it is running.
      it->release();
      mListeners.erase(it);
      return true;
    }
  }
  return false;
}

// ---- Factories and window types ----

void TWindowManager::RegisterFactory(const TString& name, TWindowFactory* factory) {
  // Owns the factory and deletes an earlier one under the same name. Registering null leaves an
  // empty entry, which FindFactory reports like an unknown name.
  mFactories[name].reset(factory);
}

TWindowFactory* TWindowManager::FindFactory(const TString& name) const {
  auto it = mFactories.find(name);
  return it == mFactories.end() ? nullptr : it->second.get();
}

// The fallback is used both when no factory has the name and when the factory makes nothing.
// Without a fallback the result is null in those cases.
TWindow* TWindowManager::CreateFromFactory(const TString& name, TWindowSpec* spec, TWindowCreateFunction fallback) {
  TWindow* window = nullptr;
  if (TWindowFactory* factory = FindFactory(name)) {
    window = factory->Create(spec);
    if (!window) LogPrintf("Window factory %s made no window", name.CStr());
  }
  if (!window && fallback) window = DynamicCreate(fallback);
  return window;
}

// ---- Window script ----

void TWindowManager::SetScript(TWindowScriptLink* script) {
  ASSERT(!mScript);
  // The assertion is backed by a real check: a second script is ignored until TakeScript has
  // removed the first.
  if (mScript || !script) return;
  mScript = script;
  mScript->PushWindow(GetTopModal());
  if (TPlatform* platform = GetPlatform()) platform->AddTask(mScript->GetTask());
}

TWindowScriptLink* TWindowManager::TakeScript() {
  TWindowScriptLink* script = mScript;
  mScript = nullptr;
  // The task is taken off the platform before the pointer is returned, so the platform does not
  // keep running a script the caller may delete.
  if (script) {
    if (TPlatform* platform = GetPlatform()) platform->RemoveTask(script->GetTask());
  }
  return script;
}

bool TWindowManager::RunScript(TWindow* window, const TString& fileName) {
  ASSERT(mScript);
  if (!mScript) return false;
  // The window is current only while the file runs; the pop follows whether or not the file
  // succeeded, keeping the script's window stack balanced.
  mScript->PushWindow(window);
  bool ok = mScript->DoLuaFile(fileName);
  mScript->PopWindow();
  return ok;
}

void TWindowManager::RegisterWindowType(const TString& typeName, TWindowCreateFunction create) {
  ASSERT(mScript);
  if (mScript) mScript->DefineWindowType(typeName, create);
}

bool TWindowManager::SetUseStringTable(bool on) { return mScript ? mScript->SetUseStringTable(on) : false; }
