// The sound manager: the device, the stream lists, the refill thread, volumes and activation.
#include "soundmanager.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "debug.h"
#include "platform.h"
#include "platform/os/ossound.h"
#include "platform/soundstream.h"

namespace {
// Keeps streams in an active and a retired list under one recursive lock. A worker thread runs
// refill passes over the active list and moves a finished stream to the retired one, where it
// waits for DispatchCompletions or the manager's destructor to destroy it outside the lock. Until
// Init has succeeded, a pass retires whatever is active. Volume and activation changes are stored
// here and pushed to the active streams.
constexpr int32_t kRefillInterval = 500;  // ms between refill passes
constexpr uint32_t kWorkerSleep = 50;     // ms between worker ticks

void LogDxError(int32_t result, int line) {
  LogPrintf("DX Error: %s, File %s, Line %d", OsSoundResultText(result), "soundmanager", line);
}

// Hands the entry out through taken before erasing it, so the caller decides when that reference
// goes. A stream that is not listed changes nothing.
void EraseStream(std::vector<std::shared_ptr<TSoundStream>>& list, TSoundStream* stream,
                 std::shared_ptr<TSoundStream>* taken) {
  auto it = std::find_if(list.begin(), list.end(), [stream](const auto& s) { return s.get() == stream; });
  if (it == list.end()) return;
  if (taken) *taken = std::move(*it);
  list.erase(it);
}
}  // namespace

struct TSoundManagerData {
  std::unique_ptr<TOsSoundDevice> mDirectSound;
  std::shared_ptr<TOsSoundBuffer> mPrimary;
  std::vector<std::shared_ptr<TSoundStream>> mActiveStreams;
  float mMasterVolume = 1.0f;
  std::map<int, float> mTypeVolumes;
  std::thread mThread;
  std::atomic<bool> mQuit{false};
  std::vector<std::shared_ptr<TSoundStream>> mRetiredStreams;
  // Private to the process: no other program can hold it.
  std::recursive_mutex mMutex;
  int mLockDepth = 0;  // nesting of the owning thread
  std::shared_ptr<TOsSoundEvent> mWake = std::make_shared<TOsSoundEvent>();
  TPlatform* mPlatform = nullptr;
  TSoundManager::TOptions mOptions;
};

TSoundManager::TSoundManager(TPlatform* platform) : TSoundManager(platform, TOptions()) {}

TSoundManager::TSoundManager(TPlatform* platform, const TOptions& options) : mData(new TSoundManagerData) {
  mData->mPlatform = platform;
  mData->mOptions = options;
}

TSoundManager::~TSoundManager() {
  {
    TSoundLock lock(this);
    mData->mQuit = true;
  }
  // The signal cuts the worker's wait short. The join stays outside the lock, because the worker
  // may need that lock to finish its last round.
  mData->mWake->Signal();
  if (mData->mThread.joinable()) mData->mThread.join();

  mShuttingDown = true;  // listeners are no longer told
  std::vector<std::shared_ptr<TSoundStream>> streams;
  {
    TSoundLock lock(this);
    // Swapped out under the lock but destroyed after it, since a stream's destructor calls
    // OnStreamDone. Streams go before the device because each still holds a buffer.
    streams.swap(mData->mRetiredStreams);
  }
  streams.clear();
  {
    TSoundLock lock(this);
    streams.swap(mData->mActiveStreams);
  }
  streams.clear();
  mData->mPrimary.reset();
  mData->mDirectSound.reset();
  delete mData;
}

bool TSoundManager::Init(void* /*mainWindow*/) {
  if (mInitialised) return true;
  // Started once, even when an earlier Init failed.
  if (!mData->mThread.joinable()) mData->mThread = std::thread([this] { WorkerLoop(); });
  if (mData->mPlatform && mData->mPlatform->IsScreenSaver()) return false;

  TSoundLock lock(this);
  mRefillClock.Reset();
  mRefillClock.Resume();
  int32_t result = kDsOk;
  std::unique_ptr<TOsSoundDevice> device =
      mData->mOptions.mManualDevice ? TOsSoundDevice::CreateManual() : TOsSoundDevice::Create(&result);
  if (!device) {
    LogDxError(result, __LINE__);
    return false;
  }
  TOsBufferDesc primary;
  primary.mFlags = kDsCapsPrimaryBuffer;
  result = device->CreateSoundBuffer(primary, &mData->mPrimary);
  if (result != kDsOk) {
    LogDxError(result, __LINE__);
    return false;
  }
  TOsWaveFormat format;  // PCM, 2 channels, 44,100 Hz, 176,400 bytes a second, 4-byte frames, 16 bits
  mData->mPrimary->SetFormat(format);
  // Stored only once the primary buffer exists, so GetDevice stays null after a failed Init.
  mData->mDirectSound = std::move(device);
  mInitialised = true;
  return true;
}

void TSoundManager::WorkerLoop() {
  while (!mData->mQuit) {
    {
      TSoundLock lock(this);
      // Checked again because the destructor may have set mQuit while this thread waited for the
      // lock. With manual ticking the passes are left to Tick.
      if (!mData->mQuit && !mData->mOptions.mManualTicking) Update(true);
    }
    mData->mWake->Wait(kWorkerSleep);
  }
}

void TSoundManager::Tick() {
  TSoundLock lock(this);
  Update(true);
}

// The depth changes only while the mutex is held: raised after locking, lowered before unlocking.
void TSoundManager::Lock() {
  mData->mMutex.lock();
  ++mData->mLockDepth;
}

void TSoundManager::Unlock() {
  --mData->mLockDepth;
  mData->mMutex.unlock();
}

// The owning thread can take the recursive mutex again and reads its depth; a free mutex gives 0,
// one held by another thread -1.
int TSoundManager::GetLockDepth() const {
  // Only meaningful on the thread that holds the lock.
  std::unique_lock<std::recursive_mutex> probe(mData->mMutex, std::try_to_lock);
  return probe.owns_lock() ? mData->mLockDepth : -1;
}

TOsSoundDevice* TSoundManager::GetDevice() const { return mData->mDirectSound.get(); }

std::shared_ptr<TOsSoundEvent> TSoundManager::GetWakeEvent() const { return mData->mWake; }

// Called from the stream's constructor and takes ownership of the raw pointer, so a stream must
// come from new and its creator must not delete it.
void TSoundManager::AddStream(TSoundStream* stream) {
  TSoundLock lock(this);
  std::shared_ptr<TSoundStream> shared(stream);
  stream->mSelf = shared;
  mData->mActiveStreams.push_back(std::move(shared));
}

void TSoundManager::RetireStream(TSoundStream* stream) {
  TSoundLock lock(this);
  std::shared_ptr<TSoundStream> taken;
  EraseStream(mData->mActiveStreams, stream, &taken);
  if (taken) mData->mRetiredStreams.push_back(std::move(taken));
}

void TSoundManager::RemoveStream(TSoundStream* stream) {
  std::shared_ptr<TSoundStream> active, retired;  // released after the lock
  TSoundLock lock(this);
  EraseStream(mData->mActiveStreams, stream, &active);
  EraseStream(mData->mRetiredStreams, stream, &retired);
}

// A type without a volume of its own gets the master volume; otherwise the two multiply, so master
// 0.8 and type 0.5 give 0.4.
float TSoundManager::GetVolume(int type) {
  TSoundLock lock(this);
  auto it = mData->mTypeVolumes.find(type);
  return it == mData->mTypeVolumes.end() ? mData->mMasterVolume : mData->mMasterVolume * it->second;
}

void TSoundManager::SetMasterVolume(float volume) {
  TSoundLock lock(this);
  mData->mMasterVolume = volume;
  ApplyVolumes();
}

void TSoundManager::SetVolume(int type, float volume) {
  TSoundLock lock(this);
  mData->mTypeVolumes[type] = volume;
  ApplyVolumes();
}

void TSoundManager::PauseType(bool pause, int type) {
  TSoundLock lock(this);
  for (const auto& stream : mData->mActiveStreams) {
    if (type == -1 || stream->GetSoundType() == type) stream->Pause(pause);
  }
  if (!pause) ApplyVolumes();
}

void TSoundManager::SetActive(bool active) {
  TSoundLock lock(this);
  // Set before the loop: resuming goes through Play, which asks the manager whether it is active.
  mActive = active;
  for (const auto& stream : mData->mActiveStreams) stream->SetSuspended(!active);
  if (active) ApplyVolumes();
}

void TSoundManager::ApplyVolumes() {
  TSoundLock lock(this);
  for (const auto& stream : mData->mActiveStreams) ApplyVolume(stream.get());
}

// A volume of 0.3 is sent as 0.35 then 0.3, and 1.0 as 0.95 then 1.0. Nudging towards the middle
// keeps the first value clear of the stream's clamp to 0..1.
void TSoundManager::ApplyVolume(TSoundStream* stream) {
  float v = GetVolume(stream->GetSoundType());
  // A nudge first, so the device always sees a change.
  stream->SetVolume(v < 0.5f ? v + 0.05f : v - 0.05f);
  stream->SetVolume(v);
}

void TSoundManager::Update(bool fromWorker) {
  TSoundLock lock(this);
  auto& active = mData->mActiveStreams;
  if (!mInitialised) {
    for (auto& stream : active) mData->mRetiredStreams.push_back(std::move(stream));
    active.clear();
    return;
  }
  // Wake signals and timed ticks both arrive here, but a pass needs more than 500 ms since the
  // last reset. A half lasts about one second, which leaves time to refill it.
  if (mRefillClock.GetTime() <= kRefillInterval) return;
  mRefillClock.Reset();
  mRefillClock.Resume();
  int i = static_cast<int>(active.size()) - 1;
  while (i >= 0) {
    // This copy keeps the stream alive while it is taken off the list.
    std::shared_ptr<TSoundStream> stream = active[static_cast<size_t>(i)];
    if (!stream->Refill(false)) {
      if (fromWorker) {
        RetireStream(stream.get());
      } else {
        RemoveStream(stream.get());
      }
      mRefillClock.Reset();
      mRefillClock.Resume();
      // Removal shifts the indices, so the walk restarts from the end. Streams visited twice are
      // not written twice, as Refill skips the half it filled last.
      i = static_cast<int>(active.size()) - 1;
      continue;
    }
    --i;
  }
}

void TSoundManager::DispatchCompletions() {
  std::vector<std::shared_ptr<TSoundStream>> retired;
  std::vector<std::shared_ptr<TSoundStream>> switched;
  {
    TSoundLock lock(this);
    retired.swap(mData->mRetiredStreams);
    for (const auto& stream : mData->mActiveStreams) {
      // The copied pointer keeps the stream alive even if a listener stops it during the reports.
      if (stream->HasFinishedData()) switched.push_back(stream);
    }
  }
  // Outside the lock: the reports reach listeners, which may start the next track.
  retired.clear();
  for (const auto& stream : switched) stream->ReportFinished();
}

int TSoundManager::GetActiveStreamCount() {
  TSoundLock lock(this);
  return static_cast<int>(mData->mActiveStreams.size());
}

int TSoundManager::GetRetiredStreamCount() {
  TSoundLock lock(this);
  return static_cast<int>(mData->mRetiredStreams.size());
}

void TSoundManager::MixFrames(int16_t* out, int frames) {
  // Without a device, out is left as the caller passed it.
  if (mData->mDirectSound) mData->mDirectSound->Mix(out, frames);
}
