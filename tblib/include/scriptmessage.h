// TScriptMessage: a message posted by a script, keeping that script's message object alive.
#pragma once

#include <memory>

#include "message.h"

// A script value held from C++; the script host's registry reference implements it.
class TScriptValueRef {
 public:
  virtual ~TScriptValueRef() = default;
};

// Queued like any message; the script object it came from lives as long as the copy does, or
// until the window script takes the object back when the message reaches it.
class TScriptMessage : public TMessage {
 public:
  static TMessageClassId ClassId();

  TScriptMessage(int32_t type, const TString& name, TWindow* target, std::unique_ptr<TScriptValueRef> object);
  bool IsKindOf(TMessageClassId id) const override;
  ~TScriptMessage() override = default;

  TScriptValueRef* GetObject() const { return mObject.get(); }
  // Hands the script object over; the message keeps none.
  std::unique_ptr<TScriptValueRef> TakeObject() { return std::move(mObject); }

 private:
  std::unique_ptr<TScriptValueRef> mObject;
};

inline TScriptMessage* AsScriptMessage(TMessage* message) {
  return message && message->IsKindOf(TScriptMessage::ClassId()) ? static_cast<TScriptMessage*>(message) : nullptr;
}
