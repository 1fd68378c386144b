// The sound stream: buffer creation, refilling by halves, the switch to a queued source, pause and stop.
#include "platform/soundstream.h"

#include <algorithm>
#include <cmath>

#include "debug.h"
#include "platform.h"
#include "platform/os/ossound.h"
#include "platform/sounddata.h"
#include "sound.h"
#include "soundmanager.h"

namespace {
// Plays a source through a device buffer used as a ring of two halves: while one is heard, Refill
// writes the other. The constructor registers the stream with the manager, Create makes the
// buffer, Play starts it, and the manager's passes call Refill until it returns false. When data
// ends, a queued source takes over in the same buffer; without one the buffer drains first. Refill
// itself reports nothing: finished data is held for ReportFinished or the destructor.
constexpr uint32_t kStreamBufferFlags =
    kDsCapsCtrlVolume | kDsCapsCtrlPositionNotify | kDsCapsGlobalFocus | kDsCapsGetCurrentPosition2;

void LogDxError(int32_t result, int line) {
  LogPrintf("DX Error: %s, File %s, Line %d", OsSoundResultText(result), "soundstream", line);
}
}  // namespace

TSoundStream::TSoundStream(TPlatform* platform, std::unique_ptr<TSoundSource> source, bool loop, int soundType,
                           std::shared_ptr<TSoundData> soundData)
    : mPlatform(platform), mSource(std::move(source)), mSoundData(std::move(soundData)), mSoundType(soundType),
      mLoop(loop) {
  if (TSoundManager* manager = Manager()) manager->AddStream(this);
}

TSoundStream::~TSoundStream() {
  if (mSource) mSource->Release();
  mSource.reset();
  mQueuedSource.reset();
  // Each report may reach a listener that plays the next track; the data stays alive meanwhile.
  for (std::shared_ptr<TSoundData> data : {mFinishedData, mSoundData, mQueuedData}) {
    // Reported oldest first: data already switched away from, then the current data, then queued
    // data that never played.
    if (data) data->OnStreamDone(this);
  }
  if (mData.mDSB) {
    int32_t result = mData.mDSB->Stop();
    if (result != kDsOk) LogDxError(result, __LINE__);
    mData.mDSB->Release();
    mData.mDSB.reset();
  }
}

TSoundManager* TSoundStream::Manager() const { return mPlatform ? mPlatform->GetSoundManager() : nullptr; }

bool TSoundStream::Create(int rate, int channels, int bits, float /*seconds*/) {
  ASSERT(mPlatform);
  if (!mPlatform) return false;
  ASSERT(mPlatform->GetSoundManager());
  TSoundManager* manager = Manager();
  if (!manager || !manager->IsInitialised()) return false;
  TSoundLock lock(manager);
  ASSERT(manager->GetDevice());
  TOsSoundDevice* device = manager->GetDevice();
  if (!device || rate <= 0 || channels <= 0 || bits <= 0) return false;

  TOsBufferDesc desc;
  desc.mFlags = kStreamBufferFlags;
  desc.mFormat.mChannels = static_cast<uint16_t>(channels);
  desc.mFormat.mSamplesPerSec = static_cast<uint32_t>(rate);
  desc.mFormat.mBitsPerSample = static_cast<uint16_t>(bits);
  desc.mFormat.mBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  desc.mFormat.mAvgBytesPerSec = static_cast<uint32_t>(rate) * desc.mFormat.mBlockAlign;
  // Two seconds, rounded up to a multiple of 8 so that each half is a multiple of 4 bytes. 44,100
  // Hz stereo 16-bit gives 352,800 bytes; 11,025 Hz mono 8-bit gives 22,050, rounded to 22,056.
  uint64_t size = 2ull * desc.mFormat.mAvgBytesPerSec;
  size = (size + 7) / 8 * 8;
  size = std::clamp<uint64_t>(size, 4, 0x0FFFFFFF);
  desc.mBufferBytes = static_cast<uint32_t>(size);

  int32_t result = device->CreateSoundBuffer(desc, &mData.mDSB);
  if (result != kDsOk) {
    LogDxError(result, __LINE__);
    return false;
  }
  mBufferSize = desc.mBufferBytes;
  mData.mHalfSize = mBufferSize / 2;
  // The manager's worker wakes when the play cursor enters either half.
  std::vector<TOsNotifyPosition> notify(2);
  notify[0] = {0, manager->GetWakeEvent()};
  notify[1] = {mData.mHalfSize, manager->GetWakeEvent()};
  result = mData.mDSB->SetNotificationPositions(notify);
  // Only logged, because the worker also wakes on its own timeout.
  if (result != kDsOk) LogDxError(result, __LINE__);

  mEndOfData = false;
  // Once data ends, each further half takes its size off, so the last data is heard before the
  // stop: 352,800 falls to 176,400, then 0.
  mDrainCounter = mBufferSize;
  mLastHalf = 0;
  Refill(true);
  return true;
}

bool TSoundStream::Refill(bool force) {
  TSoundLock lock(Manager());
  // Without a buffer there is nothing to fill, and true keeps the stream on the manager's list.
  if (!mData.mDSB) return true;
  const uint32_t half = mData.mHalfSize;
  uint32_t play = 0, write = 0;
  int32_t result = mData.mDSB->GetCurrentPosition(&play, &write);
  if (result != kDsOk) LogDxError(result, __LINE__);
  // Near the end of the buffer the write cursor wraps to its start; it still leads the play cursor
  // inside the second half, which must not be refilled while its last bytes wait to be played.
  if (write < play) write += mBufferSize;

  // Picks the half that neither cursor is in. With halves of 176,400 bytes, write at 50,000 picks
  // half 2, play at 200,000 picks half 1, and play at 170,000 with write at 180,000 straddles the
  // border and waits for a later pass.
  int fill;
  if (force) {
    fill = 1;
  } else if (write < half) {
    fill = 2;
  } else if (play <= half) {
    return true;
  } else {
    fill = 1;
  }
  if (fill == mLastHalf) {
    // A stopped buffer reports play == write, so a paused one-shot must not count as finished.
    return !(mOneShot && !mPaused && !mSuspended && play >= write);
  }

  mLastHalf = fill;
  if (mEndOfData) {
    mDrainCounter -= half;
    // A queued source prevents the stop even at zero, since it takes over below.
    if (mDrainCounter <= 0 && !mQueuedSource) {
      mData.mDSB->Stop();
      if (mSource) mSource->Release();
      mSource.reset();
      return false;
    }
  }

  void* ptr1 = nullptr;
  void* ptr2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  result = mData.mDSB->Lock(fill == 1 ? 0 : half, half, &ptr1, &bytes1, &ptr2, &bytes2);
  if (result != kDsOk) {
    LogDxError(result, __LINE__);
    return false;
  }
  auto* out = static_cast<uint8_t*>(ptr1);
  uint32_t got = 0;
  bool more = false;
  if (mSource) {
    more = mSource->Read(bytes1, out, &got, mLoop);
  } else {
    std::fill(out, out + bytes1, 0);
  }
  mEndOfData = !more;

  if (mEndOfData && mQueuedSource) {
    if (mSource) mSource->Release();
    mSource = std::move(mQueuedSource);
    // Parked, not reported, because the sound lock is held here; DispatchCompletions finds it
    // through HasFinishedData.
    mFinishedData = std::move(mSoundData);
    mSoundData = std::move(mQueuedData);
    mEndOfData = false;
    // The new sound drains in full when it ends, however far the old one had drained.
    mDrainCounter = mBufferSize;
    // The new source completes the same half, so no gap is heard: after 100,000 of 176,400 bytes
    // it supplies the other 76,400 from its start.
    if (got < bytes1) {
      mSource->Rewind();
      uint32_t rest = 0;
      mEndOfData = !mSource->Read(bytes1 - got, out + got, &rest, mLoop);
    }
  }
  ASSERT(!bytes2);
  result = mData.mDSB->Unlock(ptr1, bytes1, ptr2, bytes2);
  if (result != kDsOk) LogDxError(result, __LINE__);
  return true;
}

void TSoundStream::Play(bool oneShot) {
  TSoundManager* manager = Manager();
  TSoundLock lock(manager);
  // Remembered so that Pause(false) can restart in the same mode.
  mOneShot = oneShot;
  if (manager) SetVolume(manager->GetVolume(mSoundType));
  if (!mData.mDSB) return;
  if (!manager || manager->IsActive()) {
    int32_t result = mData.mDSB->Play(!oneShot);
    if (result != kDsOk) LogDxError(result, __LINE__);
  } else {
    // Nothing starts while the manager is inactive; both flags together let SetSuspended(false)
    // start it later.
    mPaused = true;
    mSuspended = true;
  }
}

void TSoundStream::Pause(bool pause) {
  TSoundLock lock(Manager());
  if (!mData.mDSB) return;
  if (pause) {
    mData.mDSB->Stop();
    mPaused = true;
    // Marks a deliberate pause, which SetSuspended(false) then leaves alone.
    mSuspended = false;
  } else {
    mPaused = false;
    Play(mOneShot);
  }
}

void TSoundStream::SetSuspended(bool suspend) {
  TSoundLock lock(Manager());
  if (suspend) {
    if (mPaused) return;
    Pause(true);
    // Set after Pause, which clears it.
    mSuspended = true;
  } else if (mSuspended) {
    Pause(false);
    mSuspended = false;
  }
}

void TSoundStream::SetVolume(float volume) {
  TSoundLock lock(Manager());
  volume = std::clamp(volume, 0.0f, 1.0f);
  // Linear in hundredths of a decibel: 1.0 gives 0 and 0.5 gives -2500. Zero is handled apart, as
  // the formula would stop at -5000 and not at the device's minimum.
  int32_t attenuation = volume == 0.0f ? kDsVolumeMin : static_cast<int32_t>(std::trunc(-5000.0f * (1.0f - volume)));
  if (!mData.mDSB) {
    LogPrintf("TSoundStream::SetVolume failed because mData->mDSB is NULL!");
    return;
  }
  uint32_t status = 0;
  int32_t result = mData.mDSB->GetStatus(&status);
  if (result != kDsOk) LogDxError(result, __LINE__);
  if (status & kDsStatusBufferLost) {
    LogPrintf("TSoundStream::SetVolume - status == DSBSTATUS_BUFFERLOST!");
    mData.mDSB->Restore();
  }
  result = mData.mDSB->SetVolume(attenuation);
  if (result != kDsOk) LogDxError(result, __LINE__);
}

bool TSoundStream::Queue(std::shared_ptr<TSoundData> data, std::unique_ptr<TSoundSource> source,
                         std::shared_ptr<TSoundData>* replaced) {
  TSoundLock lock(Manager());
  if (replaced) replaced->reset();
  // Refused once drained, and also before Create, when mEndOfData is still true and the counter 0.
  // While the buffer is draining, a source is still accepted and starts with the next half filled.
  if (mEndOfData && mDrainCounter <= 0) return false;
  if (replaced) *replaced = std::move(mQueuedData);
  if (mQueuedSource) mQueuedSource->Release();
  mQueuedSource = std::move(source);
  mQueuedData = std::move(data);
  return true;
}

void TSoundStream::Stop(bool retire) {
  std::shared_ptr<TSoundStream> self = mSelf.lock();  // outlives the lock when removed
  TSoundManager* manager = Manager();
  TSoundLock lock(manager);
  if (mData.mDSB) mData.mDSB->Stop();
  if (mQueuedSource) mQueuedSource->Release();
  mQueuedSource.reset();
  // Dropped here, so the destructor does not report it.
  mQueuedData.reset();
  if (!manager) return;
  if (retire) {
    manager->RetireStream(this);
  } else {
    manager->RemoveStream(this);
  }
}

// Compares the current data only; queued or finished data does not count.
bool TSoundStream::IsPlayingData(const TSoundData* data) const {
  TSoundLock lock(Manager());
  return mSoundData.get() == data;
}

void TSoundStream::ReportFinished() {
  std::shared_ptr<TSoundData> finished;
  {
    TSoundLock lock(Manager());
    // The copy keeps the data alive through the call, which is made after the lock is released.
    finished = mFinishedData;
  }
  if (finished) finished->OnStreamDone(this);
}

void TSoundStream::ClearFinishedData() {
  TSoundLock lock(Manager());
  mFinishedData.reset();
}
