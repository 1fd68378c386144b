// The game's event loop: close requests, lost activation and emptying the window stack.
#include "gameloop.h"
#include "gamestate.h"

#include "window_fixture.h"

using namespace wintest;

namespace {

// Feeds scripted platform messages through GameHandleEvent and checks the outcome: a quit event, a
// listener's count, the modal stack or the game clock. Run pumps until idle or quit; several tests
// call it twice, because what one event queues or puts off may only show in a later one. The
// quit-confirmation flags are set through free functions rather than the fixture's platform, so
// TearDown clears them for the next test.
class CountingListener : public TMessageListener {
 public:
  explicit CountingListener(int* count) : mCount(count) {}
  bool OnMessage(TMessage* m) override {
    // Other types are declined, so they still go on to the root window.
    if (m->GetType() != kAppInactive) return false;
    EXPECT_TRUE(m->GetName().IsEmpty());
    ++*mCount;
    return true;
  }
  int* mCount;
};

class GameLoop : public PlatformFixture {
 protected:
  void TearDown() override {
    AllowQuitCofirm(false);
    InQuitCofirm(false);
    PlatformFixture::TearDown();
  }
  // As GameMain's loop: -1 once the platform reports quit.
  int Run(int maxEvents = 50) {
    TEvent e;
    for (int n = 0; n < maxEvents; ++n) {
      mPlatform->GetEvent(e);
      if (e.mType == kEventQuit) return -1;
      GameHandleEvent(*mPlatform, e);
      // The idle event is handled before stopping but not counted: idle as the third event gives
      // 2, where the fixture's Pump gives 3.
      if (e.mType == kEventIdle) return n;
    }
    return maxEvents;
  }
};

TEST_F(GameLoop, CloseRequestFollowsTheQuitConfirmationFlags) {
  // Only the row with both flags clear quits, and only allowed without running starts the confirm
  // script. With running set, neither happens.
  struct Case {
    bool running, allowed;
    bool quits, runsConfirm;
  } cases[] = {
      {false, false, true, false},
      {false, true, false, true},
      {true, false, false, false},
      {true, true, false, false},
  };
  FakeScript* script = InstallScript();
  for (const Case& c : cases) {
    InQuitCofirm(c.running);
    AllowQuitCofirm(c.allowed);
    // One script serves all four rows, so a "close" left from an earlier row would otherwise
    // satisfy the check below.
    script->mFiles.clear();
    script->mMessages.clear();
    Post(kWmClose);
    int result = Run();  // the quit message comes back on a later call of GetEvent
    EXPECT_EQ(result == -1, c.quits) << c.running << c.allowed;
    EXPECT_EQ(script->mFiles, c.runsConfirm ? std::vector<std::string>{"scripts/closeconfirm.lua"}
                                            : std::vector<std::string>{})
        << c.running << c.allowed;
    // Not quitting, the request still reaches the window manager: the root reports it.
    bool reported = !script->mMessages.empty() && script->mMessages[0].second == "close";
    EXPECT_EQ(reported, !c.quits) << c.running << c.allowed;
  }
}

TEST_F(GameLoop, EachLossOfActivationPostsExactlyOneInactiveMessage) {
  int inactive = 0;
  Wm()->AddListener(new CountingListener(&inactive));
  Post(kWmActivateApp, 0);
  Run();
  Run();
  EXPECT_EQ(inactive, 1);
  Post(kWmActivateApp, 1);
  Run();
  Run();
  EXPECT_EQ(inactive, 1);
  Post(kWmActivateApp, 0);
  Post(kWmActivateApp, 0);  // no change: no second loss
  Run();
  Run();
  EXPECT_EQ(inactive, 2);
  // The last kWmActivateApp was already 0, yet the count must still rise: minimizing is reported
  // as a loss of its own.
  Post(kWmSize, kSizeMinimized);  // the window itself loses activation
  Run();
  Run();
  EXPECT_EQ(inactive, 3);
}

TEST_F(GameLoop, EmptyingTheWindowStackKeepsTheMenuAliveUntilTheNextEvent) {
  auto* dialog = new TestDialog("dialog", TRect(0, 0, 400, 400));
  Wm()->PushModal(dialog);
  auto* holder = Add(dialog, "holder", TRect(0, 0, 300, 300));
  auto* menu = Add(holder, "mainmenuwindow", TRect(0, 0, 200, 200));
  auto* button = Add(menu, "play", TRect(10, 10, 60, 40));
  auto* rootChild = Add(mRoot, "rootchild", TRect(500, 500, 600, 600));
  bool menuGone = false, buttonGone = false, rootChildGone = false;
  // The destructors set these flags, so deletion can be checked without touching a freed window.
  menu->mDeleted = &menuGone;
  button->mDeleted = &buttonGone;
  rootChild->mDeleted = &rootChildGone;
  button->mHandleUp = true;
  bool stillAlive = false;
  button->mOnUp = [&](TestWindow* self) {
    MakeSureWindowStackIsEmpty();
    // Read while the button's OnMouseUp is still on the call stack; deleting it here would pull
    // the object from under its own handler.
    stillAlive = !buttonGone;
    self->Say("after");  // still inside its own handler
  };
  Settle();
  // Dialog, holder and menu all start at 0,0, so 20,20 falls inside the button's 10..60 by 10..40.
  Post(kWmLButtonUp, 0, MakeLParam(20, 20));
  Run();
  EXPECT_TRUE(stillAlive);
  EXPECT_EQ(Wm()->GetTopModal(), mRoot);
  EXPECT_TRUE(mRoot->GetChildren().empty());
  Run();
  EXPECT_TRUE(menuGone);
  EXPECT_TRUE(buttonGone);
  EXPECT_TRUE(rootChildGone);
  EXPECT_EQ(Wm()->GetRootWindow(), mRoot);
}

TEST_F(GameLoop, QuitConfirmPauseReportsWhetherTheGameClockRan) {
  EXPECT_FALSE(QuitConfirmPause(true));  // no game state yet
  CreateGameState();
  ASSERT_NE(GetGameState(), nullptr);
  GetGameState()->mGameClock.Resume();
  // True means this call found the clock running; the repeat finds it already paused and gives
  // false.
  EXPECT_TRUE(QuitConfirmPause(true));
  EXPECT_FALSE(QuitConfirmPause(true));
  EXPECT_TRUE(QuitConfirmPause(false));
  EXPECT_FALSE(GetGameState()->mGameClock.IsPaused());
  // The fixture's TearDown does not do this, and the first check above relies on there being no
  // game state.
  DestroyGameState();
}

}  // namespace
