// Window manager: capture, the modal stack and its timers, deferred deletion and factories.
#include "window_fixture.h"

using namespace wintest;

namespace {

// Drives the window manager with posted platform messages and a hand-moved clock, then compares
// what the windows wrote to mLog, the state the manager reports and the flags set by destructors.
// Deletion is deferred: a window given up by DestroyWindowLater, DestroyChildren or PopModal stays
// alive until the next event is handled. The tests therefore look once before Pump or HandleEvent
// and once after it. Capture, focus and timers must all survive the death of a window they refer
// to.
class WindowManager : public PlatformFixture {};

TEST_F(WindowManager, CapturedWindowGetsMovesOutsideItAfterALeave) {
  auto* button = Add(mRoot, "button", TRect(10, 10, 50, 50));
  Settle();
  // SetCapture returns the window that held the capture before, or null when there was none.
  // Capturing the current holder again adds no second entry, so the depth stays 1.
  EXPECT_EQ(Wm()->SetCapture(button), nullptr);
  EXPECT_EQ(Wm()->SetCapture(button), button);  // already at the front: unchanged
  EXPECT_EQ(Wm()->GetCaptureDepth(), 1);
  mCanvas->mMouseX = 400;
  mCanvas->mMouseY = 400;
  Post(kWmMouseMove, 0, MakeLParam(400, 400));
  Pump();
  // The point is outside the button, so the leave comes first; the move still reaches it in its
  // own coordinates, 400 - 10 = 390.
  std::vector<std::string> expected = {"button leave", "button move 390,390"};
  EXPECT_EQ(mLog, expected);
}

TEST_F(WindowManager, PushingAModalWindowTakesTheCaptureAway) {
  auto* button = Add(mRoot, "button", TRect(10, 10, 50, 50));
  Wm()->SetCapture(button);
  // Drops what the capture itself logged, so that the leave below can only come from PushModal.
  mLog.clear();
  Wm()->PushModal(new TestDialog("dialog", TRect(0, 0, 100, 100)));
  EXPECT_EQ(mLog, std::vector<std::string>{"button leave"});
  EXPECT_EQ(Wm()->GetCapture(), nullptr);
}

TEST_F(WindowManager, ADestroyedWindowLeavesNoCaptureEntryBehind) {
  auto* lower = Add(mRoot, "lower", TRect(0, 0, 50, 50));
  auto* upper = Add(mRoot, "upper", TRect(60, 0, 100, 50));
  Wm()->SetCapture(lower);
  Wm()->SetCapture(upper);  // lower is stacked beneath
  // Detached first, then queued for deletion; the Pump below carries the deletion out while upper
  // still holds the capture.
  mRoot->RemoveChild(lower);
  Wm()->DestroyWindowLater(lower);
  Pump();
  EXPECT_EQ(Wm()->GetCapture(), upper);
  Wm()->ReleaseCapture(upper);
  EXPECT_EQ(Wm()->GetCapture(), nullptr);  // the dead window never comes to the front
  // The point lies in the rectangle lower used to cover, where a stale capture entry or child link
  // would show up.
  Post(kWmMouseMove, 0, MakeLParam(20, 20));
  Pump();  // routed by hit test, not to freed memory

  // Second case: the dying window is the current holder and not one stacked beneath it.
  Wm()->SetCapture(upper);
  mRoot->RemoveChild(upper);
  Wm()->DestroyWindowLater(upper);
  Pump();
  EXPECT_EQ(Wm()->GetCapture(), nullptr);  // the holder itself died
}

TEST_F(WindowManager, TopModalAloneRunsItsTimers) {
  auto* clockWindow = Add(mRoot, "clock", TRect(0, 0, 10, 10));
  clockWindow->StartWindowAnimation(10, true);
  // The timer is kept in the task list of the modal window above the clock, here the root. That is
  // why a dialog on top can freeze it.
  ASSERT_EQ(mRoot->GetTasks().Count(), 1);
  gNow += 10;
  Pump();
  EXPECT_EQ(clockWindow->mAnimations, 1);

  auto* dialog = new TestDialog("dialog", TRect(100, 100, 300, 300));
  Wm()->PushModal(dialog);
  // Added after the push and beneath the dialog, so the spinner's timer belongs to the dialog's
  // own task list.
  auto* spinner = Add(dialog, "spinner", TRect(0, 0, 10, 10));
  spinner->StartWindowAnimation(10, true);
  for (int i = 0; i < 3; ++i) {
    gNow += 10;
    Pump();
  }
  EXPECT_EQ(clockWindow->mAnimations, 1);  // frozen beneath the dialog
  EXPECT_EQ(spinner->mAnimations, 3);

  bool spinnerDeleted = false;
  spinner->mDeleted = &spinnerDeleted;
  Wm()->PopModal();
  EXPECT_EQ(dialog->GetTasks().Count(), 0);  // timers go at once, the window before the next event
  EXPECT_FALSE(spinnerDeleted);
  // The clock window last ran 40 time units ago, 30 of them under the dialog. It runs once more,
  // from 1 to 2, and does not catch up on the time it was frozen.
  gNow += 10;
  Pump();
  EXPECT_TRUE(spinnerDeleted);
  EXPECT_EQ(clockWindow->mAnimations, 2);
}

TEST_F(WindowManager, AWindowPoppedInItsOwnClickHandlerGoesBeforeTheNextEvent) {
  auto* dialog = new TestDialog("dialog", TRect(0, 0, 200, 200));
  Wm()->PushModal(dialog);
  auto* closer = Add(dialog, "closer", TRect(10, 10, 50, 50));
  bool deleted = false, aliveAfterHandler = false;
  closer->mDeleted = &deleted;
  closer->mHandleUp = true;
  // The handler pops the very dialog that contains the window whose handler is running; deleting
  // at once would destroy the closer in the middle of its own call.
  closer->mOnUp = [&](TestWindow*) { Wm()->PopModal(); };
  Settle();
  Post(kWmLButtonUp, 0, MakeLParam(20, 20));
  // The event is fetched and handled by hand, because Pump would leave no chance to look between
  // the handler's return and the deletion.
  TEvent e;
  mPlatform->GetEvent(e);
  ASSERT_EQ(e.mType, kEventMouseUp);
  Wm()->HandleEvent(e);
  aliveAfterHandler = !deleted;
  EXPECT_TRUE(aliveAfterHandler);
  EXPECT_EQ(mLog.back(), "closer up 10,10");  // the handler finished on a live window
  EXPECT_EQ(Wm()->GetTopModal(), mRoot);
  Pump();
  EXPECT_TRUE(deleted);
}

TEST_F(WindowManager, PoppingTheRootClearsItAndQuits) {
  Wm()->PopModal();
  EXPECT_EQ(Wm()->GetTopModal(), nullptr);
  // Gives GetEvent something to return: the popped root is deleted inside HandleEvent, not by
  // PopModal.
  Post(kWmMouseMove, 0, MakeLParam(5, 5));
  TEvent e;
  mPlatform->GetEvent(e);
  Wm()->HandleEvent(e);  // deletes the root, then finds no modal window
  EXPECT_EQ(Wm()->GetRootWindow(), nullptr);
  EXPECT_TRUE(mSource->HasQuit());
  mPlatform->SetDisplay(800, 600, false);  // no second root
  EXPECT_EQ(Wm()->GetTopModal(), nullptr);
  mPlatform->GetEvent(e);
  Wm()->HandleEvent(e);
  EXPECT_EQ(Pump(), -1);
}

TEST_F(WindowManager, FactoriesAreReplacedAndANullResultFallsBack) {
  struct Factory : TWindowFactory {
    explicit Factory(bool* gone, TWindow* result) : mGone(gone), mResult(result) {}
    ~Factory() override { *mGone = true; }
    TWindow* Create(TWindowSpec*) override { return mResult; }
    bool* mGone;
    TWindow* mResult;
  };
  bool firstGone = false, secondGone = false;
  Wm()->RegisterFactory("_button", new Factory(&firstGone, nullptr));
  // The manager owns its factories: registering the same name again deletes the first one, which
  // sets firstGone.
  Wm()->RegisterFactory("_button", new Factory(&secondGone, nullptr));
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(Wm()->FindFactory("nothing"), nullptr);

  // The registered factory returns null, so the function passed as third argument creates the
  // window. The caller owns the result and deletes it below.
  TWindow* w = Wm()->CreateFromFactory("_button", nullptr, &TModalWindow::Create);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsKindOf(TModalWindow::ClassId()));
  EXPECT_TRUE(w->IsKindOf(TWindow::ClassId()));
  EXPECT_FALSE(w->IsKindOf(TScreen::ClassId()));
  delete w;
  // With neither a factory result nor a fallback function the answer is null.
  EXPECT_EQ(Wm()->CreateFromFactory("_button", nullptr, nullptr), nullptr);
}

TEST_F(WindowManager, DestroyChildrenDefersAndEmptyStackKeepsWorking) {
  auto* a = Add(mRoot, "a", TRect(0, 0, 10, 10));
  auto* b = Add(a, "b", TRect(0, 0, 5, 5));
  bool aGone = false, bGone = false;
  a->mDeleted = &aGone;
  b->mDeleted = &bGone;
  // The focus sits on a grandchild, so it is cleared only if the deletion of a also takes b down
  // properly.
  Wm()->SetFocus(b);
  // The child list is empty at once, while the windows themselves live until the Pump.
  mRoot->DestroyChildren();
  EXPECT_TRUE(mRoot->GetChildren().empty());
  EXPECT_FALSE(aGone);
  Pump();
  EXPECT_TRUE(aGone);
  EXPECT_TRUE(bGone);
  EXPECT_EQ(Wm()->GetFocus(), nullptr);
}

TEST_F(WindowManager, AnAnimationOutlivesItsWindowAndAWindowOutsideTheTreeGetsNone) {
  auto* w = Add(mRoot, "w", TRect(0, 0, 10, 10));
  w->StartWindowAnimation(10, true);
  ASSERT_EQ(mRoot->GetTasks().Count(), 1);
  mRoot->RemoveChild(w);
  Wm()->DestroyWindowLater(w);
  Pump();
  EXPECT_EQ(mRoot->GetTasks().Count(), 1);  // detached, still listed
  // The orphaned task is only dropped when it next comes due, 10 units after it was started.
  gNow += 10;
  Pump();
  EXPECT_EQ(mRoot->GetTasks().Count(), 0);  // its timer found no window and ended

  TestWindow loose("loose", TRect(0, 0, 5, 5), nullptr);
  EXPECT_EQ(loose.GetWindowAnimation(), nullptr);
  loose.StartWindowAnimation(10, true);  // logged, no task list to own it
}

TEST_F(WindowManager, PushedModalWindowWithoutWidthTakesItsParentsSizeAndTheFocus) {
  auto* dialog = new TestDialog("dialog", TRect(0, 0, 0, 0));
  EXPECT_TRUE(Wm()->PushModal(dialog));
  EXPECT_EQ(dialog->GetParent(), mRoot);
  EXPECT_EQ(dialog->GetRect(), TRect(0, 0, 800, 600));
  EXPECT_EQ(Wm()->GetFocus(), dialog);
  EXPECT_EQ(Wm()->GetModalLayers(), (std::vector<TModalWindow*>{mRoot, dialog}));
  // Lives on the stack, so the refusal must also leave its ownership with the test.
  TestWindow plain("plain", TRect(0, 0, 5, 5), nullptr);
  EXPECT_FALSE(Wm()->PushModal(&plain));  // not modal: refused
  EXPECT_EQ(Wm()->GetTopModal(), dialog);
}

}  // namespace
