// The event source: one event per call, notification order, click guard, keys, hover,
// screen-saver input, activation changes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/os/sdlwindow.h"
#include "platform_fixture.h"

using EventSourceTest = PlatformFixture;

// An empty queue gives one task pass, one wait and an idle event. A message that maps to no event
// still uses up the call, so no task runs then.
TEST_F(EventSourceTest, EmptyQueueRunsIdlePassAndReportsIdle) {
  struct TCount : TTask {
    int* mRuns;
    explicit TCount(int* runs) : mRuns(runs) {}
    // Returns true on the first run (1 < 2) and false on the second, which takes the task off the
    // list; hence the count is back at its old value after two idle passes.
    bool Run() override { return ++*mRuns < 2; }
  };
  int runs = 0;
  int before = mPlatform->GetPlatformTasks().Count();  // the window script is one
  mPlatform->AddTask(new TCount(&runs));
  EXPECT_EQ(Next().mType, kEventIdle);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(mSource->mWaits, 1);
  mSource->Post(kWmKeyDown + 0x50);  // a message without an event
  EXPECT_EQ(Next().mType, kEventNone);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Next().mType, kEventIdle);
  EXPECT_EQ(mPlatform->GetPlatformTasks().Count(), before);
}

TEST_F(EventSourceTest, NotificationsComeInPriorityOrderBeforeMessages) {
  // Posted first but expected last: queued messages wait until the pending notifications have been
  // reported.
  mSource->Post(kWmMouseMove, 0, 0);
  Send(kWmClose);
  Send(kWmActivateApp, 0);       // focus change
  Send(kWmPaint);                // forced redraw
  Send(kWmSize, kSizeMinimized); // activation change
  Send(kWmMouseLeave);
  mData->mDisplayResetPending = true;
  std::vector<std::pair<int, int>> got;
  for (int i = 0; i < 7; ++i) {
    TEvent e = Next();
    got.push_back({e.mType, e.mCode});
  }
  // The order is a fixed priority, not the order of sending: close was sent first yet comes fifth,
  // and the display reset was flagged last yet leads. The two activation events stay separate, one
  // on each side of the redraw.
  std::vector<std::pair<int, int>> expected = {
      {kEventDisplayReset, 0}, {kEventActivate, 0}, {kEventRedraw, 0}, {kEventActivate, 0},
      {kEventClose, 0},        {kEventMouseLeave, 0}, {kEventMouseMove, 0}};
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(mPlatform->ConsumeRedrawRequest());
  // Consuming the request clears it, so one forced redraw is seen once.
  EXPECT_FALSE(mPlatform->ConsumeRedrawRequest());
}

// Both changes arrive before an event is fetched, so activation ends where it began and nothing is
// reported.
TEST_F(EventSourceTest, MinimiseAndRestoreCancelOut) {
  Send(kWmSize, kSizeMinimized);
  Send(kWmSize, kSizeRestored);
  EXPECT_EQ(Next().mType, kEventIdle);
}

TEST_F(EventSourceTest, ClickGuardSwallowsTheActivatingClick) {
  mSource->mMouseX = 10;
  mSource->mMouseY = 20;
  Send(kWmMouseActivate);
  // The first press and release come back as kEventNone; the second pair, with no clock advance
  // between, gets through.
  mSource->Post(kWmLButtonDown);
  mSource->Post(kWmLButtonUp);
  mSource->Post(kWmLButtonDown);
  mSource->Post(kWmLButtonUp);
  EXPECT_EQ(Next().mType, kEventNone);
  EXPECT_EQ(Next().mType, kEventNone);
  TEvent down = Next();
  EXPECT_EQ(down.mType, kEventMouseDown);
  // The posted message carries no coordinates (its lParam is 0), so 10 and 20 must come from the
  // source's pointer position.
  EXPECT_EQ(down.mX, 10);
  EXPECT_EQ(down.mY, 20);
  // The press takes the mouse capture and the release gives it up.
  EXPECT_TRUE(mSource->mCaptured);
  EXPECT_EQ(Next().mType, kEventMouseUp);
  EXPECT_FALSE(mSource->mCaptured);

  Send(kWmMouseActivate);
  mClock.Advance(450);  // the guard has run out
  mSource->Post(kWmRButtonDown);
  // With the guard expired after 450 ms, even the first click after activation is delivered.
  TEvent right = Next();
  EXPECT_EQ(right.mType, kEventMouseButton);
  EXPECT_EQ(right.mCode, 1);
}

TEST_F(EventSourceTest, KeysAndCharacters) {
  // Each row holds the message, its key, lParam and modifier state, then the expected event type,
  // code and modifiers. Insert yields an event only in the extended row with Shift. Alt+X is
  // reported on key down, but its key up and its character are dropped. For the extra buttons the
  // high word of the key value picks the button: zero gives no event, kXButton2 gives code 5.
  struct Case {
    uint32_t message;
    uint64_t key;
    int64_t lparam;
    uint32_t keyState;
    int type, code, modifiers;
  } cases[] = {
      {kWmKeyDown, kVkInsert, kKeyExtendedBit, 0, kEventNone, 0, 0},
      {kWmKeyDown, kVkInsert, kKeyExtendedBit, kKeyStateShift, kEventKeyDown, 45, kModShift | kModExtended},
      {kWmKeyDown, kVkInsert, 0, kKeyStateShift | kKeyStateControl, kEventNone, 0, 0},
      {kWmKeyDown, 'A', 0, kKeyStateControl, kEventKeyDown, 'A', kModControl},
      {kWmKeyDown, kVkLeft, kKeyExtendedBit, 0, kEventKeyDown, kVkLeft, kModExtended},
      {kWmSysKeyDown, 'X', kKeyAltContextBit, kKeyStateAlt | kKeyStateShift, kEventKeyDown, 'X', kModAlt | kModShift},
      {kWmSysKeyDown, kVkF10, 0, 0, kEventKeyDown, kVkF10, 0},
      {kWmKeyUp, 'A', 0, 0, kEventKeyUp, 'A', 0},
      {kWmSysKeyUp, 'X', kKeyAltContextBit, 0, kEventNone, 0, 0},
      {kWmChar, 13, 0, 0, kEventChar, 13, 0},
      {kWmSysChar, 'x', kKeyAltContextBit, 0, kEventNone, 0, 0},
      {kWmXButtonDown, 0, 0, 0, kEventNone, 0, 0},
      {kWmXButtonDown, uint64_t{kXButton2} << 16, 0, 0, kEventMouseButton, 5, 0},
  };
  for (const Case& c : cases) {
    // The queue holds one message per row, so a row's result cannot leak into the next.
    mSource->Post(c.message, c.key, c.lparam, c.keyState);
    TEvent e = Next();
    EXPECT_EQ(e.mType, c.type) << std::hex << c.message << " " << c.key;
    EXPECT_EQ(e.mCode, c.code) << std::hex << c.message << " " << c.key;
    EXPECT_EQ(e.mModifiers, c.modifiers) << std::hex << c.message << " " << c.key;
  }
}

TEST_F(EventSourceTest, AltEnterTogglesFullscreenUnlessHosted) {
  mSource->Post(kWmSysKeyDown, kVkReturn, kKeyAltContextBit, kKeyStateAlt);
  EXPECT_EQ(Next().mType, kEventFullscreenToggle);
  // Once hosted, the same key press is swallowed instead of toggling.
  mData->mHosted = true;
  mSource->Post(kWmSysKeyDown, kVkReturn, kKeyAltContextBit, kKeyStateAlt);
  EXPECT_EQ(Next().mType, kEventNone);
}

TEST_F(EventSourceTest, HoverArmsOnceAndReArmsOnEachHover) {
  mSource->Post(kWmMouseMove);
  mSource->Post(kWmMouseMove);
  EXPECT_EQ(Next().mType, kEventMouseMove);
  EXPECT_EQ(Next().mType, kEventMouseMove);
  // Two moves make one hover request and one leave request, because the first move arms both.
  EXPECT_EQ(mSource->mHoverRequests, 1);
  EXPECT_EQ(mSource->mLeaveRequests, 1);
  mSource->Post(kWmMouseHover);
  EXPECT_EQ(Next().mType, kEventMouseHover);
  EXPECT_EQ(mSource->mHoverRequests, 2);
  mSource->Post(kWmMouseLeave);
  // The leave message itself returns kEventNone; the leave is then reported as a notification by
  // the following call.
  EXPECT_EQ(Next().mType, kEventNone);
  EXPECT_EQ(Next().mType, kEventMouseLeave);
  mSource->Post(kWmMouseMove);
  Next();
  EXPECT_EQ(mSource->mHoverRequests, 3);  // leaving disarmed it
}

TEST_F(EventSourceTest, ScreenSaverInput) {
  mData->mScreenSaver = true;
  // Posts one move and returns the type of the event it caused.
  auto move = [&](int x, int y) {
    mSource->Post(kWmMouseMove, 0, MakeLParam(x, y));
    return Next().mType;
  };
  EXPECT_EQ(move(10, 10), kEventNone);  // only remembered
  EXPECT_EQ(move(10, 50), kEventNone);  // one axis
  // From (10,10) or from (10,50), the point (20,60) differs in both x and y, which counts as real
  // movement and ends the saver.
  EXPECT_EQ(move(20, 60), kEventQuit);  // both axes
  mSource->Post(kWmRButtonDown);
  // The right button is still an ordinary button event, unlike the keys and left clicks below.
  EXPECT_EQ(Next().mType, kEventMouseButton);
  for (uint32_t m : {kWmKeyDown, kWmKeyUp, kWmChar, kWmSysKeyDown, kWmLButtonDown, kWmLButtonUp}) {
    mSource->Post(m, 'A');
    EXPECT_EQ(Next().mType, kEventQuit) << std::hex << m;
  }
  mData->mHosted = true;  // the preview inside a host window: input changes nothing
  for (uint32_t m : {kWmKeyDown, kWmChar, kWmLButtonDown, kWmMouseMove}) {
    mSource->Post(m, 'A', MakeLParam(500, 500));
    EXPECT_EQ(Next().mType, kEventNone) << std::hex << m;
  }
}

TEST_F(EventSourceTest, QuitMessageAndCaptureChange) {
  // An lParam of 0 is treated as the mouse leaving; a nonzero one produces no event.
  mSource->Post(kWmCaptureChanged, 0, 0);
  EXPECT_EQ(Next().mType, kEventMouseLeave);
  mSource->Post(kWmCaptureChanged, 0, 1);
  EXPECT_EQ(Next().mType, kEventNone);
  mPlatform->Quit(0);
  EXPECT_EQ(Next().mType, kEventQuit);
}

// The SDL window turns key presses and text into the messages the rules above expect.
TEST(SdlWindow, SynthesisesKeysAndCharacters) {
  // Must be set before the window is created, so that SDL needs no display.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto window = OsCreateMainWindow("Tambrook", 100, 100);
  ASSERT_NE(window, nullptr);
  auto key = [](SDL_Keycode sym, uint16_t mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  // Ctrl+A yields character 1, as 'A' is 65 and control codes lie 64 below the letters. Return
  // yields 13, while Alt+X and the arrow key yield no character.
  key(SDLK_a, KMOD_LCTRL);
  key(SDLK_RETURN, 0);
  key(SDLK_x, KMOD_LALT);
  key(SDLK_RIGHT, 0);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The two bytes C3 A9 are one UTF-8 character: (3 << 6) | 0x29 = 0xE9. They must arrive as a
  // single kWmChar, followed by one for z.
  SDL_strlcpy(text.text.text, "\xC3\xA9z", sizeof text.text.text);  // e-acute, z
  SDL_PushEvent(&text);

  std::vector<std::pair<uint32_t, uint64_t>> got;
  TOsMessage msg;
  // Paint and mouse-move messages are skipped, since they do not come from the pushed events.
  while (window->PeekMessage(msg))
    if (msg.mMessage != kWmPaint && msg.mMessage != kWmMouseMove) got.push_back({msg.mMessage, msg.mWParam});
  std::vector<std::pair<uint32_t, uint64_t>> expected = {
      {kWmKeyDown, 'A'},    {kWmChar, 1},         {kWmKeyDown, kVkReturn}, {kWmChar, 13},
      {kWmSysKeyDown, 'X'}, {kWmKeyDown, kVkRight}, {kWmChar, 0xE9},     {kWmChar, 'z'}};
  EXPECT_EQ(got, expected);
  bool extended = false;
  // Keypad Enter shares its key code with Return; only the extended flag, false until this call,
  // tells them apart.
  EXPECT_EQ(OsVirtualKey(SDLK_KP_ENTER, extended), kVkReturn);
  EXPECT_TRUE(extended);
}
