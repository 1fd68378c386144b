// Fault injection and the environment of the software device.
#include "platform/os/swfaults.h"

// Holds the injected results, call counters and simulated environment for the whole process, all
// guarded by one mutex. Check counts the call first and then lets the oldest matching rule decide
// the answer. The loss epoch is a separate atomic, so LoseSurfaces takes no lock.
TSwFaults& TSwFaults::Get() {
  static TSwFaults faults;
  return faults;
}

void TSwFaults::Inject(TSwCall call, TSwResult result, int count, int skip) {
  std::lock_guard<std::mutex> lock(mMutex);
  mRules.push_back(TRule{call, result, count, skip});
}

void TSwFaults::Clear(TSwCall call) {
  std::lock_guard<std::mutex> lock(mMutex);
  std::erase_if(mRules, [call](const TRule& r) { return r.mCall == call; });
}

void TSwFaults::LoseSurfaces() { mLossEpoch.fetch_add(1, std::memory_order_acq_rel); }

void TSwFaults::Reset() {
  std::lock_guard<std::mutex> lock(mMutex);
  mRules.clear();
  for (int& c : mCalls) c = 0;
  mEnvironment = TSwEnvironment();
}

TSwResult TSwFaults::Check(TSwCall call) {
  std::lock_guard<std::mutex> lock(mMutex);
  ++mCalls[static_cast<int>(call)];
  for (auto it = mRules.begin(); it != mRules.end(); ++it) {
    if (it->mCall != call) continue;
    // While this rule still skips, later rules for the same call neither fire nor count down.
    if (it->mSkip > 0) {
      --it->mSkip;
      return kSwOk;
    }
    TSwResult r = it->mResult;
    // A count of -1 fails the first test and so never runs out. The result is copied beforehand
    // because erase destroys the rule.
    if (it->mCount > 0 && --it->mCount == 0) mRules.erase(it);
    return r;
  }
  return kSwOk;
}

int TSwFaults::CallCount(TSwCall call) {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCalls[static_cast<int>(call)];
}

TSwEnvironment TSwFaults::GetEnvironment() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mEnvironment;
}

void TSwFaults::SetEnvironment(const TSwEnvironment& environment) {
  std::lock_guard<std::mutex> lock(mMutex);
  mEnvironment = environment;
}
