// A sound stream: one channel of a sound played through a two-second buffer refilled by halves.
#pragma once

#include <cstdint>
#include <memory>

class TPlatform;
class TSoundData;
class TSoundSource;
class TSoundManager;
class TOsSoundBuffer;

struct TSoundStreamData {
  std::shared_ptr<TOsSoundBuffer> mDSB;
  uint32_t mHalfSize = 0;  // bytes
};

// Every operation takes the sound lock. Created and destroyed on the main thread; refilled on
// the sound thread. Destruction reports the end of every sound it held.
class TSoundStream {
 public:
  // Adds itself to the platform's sound manager, which owns it from then on.
  TSoundStream(TPlatform* platform, std::unique_ptr<TSoundSource> source, bool loop, int soundType,
               std::shared_ptr<TSoundData> soundData);
  virtual ~TSoundStream();
  TSoundStream(const TSoundStream&) = delete;
  TSoundStream& operator=(const TSoundStream&) = delete;

  // Makes the buffer (always two seconds) and fills its first half.
  bool Create(int rate, int channels, int bits, float seconds);
  void Play(bool oneShot);
  void Pause(bool pause);
  void SetSuspended(bool suspend);
  void SetVolume(float volume);
  // Takes the source as what follows, unless the stream has drained; *replaced gets the data of a
  // source queued before and now dropped.
  bool Queue(std::shared_ptr<TSoundData> data, std::unique_ptr<TSoundSource> source,
             std::shared_ptr<TSoundData>* replaced);
  // Fills a free half; false once the stream has finished.
  bool Refill(bool force);
  // Stops and hands itself to the manager: retired (released later on the main thread) or removed now.
  void Stop(bool retire);

  int GetSoundType() const { return mSoundType; }
  bool IsPaused() const { return mPaused; }
  bool IsSuspended() const { return mSuspended; }
  bool IsPlayingData(const TSoundData* data) const;
  bool HasFinishedData() const { return mFinishedData != nullptr; }
  // Main thread: reports the data switched away from (DispatchCompletions).
  void ReportFinished();
  void ClearFinishedData();
  TOsSoundBuffer* GetBuffer() const { return mData.mDSB.get(); }

  std::weak_ptr<TSoundStream> mSelf;  // set by the manager

 private:
  TSoundManager* Manager() const;

  TPlatform* mPlatform;
  std::unique_ptr<TSoundSource> mSource;
  std::unique_ptr<TSoundSource> mQueuedSource;
  std::shared_ptr<TSoundData> mSoundData;
  std::shared_ptr<TSoundData> mQueuedData;
  std::shared_ptr<TSoundData> mFinishedData;
  TSoundStreamData mData;
  bool mEndOfData = true;
  bool mOneShot = false;
  uint32_t mBufferSize = 0;
  int64_t mDrainCounter = 0;  // bytes still to pass after the end of data
  int mSoundType = 0;
  bool mLoop = false;
  bool mPaused = false;
  bool mSuspended = false;
  int mLastHalf = 0;  // 1 or 2: the half filled last; 0 before the first fill
};
