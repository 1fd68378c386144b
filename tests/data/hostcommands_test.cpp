// Host commands: modes, pause spans kept out of engine time without jumps, muting, the event loop.
#include <gtest/gtest.h>

#include <deque>

#include "hostcommands.h"
#include "platform.h"
#include "platform/os/osmessage.h"
#include "platform/os/ostime.h"
#include "platform/sound_glue.h"
#include "../base/scripted_source.h"
#include "platform_fixture.h"

namespace {
// Commands go straight to HandleHostCommand under a time source that returns gNow, which the tests
// move by hand so that each pause has an exact length. A second fixture sends them through the
// platform's window procedure and message queue instead. Mode, pause and mute state is global, so
// both fixtures reset it before and after each test, and tests that expect a command to act set a
// host mode first.
uint32_t gNow = 1000;

class HostCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHostCommandState();
    gNow = 1000;
    OsSetTimeSource([] { return gNow; });
    // A volume that is not 0 lets the tests tell muting from restoring.
    SoundSetMasterVolume(nullptr, 0.7f);
  }
  void TearDown() override {
    ResetHostCommandState();
    OsSetTimeSource({});
  }
  static float Volume() { return SoundGetMasterVolume(nullptr); }
};

}  // namespace

TEST_F(HostCommandTest, OutsideTheModesNothingChanges) {
  for (uint32_t command : {2u, 4u, 7u, 11u}) HandleHostCommand(command, 0);
  gNow += 5000;
  EXPECT_FALSE(IsHostPaused());
  EXPECT_EQ(GetHostPausedTime(), 0u);
  EXPECT_FALSE(IsHostMuted());
  EXPECT_FLOAT_EQ(Volume(), 0.7f);
}

TEST_F(HostCommandTest, PauseSpansLeaveEngineTimeMonotonic) {
  SetDrevoHostMode();
  uint32_t before = TPlatform::GetTime();
  HandleHostCommand(4, 0);
  gNow += 1000;
  EXPECT_TRUE(IsHostPaused());
  EXPECT_EQ(TPlatform::GetTime(), before);  // engine time stands still, it never jumps back
  HandleHostCommand(4, 0);                  // a second pause adds no second span
  gNow += 1000;
  // A span that is still open counts too: it began at 1000 and gNow is now 3000, so the repeated
  // pause neither restarted nor doubled it.
  EXPECT_EQ(GetHostPausedTime(), 2000u);
  HandleHostCommand(5, 0);
  EXPECT_EQ(TPlatform::GetTime(), before);
  gNow += 300;
  EXPECT_EQ(TPlatform::GetTime(), before + 300);
  HandleHostCommand(5, 0);  // not paused: nothing
  EXPECT_EQ(GetHostPausedTime(), 2000u);
  // Each of these commands ends a pause just as 5 does. Four spans of 10 ms raise the total from
  // 2000 to 2040.
  for (uint32_t resume : {6u, 9u, 10u, 7u}) {
    HandleHostCommand(4, 0);
    gNow += 10;
    HandleHostCommand(resume, 0);
    EXPECT_FALSE(IsHostPaused()) << resume;
  }
  EXPECT_EQ(GetHostPausedTime(), 2040u);
}

TEST_F(HostCommandTest, MuteFollowsFocusPauseAndStart) {
  SetOzmHostMode();
  HandleHostCommand(1, 0);  // mode one is silent until the host starts the game
  EXPECT_TRUE(IsHostMuted());
  EXPECT_FLOAT_EQ(Volume(), 0.0f);
  // Reasons for silence are tracked apart: 7 lifts the wait for the start, but the focus lost by 2
  // keeps the sound off until 3 arrives.
  HandleHostCommand(2, 0);
  HandleHostCommand(7, 0);  // started, but the host focus is still lost
  EXPECT_TRUE(IsHostMuted());
  HandleHostCommand(3, 0);
  EXPECT_FALSE(IsHostMuted());
  EXPECT_FLOAT_EQ(Volume(), 0.7f);
  HandleHostCommand(4, 0);
  EXPECT_FLOAT_EQ(Volume(), 0.0f);
  HandleHostCommand(5, 0);
  EXPECT_FLOAT_EQ(Volume(), 0.7f);
}

TEST_F(HostCommandTest, FocusLostMutesAndRestoresTheVolumeSetBefore) {
  SetDrevoHostMode();
  // This differs from the 0.7 of SetUp, so restoring a fixed volume instead of the last one set
  // would fail.
  SoundSetMasterVolume(nullptr, 0.35f);
  HandleHostCommand(2, 0);
  EXPECT_FLOAT_EQ(Volume(), 0.0f);
  HandleHostCommand(3, 0);
  EXPECT_FLOAT_EQ(Volume(), 0.35f);
  EXPECT_FALSE(IsHostMuted());
}

class HostEventLoopTest : public PlatformTest {
 protected:
  void SetUp() override {
    ResetHostCommandState();
    PlatformTest::SetUp();
    auto source = std::make_unique<TScriptedSource>();
    // The platform data takes ownership in the next line; this raw pointer is only a view for
    // posting messages and must not be used after teardown.
    mSource = source.get();
    mData->SetMessageSource(std::move(source));
    ASSERT_TRUE(mPlatform->CreateMainWindow());
  }
  void TearDown() override {
    PlatformTest::TearDown();
    ResetHostCommandState();
  }
  TScriptedSource* mSource = nullptr;
};

TEST_F(HostEventLoopTest, PausedLoopOnlyPumpsUntilResumed) {
  SetDrevoHostMode();
  // Called directly, the pause takes effect before anything is queued. The resume is posted behind
  // the key, so one GetEvent call has to pass the key to get out of the pause.
  EXPECT_EQ(mPlatform->WindowProc(kWmHostCommand, 4, 0), 1);
  ASSERT_TRUE(IsHostPaused());
  mSource->PostMessage(TOsMessage{kWmKeyDown, 65, 1, 0});
  mSource->PostMessage(TOsMessage{kWmHostCommand, 5, 0, 0});
  TEvent event;
  mPlatform->GetEvent(event);
  EXPECT_FALSE(IsHostPaused());
  EXPECT_EQ(event.mType, kEventIdle);  // the key pressed while paused never became an event
  EXPECT_TRUE(mSource->mQueue.empty());
}

TEST_F(HostEventLoopTest, HostCommandMessageOutsideModesIsHarmless) {
  mSource->PostMessage(TOsMessage{kWmHostCommand, 4, 0, 0});
  TEvent event;
  mPlatform->GetEvent(event);
  EXPECT_EQ(event.mType, kEventNone);
  EXPECT_FALSE(IsHostPaused());
}

TEST(HostedStart, HandleThatIsNotAWindowEndsWithMinusOne) {
  // It is static so that the callback can set it without a capture.
  static bool ran = false;
  setenv("XDG_DATA_HOME", "/tmp/tbhosted-start", 1);
  for (const char* line : {"-wnd=0", "-wnd=7ffffff0 -drevo"}) {
    ran = false;
    EXPECT_EQ(EngineMain(line, 1, [](TPlatform*, const TString&) { ran = true; }, true), -1) << line;
    EXPECT_FALSE(ran);
    EXPECT_EQ(GetPlatform(), nullptr);
  }
  ResetHostCommandState();
}
