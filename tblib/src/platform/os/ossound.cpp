// The sound device on SDL2 audio: buffer state, cursors, notifications and the software mixer.
#include "platform/os/ossound.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "debug.h"

// Mixes 16-bit PCM buffers into one output stream behind an interface shaped like DirectSound. SDL
// calls AudioCallback, which runs TOsMixerCore::Mix; there each attached buffer adds its samples
// through MixInto. CreateSoundBuffer puts a buffer on the core's list and Release takes it off.
// The core's mLock guards that list and the playback state, but callers write sample bytes between
// Lock and Unlock without holding it. A device from CreateManual has no SDL stream and advances
// only when its Mix is called.
constexpr int32_t kDsErrControlUnavail = static_cast<int32_t>(0x8878001E);

// Mix state shared by the device and its buffers; the audio callback holds the lock only while
// it mixes one block, and every buffer operation holds it only to read or change a few fields.
struct TOsMixerCore {
  std::mutex mLock;
  // Plain pointers that do not own the buffers. Each buffer keeps the core alive, and its
  // destructor removes its entry under mLock before the memory goes away.
  std::vector<TOsSoundBuffer*> mBuffers;
  std::vector<float> mMix;

  void Mix(int16_t* out, int frames) {
    std::lock_guard<std::mutex> guard(mLock);
    size_t samples = static_cast<size_t>(frames) * kDsPrimaryChannels;
    // The scratch block only grows, so callbacks of the same size do not allocate again.
    if (mMix.size() < samples) mMix.resize(samples);
    std::fill(mMix.begin(), mMix.begin() + static_cast<std::ptrdiff_t>(samples), 0.0f);
    for (TOsSoundBuffer* buffer : mBuffers) buffer->MixInto(mMix.data(), frames);
    for (size_t i = 0; i < samples; ++i) {
      float v = std::nearbyint(mMix[i]);
      // Clipping waits until the buffers are summed: 30000 + 10000 becomes 32767 instead of
      // wrapping round to a negative sample.
      out[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
  }
};

const char* OsSoundResultText(int32_t result) {
  switch (result) {
    case kDsOk: return "DS_OK";
    case kDsErrInvalidParam: return "DSERR_INVALIDPARAM";
    case kDsErrOutOfMemory: return "DSERR_OUTOFMEMORY";
    case kDsErrInvalidCall: return "DSERR_INVALIDCALL";
    case kDsErrBadFormat: return "DSERR_BADFORMAT";
    case kDsErrNoDriver: return "DSERR_NODRIVER";
    case kDsErrBufferLost: return "DSERR_BUFFERLOST";
    case kDsErrControlUnavail: return "DSERR_CONTROLUNAVAIL";
    default: return "Unknown DirectSound error";
  }
}

float OsSoundGain(int32_t hundredthsDb) {
  if (hundredthsDb <= kDsVolumeMin) return 0.0f;
  if (hundredthsDb >= kDsVolumeMax) return 1.0f;
  // Dividing by 2000 turns hundredths of a decibel into an amplitude exponent: -600 is -6 dB, and
  // 10^-0.3 is about 0.5.
  return std::pow(10.0f, static_cast<float>(hundredthsDb) / 2000.0f);
}

// ---- TOsSoundEvent ----

void TOsSoundEvent::Signal() {
  {
    std::lock_guard<std::mutex> guard(mLock);
    mSignalled = true;
  }
  mCondition.notify_all();
}

bool TOsSoundEvent::Wait(uint32_t ms) {
  std::unique_lock<std::mutex> guard(mLock);
  // The flag remembers a signal sent before the wait began. Clearing it afterwards means that one
  // wait consumes the signal, and several signals sent before it count as one.
  bool got = mCondition.wait_for(guard, std::chrono::milliseconds(ms), [this] { return mSignalled; });
  mSignalled = false;
  return got;
}

// ---- TOsSoundBuffer ----

TOsSoundBuffer::TOsSoundBuffer(std::shared_ptr<TOsMixerCore> core, const TOsBufferDesc& desc)
    : mCore(std::move(core)), mFormat(desc.mFormat), mFlags(desc.mFlags),
      mPrimary((desc.mFlags & kDsCapsPrimaryBuffer) != 0) {
  if (!mPrimary) {
    mBytes.assign(desc.mBufferBytes, 0);
    mFrames = desc.mBufferBytes / mFormat.mBlockAlign;
  }
}

TOsSoundBuffer::~TOsSoundBuffer() { Release(); }

void TOsSoundBuffer::Release() {
  std::lock_guard<std::mutex> guard(mCore->mLock);
  // Makes a second call harmless, which matters because the destructor calls Release again after
  // an explicit one. No stop event is sent from here.
  if (!mAttached) return;
  auto& list = mCore->mBuffers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  mAttached = false;
  mPlaying = false;
}

uint32_t TOsSoundBuffer::LeadFrames() const {
  uint32_t rate = mFrequency ? mFrequency : mFormat.mSamplesPerSec;
  // About 10 ms of sound, 441 frames at 44100 Hz. The cap of mFrames - 1 keeps the write cursor
  // from going full circle back onto the play cursor.
  uint32_t lead = std::max<uint32_t>(1, rate / 100);
  return mFrames > 1 ? std::min(lead, mFrames - 1) : 0;
}

int32_t TOsSoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
  if (mPrimary) return kDsErrInvalidCall;
  std::lock_guard<std::mutex> guard(mCore->mLock);
  // mPosition is fixed point: the upper 32 bits hold the frame, the lower 32 bits the fraction
  // between two frames.
  uint32_t frame = static_cast<uint32_t>(mPosition >> 32);
  uint32_t writeFrame = mPlaying ? (frame + LeadFrames()) % mFrames : frame;
  if (play) *play = frame * mFormat.mBlockAlign;
  if (write) *write = writeFrame * mFormat.mBlockAlign;
  return kDsOk;
}

int32_t TOsSoundBuffer::SetCurrentPosition(uint32_t offset) {
  if (mPrimary || offset >= GetSize()) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> guard(mCore->mLock);
  // Rounds down to a whole frame and clears the fraction: with 4-byte frames, offset 10 selects
  // frame 2.
  mPosition = static_cast<uint64_t>(offset / mFormat.mBlockAlign) << 32;
  return kDsOk;
}

int32_t TOsSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
                             uint32_t* bytes2) {
  if (mPrimary || !ptr1 || !bytes1) return kDsErrInvalidParam;
  uint32_t size = GetSize();
  if (offset >= size || bytes == 0 || bytes > size) return kDsErrInvalidParam;
  // The buffer is a ring, so a range may come back in two pieces. With a size of 1000, offset 900
  // and 300 bytes, the first piece has 100 bytes and the second has 200 from the start.
  uint32_t first = std::min(bytes, size - offset);
  *ptr1 = mBytes.data() + offset;
  *bytes1 = first;
  if (ptr2) *ptr2 = bytes > first ? mBytes.data() : nullptr;
  if (bytes2) *bytes2 = bytes - first;
  // A caller that passes no ptr2 cannot take a range that wraps; the first piece has been filled
  // in by then, but the call still fails.
  if (!ptr2 && bytes > first) return kDsErrInvalidParam;
  return kDsOk;
}

int32_t TOsSoundBuffer::Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) {
  // Taking the mixer's lock once publishes the written bytes to the audio callback.
  { std::lock_guard<std::mutex> guard(mCore->mLock); }
  auto inside = [this](void* p, uint32_t n) {
    // Lock returns a null second piece of zero bytes when nothing wraps, and that pair must be
    // accepted here.
    if (!p) return n == 0;
    auto* b = static_cast<uint8_t*>(p);
    return b >= mBytes.data() && b + n <= mBytes.data() + mBytes.size();
  };
  return inside(ptr1, bytes1) && inside(ptr2, bytes2) ? kDsOk : kDsErrInvalidParam;
}

int32_t TOsSoundBuffer::Play(bool loop) {
  if (mPrimary) return kDsOk;
  std::lock_guard<std::mutex> guard(mCore->mLock);
  // A released buffer is no longer on the mixer's list and would never advance.
  if (!mAttached) return kDsErrBufferLost;
  // The position is left alone, so playback resumes where Stop left it. Calling Play on a playing
  // buffer changes only the loop flag.
  mPlaying = true;
  mLooping = loop;
  return kDsOk;
}

// Called with the core's mLock held, from Stop and MixInto. Signal then takes the event's own
// lock, so code holding an event's lock must not call into a buffer.
void TOsSoundBuffer::FireStop() {
  for (const TOsNotifyPosition& n : mNotify) {
    if (n.mOffset == kDsOffsetStop && n.mEvent) n.mEvent->Signal();
  }
}

int32_t TOsSoundBuffer::Stop() {
  if (mPrimary) return kDsOk;
  std::lock_guard<std::mutex> guard(mCore->mLock);
  // Only a buffer that was playing sends the stop event, so repeated Stop calls signal once.
  if (mPlaying) {
    mPlaying = false;
    FireStop();
  }
  return kDsOk;
}

int32_t TOsSoundBuffer::GetStatus(uint32_t* status) const {
  if (!status) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> guard(mCore->mLock);
  *status = 0;
  if (mPlaying) *status |= kDsStatusPlaying | (mLooping ? kDsStatusLooping : 0);
  return kDsOk;
}

int32_t TOsSoundBuffer::Restore() { return kDsOk; }

int32_t TOsSoundBuffer::SetVolume(int32_t hundredthsDb) {
  if (!(mFlags & kDsCapsCtrlVolume)) return kDsErrControlUnavail;
  if (hundredthsDb < kDsVolumeMin || hundredthsDb > kDsVolumeMax) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> guard(mCore->mLock);
  mVolume = hundredthsDb;
  // Worked out here once, so the audio callback does not need a power function for each block.
  mGain = OsSoundGain(hundredthsDb);
  return kDsOk;
}

int32_t TOsSoundBuffer::GetVolume(int32_t* hundredthsDb) const {
  if (!hundredthsDb) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> guard(mCore->mLock);
  *hundredthsDb = mVolume;
  return kDsOk;
}

int32_t TOsSoundBuffer::SetFrequency(uint32_t hz) {
  if (!(mFlags & kDsCapsCtrlFrequency)) return kDsErrControlUnavail;
  if (hz != kDsFrequencyOriginal && (hz < 100 || hz > 200000)) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> guard(mCore->mLock);
  mFrequency = hz;
  return kDsOk;
}

int32_t TOsSoundBuffer::GetFrequency(uint32_t* hz) const {
  if (!hz) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> guard(mCore->mLock);
  *hz = mFrequency ? mFrequency : mFormat.mSamplesPerSec;
  return kDsOk;
}

int32_t TOsSoundBuffer::SetNotificationPositions(const std::vector<TOsNotifyPosition>& positions) {
  if (!(mFlags & kDsCapsCtrlPositionNotify)) return kDsErrControlUnavail;
  for (const TOsNotifyPosition& n : positions) {
    // The whole list is checked before anything is stored, so a bad entry leaves the old positions
    // in place. MixInto relies on this when it signals mEvent without a null test.
    if (!n.mEvent || (n.mOffset != kDsOffsetStop && n.mOffset >= GetSize())) return kDsErrInvalidParam;
  }
  std::lock_guard<std::mutex> guard(mCore->mLock);
  if (mPlaying) return kDsErrInvalidCall;  // positions change only while stopped
  mNotify = positions;
  return kDsOk;
}

int32_t TOsSoundBuffer::SetFormat(const TOsWaveFormat& format) {
  if (!mPrimary) return kDsErrInvalidCall;
  if (format.mFormatTag != 1 || format.mBitsPerSample != 16 || format.mChannels < 1 || format.mChannels > 2)
    return kDsErrBadFormat;
  // Only recorded; mixing goes on at kDsPrimaryRate whatever format is set here.
  mFormat = format;
  return kDsOk;
}

// Runs inside TOsMixerCore::Mix with mLock held, and adds to the block so that earlier buffers are
// kept.
void TOsSoundBuffer::MixInto(float* mix, int frames) {
  if (!mPlaying || mFrames == 0) return;
  uint32_t rate = mFrequency ? mFrequency : mFormat.mSamplesPerSec;
  // Source frames to advance per output frame, in the same fixed point as mPosition. A rate of
  // half kDsPrimaryRate gives 2^31, so each source frame spans two output frames.
  const uint64_t step = (static_cast<uint64_t>(rate) << 32) / kDsPrimaryRate;
  const uint64_t end = static_cast<uint64_t>(mFrames) << 32;
  const auto* s = reinterpret_cast<const int16_t*>(mBytes.data());
  const bool stereo = mFormat.mChannels == 2;
  const float gain = mGain;
  const uint32_t startFrame = static_cast<uint32_t>(mPosition >> 32);
  uint32_t wraps = 0;
  bool ended = false;

  for (int i = 0; i < frames; ++i) {
    uint32_t f = static_cast<uint32_t>(mPosition >> 32);
    uint32_t fraction = static_cast<uint32_t>(mPosition);
    float left, right;
    if (stereo) {
      left = s[2 * f];
      right = s[2 * f + 1];
    } else {
      left = right = s[f];
    }
    if (fraction != 0) {
      // The neighbour used for interpolation. After the last frame it is frame 0 in a loop;
      // otherwise the last frame is repeated, which avoids reading past the end.
      uint32_t g = f + 1 < mFrames ? f + 1 : (mLooping ? 0 : f);
      float t = static_cast<float>(fraction) * (1.0f / 4294967296.0f);
      float nextLeft = stereo ? s[2 * g] : s[g];
      float nextRight = stereo ? s[2 * g + 1] : s[g];
      left += (nextLeft - left) * t;
      right += (nextRight - right) * t;
    }
    mix[2 * i] += left * gain;
    mix[2 * i + 1] += right * gain;
    mPosition += step;
    if (mPosition >= end) {
      if (mLooping) {
        // Keeps the overshoot so that loops stay in time: with 100 frames, position 100.5
        // continues at 0.5.
        mPosition -= end;
        ++wraps;
      } else {
        // Rewinds, so the next Play starts from the beginning.
        mPosition = 0;
        ended = true;
        break;
      }
    }
  }

  if (!mNotify.empty()) {
    uint32_t align = mFormat.mBlockAlign;
    uint32_t oldByte = startFrame * align;
    uint32_t newByte = static_cast<uint32_t>(mPosition >> 32) * align;
    for (const TOsNotifyPosition& n : mNotify) {
      if (n.mOffset == kDsOffsetStop) continue;
      // The range excludes the old byte and includes the new one, so adjoining blocks do not
      // signal the same offset twice. After one wrap from byte 100 to byte 20, offsets 150 and 10
      // fire but 50 does not; two or more wraps pass every offset.
      bool crossed = ended ? n.mOffset > oldByte || wraps > 0
                   : wraps == 0 ? n.mOffset > oldByte && n.mOffset <= newByte
                   : wraps == 1 ? n.mOffset > oldByte || n.mOffset <= newByte
                                : true;
      if (crossed) n.mEvent->Signal();
    }
  }
  // Comes after the position events, so those are signalled before the stop event of the same
  // block.
  if (ended) {
    mPlaying = false;
    FireStop();
  }
}

// ---- TOsSoundDevice ----

TOsSoundDevice::TOsSoundDevice() : mCore(std::make_shared<TOsMixerCore>()) {}

namespace {
void AudioCallback(void* user, Uint8* stream, int bytes) {
  // Converts bytes to frames at 2 bytes per sample: with two channels, 4096 bytes are 1024 frames.
  static_cast<TOsMixerCore*>(user)->Mix(reinterpret_cast<int16_t*>(stream), bytes / (2 * kDsPrimaryChannels));
}
}  // namespace

std::unique_ptr<TOsSoundDevice> TOsSoundDevice::Create(int32_t* result) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    LogPrintf("SDL audio: %s", SDL_GetError());
    if (result) *result = kDsErrNoDriver;
    return nullptr;
  }
  std::unique_ptr<TOsSoundDevice> device(new TOsSoundDevice());
  SDL_AudioSpec want{};
  want.freq = kDsPrimaryRate;
  want.format = AUDIO_S16LSB;
  want.channels = kDsPrimaryChannels;
  want.samples = 1024;
  want.callback = AudioCallback;
  // A plain pointer is enough because the device owns the core, and its destructor closes the SDL
  // device before mCore is released.
  want.userdata = device->mCore.get();
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to whatever the hardware takes.
  device->mSdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device->mSdlDevice == 0) {
    LogPrintf("SDL audio: %s", SDL_GetError());
    // Balances the init above; the destructor skips this when mSdlDevice is 0.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (result) *result = kDsErrNoDriver;
    return nullptr;
  }
  // SDL opens a device paused, so the callback starts running only from here.
  SDL_PauseAudioDevice(device->mSdlDevice, 0);
  if (result) *result = kDsOk;
  return device;
}

std::unique_ptr<TOsSoundDevice> TOsSoundDevice::CreateManual() {
  return std::unique_ptr<TOsSoundDevice>(new TOsSoundDevice());
}

TOsSoundDevice::~TOsSoundDevice() {
  if (mSdlDevice != 0) {
    SDL_CloseAudioDevice(mSdlDevice);  // returns after the last callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

int32_t TOsSoundDevice::CreateSoundBuffer(const TOsBufferDesc& desc, std::shared_ptr<TOsSoundBuffer>* out) {
  if (!out || desc.mSize != 36) return kDsErrInvalidParam;
  out->reset();
  if (desc.mFlags & kDsCapsPrimaryBuffer) {
    // A primary buffer holds no samples of its own and is never put on the mixer's list.
    if (desc.mBufferBytes != 0) return kDsErrInvalidParam;
    out->reset(new TOsSoundBuffer(mCore, desc));
    return kDsOk;
  }
  const TOsWaveFormat& f = desc.mFormat;
  if (f.mFormatTag != 1 || f.mBitsPerSample != 16 || f.mChannels < 1 || f.mChannels > 2) return kDsErrBadFormat;
  // MixInto reads interleaved 16-bit samples by frame number, so a frame must be exactly two bytes
  // per channel.
  if (f.mSamplesPerSec < 100 || f.mSamplesPerSec > 200000 || f.mBlockAlign != f.mChannels * 2) return kDsErrBadFormat;
  if (desc.mBufferBytes < 4 || desc.mBufferBytes > 0x0FFFFFFF || desc.mBufferBytes % f.mBlockAlign != 0)
    return kDsErrInvalidParam;
  std::shared_ptr<TOsSoundBuffer> buffer(new TOsSoundBuffer(mCore, desc));
  {
    std::lock_guard<std::mutex> guard(mCore->mLock);
    // Adding to the list needs the lock because the audio callback may be walking it on another
    // thread.
    mCore->mBuffers.push_back(buffer.get());
    buffer->mAttached = true;
  }
  *out = std::move(buffer);
  return kDsOk;
}

void TOsSoundDevice::Mix(int16_t* out, int frames) { mCore->Mix(out, frames); }
