// Messages: queue order, delivery walk, listeners, and targets that die before delivery.
#include "window_fixture.h"

using namespace wintest;

namespace {

// Records the names it sees; takes everything unless told otherwise.
class RecordingListener : public TMessageListener {
 public:
  explicit RecordingListener(std::vector<std::string>* seen) : mSeen(seen) {}
  bool OnMessage(TMessage* m) override {
    mSeen->push_back(m->GetName().CStr());
    if (mOnMessage) mOnMessage(m);
    return mTake;
  }
  std::vector<std::string>* mSeen;
  bool mTake = true;
  std::function<void(TMessage*)> mOnMessage;
};

class Messages : public PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    mListener = new RecordingListener(&mSeen);
    Wm()->AddListener(mListener);
  }
  std::vector<std::string> mSeen;
  RecordingListener* mListener = nullptr;
};

TEST_F(Messages, DeliveredInPostingOrderIncludingThosePostedDuringDispatch) {
  Settle();
  mListener->mOnMessage = [this](TMessage* m) {
    if (m->GetName() == "first") Wm()->PostMessage(new TMessage(kButtonPress, "third"));
  };
  Wm()->PostMessage(new TMessage(kButtonPress, "first"));
  Wm()->PostMessage(new TMessage(kButtonPress, "second"));
  EXPECT_TRUE(mSeen.empty());  // nothing before the next frame
  Pump();
  std::vector<std::string> expected = {"first", "second", "third"};
  EXPECT_EQ(mSeen, expected);
  EXPECT_EQ(Wm()->GetQueuedCount(), 0);
}

TEST_F(Messages, TargetedDeliveryClimbsToTheFirstModalWindowThenItsFocusChildThenTheScript) {
  auto* script = InstallScript();
  auto* dialog = new TestDialog("dialog", TRect(0, 0, 300, 300));
  Wm()->PushModal(dialog);
  auto* panel = Add(dialog, "panel", TRect(0, 0, 200, 200));
  auto* button = Add(panel, "button", TRect(0, 0, 50, 50));
  auto* edit = Add(dialog, "edit", TRect(0, 250, 100, 280));
  dialog->SetFocusChild(edit);
  Settle();
  script->mMessages.clear();
  Wm()->PostMessage(new TMessage(kButtonPress, "ok", button));
  Pump();
  std::vector<std::string> expected = {"button msg ok", "panel msg ok", "edit msg ok"};
  EXPECT_EQ(mLog, expected);  // the root beneath the dialog is never offered it
  ASSERT_EQ(script->mMessages.size(), 1u);
  EXPECT_EQ(script->mMessages[0].second, "ok");
  EXPECT_TRUE(mSeen.empty());  // listeners see untargeted messages only

  // A window on the way takes it: nothing goes further.
  panel->mTakeMessages = true;
  mLog.clear();
  Wm()->PostMessage(new TMessage(kButtonPress, "ok", button));
  Pump();
  expected = {"button msg ok", "panel msg ok"};
  EXPECT_EQ(mLog, expected);
  EXPECT_EQ(script->mMessages.size(), 1u);
}

TEST_F(Messages, AMessageWhoseTargetIsDestroyedIsDeliveredUntargeted) {
  auto* panel = Add(mRoot, "panel", TRect(0, 0, 100, 100));
  auto* button = Add(panel, "button", TRect(0, 0, 10, 10));
  Settle();
  Wm()->PostMessage(new TMessage(kButtonPress, "queued", button));
  // Held outside the queue, as a script keeps its last message.
  auto held = std::make_unique<TMessage>(kButtonPress, "held", button);
  mRoot->RemoveChild(panel);
  Wm()->DestroyWindowLater(panel);  // the button lies inside it
  Pump();
  EXPECT_EQ(held->GetTarget(), nullptr);
  Wm()->PostMessage(held.release());  // posting it again touches no freed window
  Pump();
  std::vector<std::string> expected = {"queued", "held"};
  EXPECT_EQ(mSeen, expected);
}

TEST_F(Messages, UndeliverableMessagesAreDeletedWithoutAReport) {
  int before = TMessage::LiveCount();
  TestWindow detached("detached", TRect(0, 0, 10, 10), &mLog);
  Wm()->DispatchMessage(new TMessage(kButtonPress, "nowhere", &detached));  // no modal on the way
  Wm()->PostToScript(new TMessage(kButtonPress, "no script"), nullptr);
  mListener->mTake = false;
  Wm()->DispatchMessage(new TMessage(kButtonPress, "to the root"));  // no script behind the root
  EXPECT_EQ(TMessage::LiveCount(), before);
  EXPECT_EQ(mLog, std::vector<std::string>{"detached msg nowhere"});
}

TEST_F(Messages, QuitNowQuitsAndModalClosedNamesTheWindow) {
  Settle();
  auto* dialog = new TestDialog("dialog", TRect(0, 0, 10, 10));
  Wm()->PushModal(dialog);
  TString id = dialog->GetIdText();
  EXPECT_EQ(id.Length(), 8);
  EXPECT_EQ(id, TString::Format("%8x", dialog->GetWindowId()));
  Wm()->PopModal();
  Pump();  // deleted at the start of the next event, announced in its frame
  ASSERT_FALSE(mSeen.empty());
  EXPECT_EQ(mSeen.back(), std::string(id.CStr()));

  Wm()->PostMessage(new TMessage(kQuitNow, "bye"));
  Pump();  // dispatched in this frame; the quit comes back with the next event
  EXPECT_EQ(Pump(), -1);
}

TEST_F(Messages, CloseWindowAnywhereBelowPopsTheTopModalWindow) {
  auto* lower = new TestDialog("lower", TRect(0, 0, 400, 400));
  Wm()->PushModal(lower);
  auto* upper = new TestDialog("upper", TRect(0, 0, 100, 100));
  Wm()->PushModal(upper);
  auto* inLower = Add(lower, "inlower", TRect(200, 200, 250, 250));
  Wm()->PostMessage(new TMessage(kCloseWindow, "close", inLower));
  Pump();
  EXPECT_EQ(Wm()->GetTopModal(), lower);
}

TEST_F(Messages, AScriptMessageKeepsItsObjectUntilAWindowTakesItOrTheScriptGetsItBack) {
  struct Object : TScriptValueRef {
    explicit Object(bool* gone) : mGone(gone) {}
    ~Object() override { *mGone = true; }
    bool* mGone;
  };
  auto* script = InstallScript();
  auto* dialog = new TestDialog("dialog", TRect(0, 0, 300, 300));
  Wm()->PushModal(dialog);
  auto* taker = Add(dialog, "taker", TRect(0, 0, 50, 50));
  auto* other = Add(dialog, "other", TRect(100, 0, 150, 50));
  taker->mTakeMessages = true;
  Settle();

  bool takenGone = false, returnedGone = false;
  Wm()->PostMessage(new TScriptMessage(kScriptAction, "a", taker, std::make_unique<Object>(&takenGone)));
  Wm()->PostMessage(new TScriptMessage(kScriptAction, "b", other, std::make_unique<Object>(&returnedGone)));
  TMessage plain(kButtonPress, "plain");
  EXPECT_FALSE(AsScriptMessage(&plain));
  EXPECT_FALSE(takenGone);  // kept alive while queued
  Pump();
  EXPECT_TRUE(takenGone);  // a window took the message: it and its object are gone
  EXPECT_FALSE(returnedGone);
  ASSERT_EQ(script->mObjects.size(), 1u);  // the script holds its object again
  script->mObjects.clear();
  EXPECT_TRUE(returnedGone);
}

}  // namespace
