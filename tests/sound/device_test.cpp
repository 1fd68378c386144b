// The buffer device on its own: cursors, looping, volume, resampling, notifications and the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/os/ossound.h"

namespace {

// Drives a manually stepped sound device, where the cursors of playing buffers advance only when
// the test asks for a mix, so every expected position is an exact byte count. Desc builds a 16-bit
// PCM description, Fill writes samples through a lock, and Mix pulls interleaved stereo output at
// 44,100 frames a second. Each test creates its own device and buffers, then alternates control
// calls with mixes and checks cursors, status bits, samples or events. For a 44,100 Hz stereo
// buffer one mixed frame moves the play cursor by 4 bytes.
TOsBufferDesc Desc(int rate, int channels, uint32_t bytes, uint32_t flags = kDsCapsCtrlVolume) {
  TOsBufferDesc d;
  d.mFlags = flags;
  d.mBufferBytes = bytes;
  d.mFormat.mChannels = static_cast<uint16_t>(channels);
  d.mFormat.mSamplesPerSec = static_cast<uint32_t>(rate);
  d.mFormat.mBlockAlign = static_cast<uint16_t>(channels * 2);
  d.mFormat.mAvgBytesPerSec = static_cast<uint32_t>(rate * channels * 2);
  return d;
}

// Fills a buffer with one constant sample value (every channel).
void Fill(TOsSoundBuffer& b, int16_t value) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  ASSERT_EQ(b.Lock(0, b.GetSize(), &p1, &n1, &p2, &n2), kDsOk);
  auto* s = static_cast<int16_t*>(p1);
  // Locking from offset 0 for the full size cannot wrap, so the first region covers the whole
  // buffer and p2 needs no writing. n1 counts bytes, hence the halving for 16-bit samples.
  for (uint32_t i = 0; i < n1 / 2; ++i) s[i] = value;
  b.Unlock(p1, n1, p2, n2);
}

std::vector<int16_t> Mix(TOsSoundDevice& device, int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  device.Mix(out.data(), frames);
  return out;
}

}  // namespace

TEST(SoundDevice, CursorsLeadWhilePlayingMeetWhenStoppedAndStopAtTheEnd) {
  auto device = TOsSoundDevice::CreateManual();
  std::shared_ptr<TOsSoundBuffer> b;
  ASSERT_EQ(device->CreateSoundBuffer(Desc(44100, 2, 44100 * 4), &b), kDsOk);  // one second
  // Nonzero starting values show that the zeros below were written by the call.
  uint32_t play = 1, write = 2;
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);

  b->Play(false);
  Mix(*device, 1000);
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 4000u);
  EXPECT_EQ(write, 4000u + 441u * 4);  // 10 ms ahead

  b->Stop();
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 4000u);
  EXPECT_EQ(write, play);
  Mix(*device, 1000);  // a stopped buffer does not move
  b->Play(false);
  Mix(*device, 1000);
  // The write cursor is optional. Play resumed from where Stop left the cursor: 4000 + 1000 frames
  // * 4 = 8000.
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 8000u);

  uint32_t status = 0;
  // Only 42,100 frames remain from byte 8000, so the buffer ends within this mix and its cursors
  // return to 0.
  Mix(*device, 44100);  // past the end: a one-shot buffer stops there
  b->GetStatus(&status);
  EXPECT_EQ(status & kDsStatusPlaying, 0u);
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);

  b->Play(true);
  // Starting at 0, 44,110 frames pass the end by 10 frames, which leaves the play cursor at 10 * 4
  // = 40.
  Mix(*device, 44100 + 10);  // a looping one wraps
  b->GetStatus(&status);
  EXPECT_EQ(status, kDsStatusPlaying | kDsStatusLooping);
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 40u);
  EXPECT_EQ(write, 40u + 441u * 4);
}

TEST(SoundDevice, VolumeIsHundredthsOfADecibelAndTheMixClips) {
  auto device = TOsSoundDevice::CreateManual();
  std::shared_ptr<TOsSoundBuffer> a, b;
  ASSERT_EQ(device->CreateSoundBuffer(Desc(44100, 2, 4000), &a), kDsOk);
  ASSERT_EQ(device->CreateSoundBuffer(Desc(44100, 2, 4000), &b), kDsOk);
  Fill(*a, 10000);
  Fill(*b, 10000);
  a->Play(true);

  struct Case {
    int32_t volume;
    int expected;
  };
  // The gain is 10^(volume / 2000): -600 is -6 dB, or 0.5012, so 10000 becomes 5012. At -10000 the
  // result is 0.1, which counts as silence.
  for (Case c : {Case{0, 10000}, Case{-600, 5012}, Case{-2500, 562}, Case{-10000, 0}}) {
    ASSERT_EQ(a->SetVolume(c.volume), kDsOk);
    auto out = Mix(*device, 10);
    EXPECT_NEAR(out[0], c.expected, 1) << c.volume;
    EXPECT_EQ(out[0], out[1]);
  }
  // The accepted range is -10000 to 0, so volume can only attenuate.
  EXPECT_EQ(a->SetVolume(-10001), kDsErrInvalidParam);
  EXPECT_EQ(a->SetVolume(1), kDsErrInvalidParam);

  a->SetVolume(0);
  // Refilling the whole buffer makes the result independent of where the playing cursor stands.
  // The sum, 60000, does not fit in 16 bits.
  Fill(*a, 30000);
  Fill(*b, 30000);
  b->Play(true);
  auto out = Mix(*device, 10);
  EXPECT_EQ(out[0], 32767);  // two loud buffers clip instead of wrapping
  Fill(*a, -30000);
  Fill(*b, -30000);
  out = Mix(*device, 10);
  EXPECT_EQ(out[0], -32768);
}

TEST(SoundDevice, MonoIsUpmixedAndOtherRatesAreResampled) {
  auto device = TOsSoundDevice::CreateManual();
  std::shared_ptr<TOsSoundBuffer> b;
  // Eight bytes of mono are four source frames, which last eight output frames at half the output
  // rate.
  ASSERT_EQ(device->CreateSoundBuffer(Desc(22050, 1, 8, kDsCapsCtrlVolume | kDsCapsCtrlFrequency), &b), kDsOk);
  void* p1 = nullptr;
  uint32_t n1 = 0;
  ASSERT_EQ(b->Lock(0, 8, &p1, &n1, nullptr, nullptr), kDsOk);
  int16_t ramp[4] = {0, 1000, 2000, 3000};
  std::memcpy(p1, ramp, 8);
  b->Unlock(p1, n1, nullptr, 0);
  b->Play(false);
  auto out = Mix(*device, 8);
  // Half the rate: every source frame spans two output frames, the odd ones interpolated.
  std::vector<int16_t> left;
  for (size_t i = 0; i < out.size(); i += 2) {
    EXPECT_EQ(out[i], out[i + 1]);
    left.push_back(out[i]);
  }
  // The last source frame has no successor in a one-shot buffer, so 3000 is held instead of
  // blending towards the first sample.
  EXPECT_EQ(left, (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 2500, 3000, 3000}));

  ASSERT_EQ(b->SetFrequency(44100), kDsOk);
  b->Play(false);
  out = Mix(*device, 4);
  // The one-shot buffer restarted from 0. At 44,100 Hz each output frame takes one source frame,
  // so the second frame's left sample is 1000, where it was 500 before.
  EXPECT_EQ(out[2], 1000);
  uint32_t hz = 0;
  b->GetFrequency(&hz);
  EXPECT_EQ(hz, 44100u);
  EXPECT_EQ(b->SetFrequency(50), kDsErrInvalidParam);

  std::shared_ptr<TOsSoundBuffer> plain;
  ASSERT_EQ(device->CreateSoundBuffer(Desc(22050, 1, 8), &plain), kDsOk);
  EXPECT_NE(plain->SetFrequency(44100), kDsOk);  // needs the frequency control
}

TEST(SoundDevice, NotificationPositionsFireWhenCrossedAndOnStop) {
  auto device = TOsSoundDevice::CreateManual();
  std::shared_ptr<TOsSoundBuffer> b;
  ASSERT_EQ(device->CreateSoundBuffer(Desc(44100, 2, 4000, kDsCapsCtrlPositionNotify), &b), kDsOk);
  auto half = std::make_shared<TOsSoundEvent>();
  auto start = std::make_shared<TOsSoundEvent>();
  auto stop = std::make_shared<TOsSoundEvent>();
  // Positions are byte offsets and need not be given in order. The buffer holds 1000 frames, so
  // 2000 is its midpoint.
  ASSERT_EQ(b->SetNotificationPositions({{2000, half}, {0, start}, {kDsOffsetStop, stop}}), kDsOk);
  b->Play(true);
  EXPECT_EQ(b->SetNotificationPositions({}), kDsErrInvalidCall);  // only while stopped
  Mix(*device, 400);  // to byte 1600
  EXPECT_FALSE(half->Wait(0));
  Mix(*device, 200);  // to byte 2400
  EXPECT_TRUE(half->Wait(0));
  // Starting at offset 0 does not count as crossing it; only the wrap below signals this event.
  EXPECT_FALSE(start->Wait(0));
  Mix(*device, 500);  // wraps to byte 400
  EXPECT_TRUE(start->Wait(0));
  // Wrapping in a looping buffer is not a stop.
  EXPECT_FALSE(stop->Wait(0));
  b->Stop();
  EXPECT_TRUE(stop->Wait(0));
}

TEST(SoundDevice, BadDescriptionsAndLockRangesAreRefused) {
  auto device = TOsSoundDevice::CreateManual();
  std::shared_ptr<TOsSoundBuffer> b;
  // 4800 bytes is a whole number of six-channel frames, so only the channel count can be the cause
  // of the refusal.
  EXPECT_EQ(device->CreateSoundBuffer(Desc(44100, 6, 4800), &b), kDsErrBadFormat);
  EXPECT_EQ(device->CreateSoundBuffer(Desc(44100, 2, 2), &b), kDsErrInvalidParam);
  EXPECT_EQ(device->CreateSoundBuffer(Desc(44100, 2, 4002), &b), kDsErrInvalidParam);  // part of a frame
  // The refused calls left the output pointer empty.
  EXPECT_FALSE(b);
  ASSERT_EQ(device->CreateSoundBuffer(Desc(44100, 2, 4000), &b), kDsOk);
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  ASSERT_EQ(b->Lock(3000, 2000, &p1, &n1, &p2, &n2), kDsOk);  // wraps: two regions
  EXPECT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 1000u);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), kDsOk);
  // An offset equal to the buffer size is already out of range; it is not wrapped to 0.
  EXPECT_EQ(b->Lock(4000, 4, &p1, &n1, &p2, &n2), kDsErrInvalidParam);
  EXPECT_EQ(b->Lock(0, 4004, &p1, &n1, &p2, &n2), kDsErrInvalidParam);

  b->Release();  // detached: the mix no longer reads it
  // The caller's pointer stays valid after Release, but the buffer can no longer be played.
  EXPECT_EQ(b->Play(true), kDsErrBufferLost);
  EXPECT_STREQ(OsSoundResultText(kDsErrNoDriver), "DSERR_NODRIVER");
}
