// TScriptMessage: class identity and construction.
#include "scriptmessage.h"

namespace {
// Adds an owned script object to a message and gives the class its identity, which is the address
// of this tag rather than its value; IsKindOf accepts the base class's ids as well.
const char kScriptMessageClassTag = 0;
}

TMessageClassId TScriptMessage::ClassId() { return &kScriptMessageClassTag; }

TScriptMessage::TScriptMessage(int32_t type, const TString& name, TWindow* target,
                               std::unique_ptr<TScriptValueRef> object)
    : TMessage(type, name, target), mObject(std::move(object)) {}

bool TScriptMessage::IsKindOf(TMessageClassId id) const { return id == ClassId() || TMessage::IsKindOf(id); }
