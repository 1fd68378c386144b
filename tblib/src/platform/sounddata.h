// The inside of a sound: its decoded or open Ogg Vorbis file, its channels and the readers streams play.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "sound.h"
#include "tstring.h"

class TSoundStream;
struct OggVorbis_File;

struct TSoundChannel {
  // Not owning (the manager owns streams); a stream that ended reads as none.
  std::weak_ptr<TSoundStream> mStream;
  TSoundListener* mListener = nullptr;   // not owning
  TSoundPtr mNextSound;
  int mNextChannel = -1;
};

// One Ogg Vorbis file. In memory: decoded whole into 16-bit signed little-endian interleaved PCM.
// Streamed: only its information is kept; every reader opens a decoder of its own.
class TOggSource {
 public:
  // Reads the file (which it closes in every case); false with a log line on failure.
  bool Open(FILE* file, const TString& path, bool inMemory);

  std::vector<uint8_t> mPcm;
  int mRate = 0;
  int mChannels = 0;
  double mDuration = 0.0;
  uint32_t mPcmBytes = 0;
  bool mInMemory = false;
  TString mPath;  // the resolved path, reopened by streamed readers
};

class TSoundData {
 public:
  virtual ~TSoundData() = default;
  // Main thread: a stream that played this data ended or moved on to its queued sound.
  virtual void OnStreamDone(TSoundStream* stream);

  std::map<int, TSoundChannel> mChannels;
  int mNextChannelId = 0;
  int mSoundType = 0;
  TOggSource mSource;
  TString mFileName;
  TSound* mOwner = nullptr;  // cleared when the sound is destroyed
};

// Reads one sound's PCM: from the memory buffer, or through its own decoder.
class TOggReader : public TSoundSource {
 public:
  explicit TOggReader(std::shared_ptr<TSoundData> data);
  ~TOggReader() override;
  // Streamed sounds: opens the decoder; false with a log line when the file cannot be read.
  bool Open();
  bool Read(uint32_t bytes, uint8_t* buffer, uint32_t* read, bool loop) override;
  void Release() override;
  void Rewind() override;

 private:
  // One pass without rewinding: false when the end was reached.
  bool ReadOnce(uint32_t bytes, uint8_t* buffer, uint32_t* read);

  std::shared_ptr<TSoundData> mData;
  uint32_t mPosition = 0;
  OggVorbis_File* mFile = nullptr;
};
