// TMessage: construction, class identity and the list of live messages whose targets can die.
#include "message.h"

namespace {
// Head of the live-message list; messages are made and deleted on the main thread only.
TMessage*& LiveHead() {
  static TMessage* head = nullptr;
  return head;
}
int gLiveCount = 0;
const char kMessageClassTag = 0;
}  // namespace

TMessageClassId TMessage::ClassId() { return &kMessageClassTag; }

TMessage::TMessage(int32_t type, const TString& name, TWindow* target) : mType(type), mName(name), mTarget(target) {
  TMessage*& head = LiveHead();
  mNextLive = head;
  if (head) head->mPrevLive = this;
  head = this;
  ++gLiveCount;
}

TMessage::~TMessage() {
  if (mPrevLive)
    mPrevLive->mNextLive = mNextLive;
  else
    LiveHead() = mNextLive;
  if (mNextLive) mNextLive->mPrevLive = mPrevLive;
  --gLiveCount;
}

bool TMessage::IsKindOf(TMessageClassId id) const { return id == ClassId(); }

void TMessage::ForgetTarget(const TWindow* window) {
  for (TMessage* m = LiveHead(); m; m = m->mNextLive)
    if (m->mTarget == window) m->mTarget = nullptr;
}

int TMessage::LiveCount() { return gLiveCount; }
