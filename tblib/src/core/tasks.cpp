// Task lists that tolerate changes while they run, timer tasks and pausable clocks.
#include "tasks.h"

#include <algorithm>

#include "platform.h"

namespace {
// Runs lists of tasks that may change while they run, and provides timers and the clocks they
// read. TTaskList::Run asks a task IsReady, then calls its Run, and deletes it when that returns
// false. Remove and Clear calls made meanwhile are only noted in mToRemove and mToDelete and
// carried out after the loop. A TTimerTask compares its due time with a TClock, whose time stands
// still while paused, or with the platform's time if it has no clock.
constexpr int32_t kSnapLateness = 1000;  // a timer later than this snaps to the present

template <class T>
bool Erase(std::vector<T*>& v, const T* item) {
  auto it = std::find(v.begin(), v.end(), item);
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}
}  // namespace

// ---- TTaskList ----

TTaskList::~TTaskList() {
  // With the flag still set, Clear would only note the tasks for later instead of deleting them.
  mRunning = false;
  Clear();
}

void TTaskList::Add(TTask* task) {
  if (task) mTasks.push_back(task);
}

bool TTaskList::Contains(const TTask* task) const {
  return std::find(mTasks.begin(), mTasks.end(), task) != mTasks.end();
}

bool TTaskList::IsPendingRemoval(const TTask* task) const {
  return !mToRemove.empty() && std::find(mToRemove.begin(), mToRemove.end(), task) != mToRemove.end();
}

// Unlinks the task without deleting it, so ownership goes to the caller. During a pass the task
// stays in the list but is no longer run.
bool TTaskList::Remove(TTask* task) {
  auto it = std::find(mTasks.begin(), mTasks.end(), task);
  if (it == mTasks.end()) return false;
  if (mRunning) {
    if (!IsPendingRemoval(task)) mToRemove.push_back(task);
  } else {
    mTasks.erase(it);
  }
  return true;
}

void TTaskList::Clear() {
  if (mRunning) {
    for (TTask* task : mTasks) {
      if (!IsPendingRemoval(task)) mToRemove.push_back(task);
      if (std::find(mToDelete.begin(), mToDelete.end(), task) == mToDelete.end()) mToDelete.push_back(task);
    }
    return;
  }
  std::list<TTask*> tasks;
  tasks.swap(mTasks);
  for (TTask* task : tasks) delete task;
  // Tasks cleared during an earlier pass are already out of the list.
  std::vector<TTask*> pending;
  pending.swap(mToDelete);
  for (TTask* task : pending)
    if (std::find(tasks.begin(), tasks.end(), task) == tasks.end()) delete task;
  mToRemove.clear();
}

void TTaskList::Run(int pass) {
  if (mRunning) return;  // a nested pass would see half-updated removal lists
  mRunning = true;
  for (auto it = mTasks.begin(); it != mTasks.end();) {
    // Taken before the task runs, because erasing the task would invalidate its iterator. Tasks
    // added by the last entry wait for the next pass, as next is already the end; those added by
    // earlier entries still run in this one.
    auto next = std::next(it);
    TTask* task = *it;
    if (!IsPendingRemoval(task) && task->IsReady(pass) && !task->Run()) {
      mTasks.erase(it);
      Erase(mToDelete, task);
      Erase(mToRemove, task);  // an address reused by a new task must not be unlinked later
      delete task;
    }
    it = next;
  }
  mRunning = false;
  if (!mToRemove.empty()) {
    std::vector<TTask*> removals;
    removals.swap(mToRemove);
    // mRunning is false by now, so Remove unlinks at once. This has to precede the deletions
    // below, or the list would hold dead pointers.
    for (TTask* task : removals) Remove(task);
  }
  if (!mToDelete.empty()) {
    std::vector<TTask*> deletions;
    deletions.swap(mToDelete);
    for (TTask* task : deletions) delete task;
  }
}

// ---- TClock ----

int32_t TClock::GetTime() const {
  if (mPaused) return mFrozen;
  return static_cast<int32_t>(TPlatform::GetTime() - mStartTime - mPausedTotal);
}

// Returns whether the clock was already paused, so a caller can tell whether the pause is its own
// to undo.
bool TClock::Pause() {
  if (mPaused) return true;
  // Must be read before mPaused is set, since GetTime would then return the old frozen value.
  mFrozen = GetTime();
  mPaused = true;
  return false;
}

void TClock::Resume() {
  if (!mPaused) return;
  uint32_t now = TPlatform::GetTime();
  if (!mStarted) {
    mStartTime = now;
    mFrozen = 0;
    mPausedTotal = 0;
    mStarted = true;
  } else {
    // Start 1000, frozen at 300 and resumed at 5000 give a pause of 3700, so the clock goes on
    // from 5000 - 1000 - 3700 = 300.
    mPausedTotal = now - mStartTime - static_cast<uint32_t>(mFrozen);
  }
  mPaused = false;
}

// Leaves the clock paused at 0; it runs again only after Resume.
void TClock::Reset() {
  mStartTime = TPlatform::GetTime();
  mFrozen = 0;
  mPausedTotal = 0;
  mPaused = true;
}

// ---- TTimerTask ----

TTimerTask::TTimerTask(TClock* clock) : mClock(clock) { mDueTime = GetTime(); }

int32_t TTimerTask::GetTime() const {
  return mClock ? mClock->GetTime() : static_cast<int32_t>(TPlatform::GetTime());
}

void TTimerTask::Start(int32_t delay, bool repeat, bool fromNow, bool catchUp) {
  mFromNow = fromNow;
  mCatchUp = catchUp;
  // Counting from the previous due time keeps a steady beat: due at 1000 and restarted at 1030
  // with delay 200, the timer is next due at 1200, not 1230. A stopped timer has no due time to
  // build on.
  int32_t base = (fromNow || IsStopped()) ? GetTime() : mDueTime;
  mDueTime = base + delay;
  mPeriod = repeat ? static_cast<uint32_t>(delay) : 0;
}

void TTimerTask::Stop() {
  mDueTime = kStopped;
  mEveryFrame = false;
}

int32_t TTimerTask::GetOverdue() const {
  if (IsStopped()) return -1;
  return GetTime() - mDueTime;
}

void TTimerTask::SetClock(TClock* clock) {
  if (IsStopped()) {
    mClock = clock;
    return;
  }
  // Keeps the time left across clocks: 50 ms before due, overdue is -50, and on a clock showing
  // 2000 the new due time is 2050.
  int32_t overdue = GetOverdue();
  mClock = clock;
  mDueTime = GetTime() - overdue;
}

bool TTimerTask::IsReady(int pass) {
  if (!IsStopped() && GetTime() - mDueTime >= 0) return true;
  return pass == TTaskList::kFramePass && mEveryFrame;
}

bool TTimerTask::Run() {
  int32_t now = GetTime();
  if (now - mDueTime > kSnapLateness) mDueTime = now;
  bool result;
  do {
    // The due time moves on before OnTimer, so a Start or Stop made inside it stays in force. When
    // catching up with period 100, due 1000 and now 1250, the timer fires three times and ends up
    // due at 1300.
    mDueTime = static_cast<int32_t>((mFromNow ? static_cast<uint32_t>(now) : static_cast<uint32_t>(mDueTime)) + mPeriod);
    result = OnTimer();
    // Catch-up repeats only for repeating timers: a one-shot timer would never move past now.
  } while (result && mCatchUp && mPeriod > 0 && !IsStopped() &&
           static_cast<uint32_t>(mDueTime) < static_cast<uint32_t>(now));
  return result;
}
