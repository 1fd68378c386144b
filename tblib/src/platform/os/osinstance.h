// The single-instance rule: a per-user lock held for the life of the process, and a channel
// through which a second copy asks the first to raise its window.
#pragma once

#include <memory>
#include <string>

class TOsInstanceLock {
 public:
  // name: the program's single-instance name (its lower-cased path without separators).
  static std::unique_ptr<TOsInstanceLock> Acquire(const std::string& name, bool& alreadyRunning);
  // Asks the running copy to raise its window; true when it answered.
  static bool SignalRunningCopy(const std::string& name);
  ~TOsInstanceLock();

  // Non-blocking: true when a second copy asked to be raised since the last call.
  bool PollRaiseRequest();

 private:
  TOsInstanceLock() = default;
  int mLockFd = -1;
  int mListenFd = -1;
  std::string mSocketPath;
};
