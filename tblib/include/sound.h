// Sound assets: Ogg Vorbis files played from memory or streamed, on numbered channels that can be
// stopped, paused and chained, with end-of-sound reports on the main thread.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "asset.h"
#include "tstring.h"

class TSound;
class TSoundData;
using TSoundPtr = boost::shared_ptr<TSound>;

// Sound types: each has its own volume in the sound manager.
constexpr int kSoundTypeDefault = 0;        // follows the effect level
constexpr int kSoundTypeComicMusic = 777;   // the comic pages' music
constexpr int kSoundTypeEffects = 1000;     // effects, decoded into memory
constexpr int kSoundTypeMusic = 1001;       // music, streamed
constexpr int kSoundTypeHeld = -1;          // loaded by an asset holder

// What a stream plays from. Read zero-fills the buffer first and returns false at the end of a
// sound that does not loop (or of one that yields nothing any more).
class TSoundSource {
 public:
  virtual ~TSoundSource() = default;
  virtual bool Read(uint32_t bytes, uint8_t* buffer, uint32_t* read, bool loop) = 0;
  // Lets go of what the source holds open; it is deleted right after.
  virtual void Release() {}
  virtual void Rewind() {}
};

// Told on the main thread when a registered channel ends (or moves on to its next sound).
class TSoundListener {
 public:
  virtual ~TSoundListener();
  virtual void OnSoundDone(TSound* sound, int channel, const TSoundPtr& nextSound, int nextChannel) = 0;

  // Keeps each (sound, channel) pair once.
  void Register(const TSoundPtr& sound, int channel);
  void Unregister(const TSound* sound, int channel);
  int GetRegistrationCount() const { return static_cast<int>(mRegistrations.size()); }

 private:
  std::vector<std::pair<TSoundPtr, int>> mRegistrations;
};

// A shared asset: one object per file name, memory flag and sound type.
class TSound : public TAsset {
  TB_ASSET_CLASS(TSound, TAsset)

 public:
  ~TSound() override;
  TSound(const TSound&) = delete;
  TSound& operator=(const TSound&) = delete;

  // The shared sound for a file; a name may end in "?group=<type>". Empty on failure.
  static TSoundPtr Get(const char* name, bool inMemory, int soundType);
  // The shared pointer that holds this sound; empty while it is being destroyed.
  TSoundPtr GetSharedSound();

  // Starts a new channel; -1 on failure.
  int Play(bool loop);
  // One channel, or every channel with -1.
  bool Stop(int channel);
  bool Pause(bool pause, int channel);
  // What happens when the channel ends: the next sound follows without a gap, the listener is told.
  void QueueNext(int channel, TSoundListener* listener, const TSoundPtr& next);

  bool HasChannel(int channel) const;
  int GetOpenChannelCount() const;
  double GetDuration() const;
  int GetSampleRate() const;
  int GetChannels() const;
  int GetSoundType() const;
  bool IsInMemory() const;
  TString GetFileName() const;
  const std::shared_ptr<TSoundData>& GetData() const { return mData; }

 private:
  TSound();
  std::shared_ptr<TSoundData> mData;
};
