// The DirectSound-shaped sound device: a fixed primary format and secondary buffers mixed in software.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Result codes keep the numbers of the interface this layer stands in for.
constexpr int32_t kDsOk = 0;
constexpr int32_t kDsErrInvalidParam = static_cast<int32_t>(0x80070057);
constexpr int32_t kDsErrOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kDsErrInvalidCall = static_cast<int32_t>(0x88780032);
constexpr int32_t kDsErrBadFormat = static_cast<int32_t>(0x88780064);
constexpr int32_t kDsErrNoDriver = static_cast<int32_t>(0x88780078);
constexpr int32_t kDsErrBufferLost = static_cast<int32_t>(0x88780096);
// Readable text for a result code ("DS_OK", "DSERR_NODRIVER", ...).
const char* OsSoundResultText(int32_t result);

// Buffer description flags.
constexpr uint32_t kDsCapsPrimaryBuffer = 0x1;          // the primary buffer: format only, never mixed
constexpr uint32_t kDsCapsCtrlFrequency = 0x20;         // SetFrequency allowed
constexpr uint32_t kDsCapsCtrlVolume = 0x80;            // SetVolume allowed
constexpr uint32_t kDsCapsCtrlPositionNotify = 0x100;   // SetNotificationPositions allowed
constexpr uint32_t kDsCapsGlobalFocus = 0x8000;         // keeps playing without focus (always so here)
constexpr uint32_t kDsCapsGetCurrentPosition2 = 0x10000;  // precise play cursor (always so here)

// Status bits.
constexpr uint32_t kDsStatusPlaying = 0x1;     // the mixer is reading the buffer
constexpr uint32_t kDsStatusBufferLost = 0x2;  // never set: memory buffers are never lost
constexpr uint32_t kDsStatusLooping = 0x4;     // playing and wrapping at the end

constexpr int32_t kDsVolumeMin = -10000;  // hundredths of a decibel: silent
constexpr int32_t kDsVolumeMax = 0;       // full level
constexpr uint32_t kDsFrequencyOriginal = 0;  // SetFrequency: back to the format's rate
constexpr uint32_t kDsOffsetStop = 0xFFFFFFFF;  // notification offset that fires when the buffer stops

// The primary format: the mix every buffer is converted to.
constexpr int kDsPrimaryRate = 44100;
constexpr int kDsPrimaryChannels = 2;

struct TOsWaveFormat {
  uint16_t mFormatTag = 1;  // 1 = PCM, the only format
  uint16_t mChannels = 2;
  uint32_t mSamplesPerSec = 44100;
  uint32_t mAvgBytesPerSec = 176400;
  uint16_t mBlockAlign = 4;
  uint16_t mBitsPerSample = 16;
};

struct TOsBufferDesc {
  uint32_t mSize = 36;  // size of the description record, as the interface checks it
  uint32_t mFlags = 0;
  uint32_t mBufferBytes = 0;  // 0 for the primary buffer
  TOsWaveFormat mFormat;
};

// A wake-up that a notification position signals; waiters time out on their own.
class TOsSoundEvent {
 public:
  void Signal();
  // true when signalled (the signal is consumed), false on time-out.
  bool Wait(uint32_t ms);

 private:
  std::mutex mLock;
  std::condition_variable mCondition;
  bool mSignalled = false;
};

struct TOsNotifyPosition {
  uint32_t mOffset = 0;  // byte offset, or kDsOffsetStop
  std::shared_ptr<TOsSoundEvent> mEvent;
};

struct TOsMixerCore;

// One buffer. Only 16-bit PCM with 1 or 2 channels.
//
// Cursor rules (bytes, always whole frames, modulo the size):
// - The play cursor is the next frame the mixer reads.
// - While playing, the write cursor leads the play cursor by 10 ms of the buffer's rate: the bytes
//   from play up to write may already be in the mix and must not be changed.
// - A stopped buffer reports write == play. Stop keeps the position; Play continues from it.
// - A buffer played without looping stops by itself at its end, with both cursors back at 0.
// Lock hands out the bytes themselves: the writer keeps away from [play, write), the mixer reads
// only there and onwards, so the two never touch the same bytes.
class TOsSoundBuffer {
 public:
  ~TOsSoundBuffer();
  TOsSoundBuffer(const TOsSoundBuffer&) = delete;
  TOsSoundBuffer& operator=(const TOsSoundBuffer&) = delete;

  int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) const;
  int32_t SetCurrentPosition(uint32_t offset);
  // Up to two regions (the second when the range wraps past the end).
  int32_t Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2, uint32_t* bytes2);
  int32_t Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2);
  int32_t Play(bool loop);
  int32_t Stop();
  int32_t GetStatus(uint32_t* status) const;
  int32_t Restore();
  int32_t SetVolume(int32_t hundredthsDb);
  int32_t GetVolume(int32_t* hundredthsDb) const;
  int32_t SetFrequency(uint32_t hz);
  int32_t GetFrequency(uint32_t* hz) const;
  int32_t SetNotificationPositions(const std::vector<TOsNotifyPosition>& positions);
  // The primary buffer only: the requested mix format (the mix itself stays 44,100 Hz stereo).
  int32_t SetFormat(const TOsWaveFormat& format);
  // Detaches the buffer from the mixer; the object itself goes with its last owner.
  void Release();

  uint32_t GetSize() const { return static_cast<uint32_t>(mBytes.size()); }
  const TOsWaveFormat& GetFormat() const { return mFormat; }

 private:
  friend class TOsSoundDevice;
  friend struct TOsMixerCore;
  TOsSoundBuffer(std::shared_ptr<TOsMixerCore> core, const TOsBufferDesc& desc);
  // Mixer side, under the core lock: adds frames into the float mix and signals crossed positions.
  void MixInto(float* mix, int frames);
  void FireStop();
  uint32_t LeadFrames() const;

  std::shared_ptr<TOsMixerCore> mCore;
  TOsWaveFormat mFormat;
  uint32_t mFlags = 0;
  bool mPrimary = false;
  std::vector<uint8_t> mBytes;
  uint32_t mFrames = 0;
  // Guarded by the core lock:
  bool mAttached = false;
  bool mPlaying = false;
  bool mLooping = false;
  uint64_t mPosition = 0;  // frames, 32.32 fixed point
  uint32_t mFrequency = 0;
  int32_t mVolume = 0;
  float mGain = 1.0f;
  std::vector<TOsNotifyPosition> mNotify;
};

// The device: owns the audio output (SDL) or none (manual mixing), and every buffer's mix state.
class TOsSoundDevice {
 public:
  // Opens the audio output through SDL at 44,100 Hz, stereo, 16 bits; null and *result on failure.
  static std::unique_ptr<TOsSoundDevice> Create(int32_t* result);
  // A device without output: its owner calls Mix (tests, benchmarks).
  static std::unique_ptr<TOsSoundDevice> CreateManual();
  ~TOsSoundDevice();
  TOsSoundDevice(const TOsSoundDevice&) = delete;
  TOsSoundDevice& operator=(const TOsSoundDevice&) = delete;

  int32_t CreateSoundBuffer(const TOsBufferDesc& desc, std::shared_ptr<TOsSoundBuffer>* out);
  // Fills frames of the primary format (interleaved stereo); what the audio callback runs.
  void Mix(int16_t* out, int frames);
  bool IsManual() const { return mSdlDevice == 0; }

 private:
  TOsSoundDevice();
  std::shared_ptr<TOsMixerCore> mCore;
  uint32_t mSdlDevice = 0;
};

// Gain for a volume in hundredths of a decibel: 10^(mB / 2000); -10,000 and below give 0.
float OsSoundGain(int32_t hundredthsDb);
