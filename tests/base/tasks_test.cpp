// Task lists under change while running, timers (snap, catch-up, clocks) and pausable clocks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fake_clock.h"
#include "tasks.h"

namespace {
struct TLambdaTask : TTask {
  std::function<bool()> mRun;
  int* mDeleted;
  explicit TLambdaTask(std::function<bool()> run, int* deleted = nullptr) : mRun(std::move(run)), mDeleted(deleted) {}
  ~TLambdaTask() override {
    if (mDeleted) ++*mDeleted;
  }
  bool Run() override { return mRun(); }
};

struct TCountingTimer : TTimerTask {
  int mFired = 0;
  std::function<bool(TCountingTimer&)> mAction;
  explicit TCountingTimer(TClock* clock = nullptr) : TTimerTask(clock) {}
  bool OnTimer() override {
    ++mFired;
    return mAction ? mAction(*this) : true;
  }
};
}  // namespace

TEST(TaskList, FinishedTaskDeletedAndRemovalDuringPass) {
  TTaskList list;
  int deleted = 0;
  std::vector<int> order;
  TLambdaTask* third = nullptr;
  list.Add(new TLambdaTask([&] { order.push_back(1); return false; }, &deleted));
  list.Add(new TLambdaTask([&] { order.push_back(2); list.Remove(third); return true; }, &deleted));
  third = new TLambdaTask([&] { order.push_back(3); return true; }, &deleted);
  list.Add(third);
  list.Run(TTaskList::kIdlePass);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.Remove(third));  // already out; ownership came back to us
  delete third;
  EXPECT_EQ(deleted, 2);
}

TEST(TaskList, AdditionsDuringPass) {
  TTaskList list;
  std::vector<int> order;
  // Added while an earlier task runs: runs in this pass. Added while the last one runs: next pass.
  list.Add(new TLambdaTask([&] {
    order.push_back(1);
    list.Add(new TLambdaTask([&] { order.push_back(3); return false; }));
    return false;
  }));
  list.Add(new TLambdaTask([&] {
    order.push_back(2);
    return false;
  }));
  list.Run(TTaskList::kIdlePass);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  list.Add(new TLambdaTask([&] {
    order.push_back(4);
    list.Add(new TLambdaTask([&] { order.push_back(5); return false; }));
    return false;
  }));
  list.Run(TTaskList::kIdlePass);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  list.Run(TTaskList::kIdlePass);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(list.Count(), 0);
}

TEST(TaskList, ClearDuringPassDeletesAfterwards) {
  TTaskList list;
  int deleted = 0, laterRuns = 0;
  list.Add(new TLambdaTask([&] { list.Clear(); return true; }, &deleted));
  list.Add(new TLambdaTask([&] { ++laterRuns; return true; }, &deleted));
  list.Run(TTaskList::kIdlePass);
  EXPECT_EQ(laterRuns, 0);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(list.Count(), 0);
}

TEST(TaskList, ClearThenFinishDoesNotUnlinkAReusedAddress) {
  TTaskList list;
  int deleted = 0;
  list.Add(new TLambdaTask([&] { list.Clear(); return false; }, &deleted));
  list.Run(TTaskList::kIdlePass);
  EXPECT_EQ(deleted, 1);
  // A new task (possibly at the same address) survives the next pass.
  int runs = 0;
  list.Add(new TLambdaTask([&] { ++runs; return true; }));
  list.Run(TTaskList::kIdlePass);
  list.Run(TTaskList::kIdlePass);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(list.Count(), 1);
}

TEST(TimerTask, RepeatingCatchUpAndSnap) {
  TFakeClock clock;
  struct Case {
    bool fromNow, catchUp;
    uint32_t late;
    int expectedFires;
    int32_t nextDueFromNow;
  } cases[] = {
      {true, false, 50, 1, 16},     // from now: once per pass, however late
      {false, true, 50, 4, 14},     // catch up 50 ms late: due moves 16 per firing past now
      {false, false, 50, 1, -34},   // no catch-up: one firing, due still behind
      {false, true, 1500, 1, 16},   // more than 1 s late snaps to now
  };
  for (const Case& c : cases) {
    TCountingTimer timer;
    timer.Start(16, true, c.fromNow, c.catchUp);
    clock.Advance(16 + c.late);
    ASSERT_TRUE(timer.IsReady(TTaskList::kIdlePass));
    timer.Run();
    EXPECT_EQ(timer.mFired, c.expectedFires) << c.late << c.fromNow << c.catchUp;
    EXPECT_EQ(timer.GetDueTime() - timer.GetTime(), c.nextDueFromNow) << c.late << c.fromNow << c.catchUp;
  }
}

TEST(TimerTask, OneShotWithCatchUpEnds) {
  TFakeClock clock;
  TCountingTimer timer;
  timer.Start(10, false, false, true);
  clock.Advance(30);
  timer.Run();  // would loop forever if catch-up applied to one-shot timers
  EXPECT_EQ(timer.mFired, 1);
  EXPECT_TRUE(timer.IsReady(TTaskList::kIdlePass));  // stays due until its action re-arms it
}

TEST(TimerTask, NewTimerIsDueStopAndEveryFrame) {
  TFakeClock clock;
  TCountingTimer timer;
  EXPECT_TRUE(timer.IsReady(TTaskList::kIdlePass));
  timer.Stop();
  EXPECT_EQ(timer.GetOverdue(), -1);
  EXPECT_FALSE(timer.IsReady(TTaskList::kIdlePass));
  timer.Start(100, false);
  timer.SetEveryFrame(true);
  EXPECT_FALSE(timer.IsReady(TTaskList::kIdlePass));
  EXPECT_TRUE(timer.IsReady(TTaskList::kFramePass));
  EXPECT_EQ(timer.GetOverdue(), -100);
}

TEST(TimerTask, SetClockKeepsRemainingTimeAndPausedClockHolds) {
  TFakeClock clock;
  TClock game;
  game.Resume();
  clock.Advance(5000);
  TCountingTimer timer;
  timer.Start(300, false);
  clock.Advance(100);
  timer.SetClock(&game);  // 200 ms remain on the engine clock
  EXPECT_EQ(timer.GetOverdue(), -200);
  game.Pause();
  clock.Advance(10000);
  EXPECT_FALSE(timer.IsReady(TTaskList::kIdlePass));
  game.Resume();
  clock.Advance(200);
  EXPECT_TRUE(timer.IsReady(TTaskList::kIdlePass));
}

TEST(Clock, PauseResumeReset) {
  TFakeClock clock;
  TClock c;
  EXPECT_TRUE(c.IsPaused());
  EXPECT_EQ(c.GetTime(), 0);
  clock.Advance(50);
  c.Resume();  // first resume starts at 0
  clock.Advance(100);
  EXPECT_EQ(c.GetTime(), 100);
  EXPECT_FALSE(c.Pause());
  EXPECT_TRUE(c.Pause());
  clock.Advance(500);
  EXPECT_EQ(c.GetTime(), 100);
  c.Resume();
  clock.Advance(20);
  EXPECT_EQ(c.GetTime(), 120);
  c.Reset();
  EXPECT_TRUE(c.IsPaused());
  clock.Advance(70);
  c.Resume();
  clock.Advance(5);
  EXPECT_EQ(c.GetTime(), 5);
}
