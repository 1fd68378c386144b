// Engine entry: command-line switches, the single-instance channel, host commands and time.
#include <gtest/gtest.h>
#include <unistd.h>

#include "hostcommands.h"
#include "platform.h"
#include "platform/os/osinstance.h"
#include "platform_fixture.h"

namespace {
// Passed as the game's start callback; reaching it fails the test, so EngineMain has to return
// before that point.
void NeverCalled(TPlatform*, const TString&) { FAIL() << "the game must not start"; }
}  // namespace

TEST(EngineEntry, ZeroHostWindowEndsWithMinusOne) {
  std::string home = std::string(TB_TEST_BINARY_DIR) + "/xdg_entry_" + std::to_string(getpid());
  // The process id in the folder name keeps test processes running side by side from sharing data.
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  EXPECT_EQ(EngineMain("-wnd=0", 1, NeverCalled, false), -1);
  EXPECT_EQ(GetPlatform(), nullptr);
}

TEST(EngineEntry, CommandLineFromArguments) {
  char a0[] = "prog", a1[] = "screensaver", a2[] = "-ozm";
  char* argv[] = {a0, a1, a2};
  // The program name in argv[0] is dropped and the remaining arguments are joined with a space.
  EXPECT_STREQ(BuildCommandLine(3, argv).CStr(), "screensaver -ozm");
}

TEST(EngineEntry, SecondCopyRaisesTheFirst) {
  std::string home = std::string(TB_TEST_BINARY_DIR) + "/xdg_instance_" + std::to_string(getpid());
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  std::string name = "testinstance" + std::to_string(getpid());
  // Starts as true so that the false expected below proves Acquire wrote the flag.
  bool running = true;
  auto first = TOsInstanceLock::Acquire(name, running);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(running);
  EXPECT_FALSE(first->PollRaiseRequest());
  auto second = TOsInstanceLock::Acquire(name, running);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(running);
  EXPECT_TRUE(TOsInstanceLock::SignalRunningCopy(name));
  // The poll before the signal returned false, so this true can only come from the second copy's
  // request.
  EXPECT_TRUE(first->PollRaiseRequest());
  first.reset();
  auto again = TOsInstanceLock::Acquire(name, running);  // released with the first copy
  EXPECT_NE(again, nullptr);
}

using HostTimeTest = PlatformFixture;

TEST_F(HostTimeTest, PauseSpanLeftOutOfEngineTimeWithoutJumpingBack) {
  // The host command state outlives a single test, so it is reset both on entry and at the end.
  ResetHostCommandState();
  uint32_t t0 = TPlatform::GetTime();
  Send(kWmHostCommand, 4);  // outside the host modes: ignored
  mClock.Advance(1000);
  EXPECT_EQ(TPlatform::GetTime() - t0, 1000u);
  EXPECT_FALSE(IsHostPaused());

  SetOzmHostMode();
  Send(kWmHostCommand, 7);  // started
  EXPECT_FALSE(IsHostMuted());
  uint32_t t1 = TPlatform::GetTime();
  EXPECT_EQ(Send(kWmHostCommand, 4), 1);
  // A repeated pause must not nest or move the start of the pause: the single command 5 below
  // still resumes.
  Send(kWmHostCommand, 4);
  EXPECT_TRUE(IsHostPaused());
  EXPECT_TRUE(IsHostMuted());
  mClock.Advance(2000);
  EXPECT_EQ(TPlatform::GetTime(), t1);  // frozen, never running on
  Send(kWmHostCommand, 5);
  EXPECT_EQ(TPlatform::GetTime(), t1);  // and no jump at resume
  // The clock went from 101000 to 103000 while paused. At 103010 engine time must be t1 + 10, with
  // the 2000 ms taken out.
  mClock.Advance(10);
  EXPECT_EQ(TPlatform::GetTime() - t1, 10u);
  EXPECT_FALSE(IsHostMuted());
  ResetHostCommandState();
}

TEST_F(HostTimeTest, ModeOneIsSilentUntilStarted) {
  ResetHostCommandState();
  SetOzmHostMode();
  // In host mode commands 1 and 2 mute, while 7 and 3 bring the sound back.
  Send(kWmHostCommand, 1);
  EXPECT_TRUE(IsHostMuted());
  Send(kWmHostCommand, 7);
  EXPECT_FALSE(IsHostMuted());
  Send(kWmHostCommand, 2);
  EXPECT_TRUE(IsHostMuted());
  Send(kWmHostCommand, 3);
  EXPECT_FALSE(IsHostMuted());
  ResetHostCommandState();
}
