// Tasks, task lists, timers and pausable clocks: everything periodic in the engine and the game.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

// A unit of periodic work owned by a TTaskList.
class TTask {
 public:
  virtual ~TTask() = default;
  // pass: kIdlePass or kFramePass.
  virtual bool IsReady(int pass) { return true; }
  // false ends the task: the list removes and deletes it.
  virtual bool Run() = 0;
};

class TTaskList {
 public:
  static constexpr int kIdlePass = 0;   // from the event loop when no message waits
  static constexpr int kFramePass = 1;  // from frame drawing

  TTaskList() = default;
  ~TTaskList();
  TTaskList(const TTaskList&) = delete;
  TTaskList& operator=(const TTaskList&) = delete;

  void Add(TTask* task);
  // Ownership returns to the caller. While running, the task is skipped and unlinked after the pass.
  bool Remove(TTask* task);
  // Deletes every task; while running, after the pass.
  void Clear();
  void Run(int pass);

  bool IsRunning() const { return mRunning; }
  bool Contains(const TTask* task) const;
  int Count() const { return static_cast<int>(mTasks.size()); }

 private:
  bool IsPendingRemoval(const TTask* task) const;

  bool mRunning = false;
  std::list<TTask*> mTasks;         // insertion order
  std::vector<TTask*> mToRemove;    // removed during a pass, unlinked afterwards
  std::vector<TTask*> mToDelete;    // cleared during a pass, deleted afterwards
};

// A pausable millisecond counter on engine time. Starts paused; the first Resume starts it at 0.
class TClock {
 public:
  virtual ~TClock() = default;
  int32_t GetTime() const;
  // true when it was already paused.
  bool Pause();
  void Resume();
  void Reset();
  bool IsPaused() const { return mPaused; }

 private:
  bool mPaused = true;
  bool mStarted = false;
  uint32_t mStartTime = 0;
  int32_t mFrozen = 0;
  uint32_t mPausedTotal = 0;
};

// A task with a due time and an optional period on a TClock, or on engine time without one.
class TTimerTask : public TTask {
 public:
  static constexpr int32_t kStopped = -1;

  explicit TTimerTask(TClock* clock = nullptr);
  ~TTimerTask() override = default;
  bool IsReady(int pass) override;
  bool Run() override;
  // The timer's action; its result becomes the task's Run result.
  virtual bool OnTimer() = 0;

  void Start(int32_t delay, bool repeat, bool fromNow = true, bool catchUp = false);
  void Stop();
  // now - due on its clock (negative while pending); -1 when stopped.
  int32_t GetOverdue() const;
  int32_t GetTime() const;
  // Keeps the remaining time of a pending timer.
  void SetClock(TClock* clock);
  TClock* GetClock() const { return mClock; }
  bool IsStopped() const { return mDueTime == kStopped; }
  void SetEveryFrame(bool on) { mEveryFrame = on; }
  bool GetEveryFrame() const { return mEveryFrame; }
  int32_t GetDueTime() const { return mDueTime; }
  uint32_t GetPeriod() const { return mPeriod; }

 private:
  bool mEveryFrame = false;   // also runs on every frame pass while not due
  int32_t mDueTime;           // on the clock; kStopped = stopped
  uint32_t mPeriod = 0;       // 0 = one-shot
  bool mFromNow = false;      // the next due time counts from the moment it runs
  bool mCatchUp = false;      // a late repeating timer fires once per missed period (below 1 s late)
  TClock* mClock;             // null = engine time
};
