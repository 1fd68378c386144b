// Streams under the sound manager, mixed on the manual device: one-shots, pause, chaining, volumes.
#include "sound_fixture.h"

#include <cmath>
#include <thread>

#include "platform/sounddata.h"

namespace {

// Plays and queues tones through the sound manager, then judges the result from the samples
// collected in mMix and from the reports a listener recorded. Run drives everything: it mixes,
// moves the clock, ticks the manager and dispatches completions, so reports arrive during Run on
// the test's own thread. A frame count taken just before a Run marks where its output begins in
// the mix. Runs last longer than the tones where a test needs a stream to drain and be released.
struct Report {
  TSound* sound;
  int channel;
  TSound* next;
  int nextChannel;
  std::thread::id thread;
};

// Records every report; optionally queues a further sound after the one that starts.
class RecordingListener : public TSoundListener {
 public:
  // Sounds are kept as raw pointers for identity checks, so the test must hold its own references
  // until it has compared them.
  void OnSoundDone(TSound* sound, int channel, const TSoundPtr& next, int nextChannel) override {
    mReports.push_back({sound, channel, next.get(), nextChannel, std::this_thread::get_id()});
    if (next && mThen) {
      // Moving mThen out makes this a single step: the later handover to the sound queued here
      // queues nothing more.
      TSoundPtr then = std::move(mThen);
      next->QueueNext(nextChannel, this, then);
    }
  }
  std::vector<Report> mReports;
  TSoundPtr mThen;
};

// A tone of amplitude 0.5 peaks near 16384, so at full volume only a few frames around each zero
// crossing fall below this. At 440 Hz the second frame of the sine is already about 1026.
constexpr int kLoud = 1000;

TToneParams Spec(double seconds, double frequency, double amplitude = 0.5) {
  TToneParams spec;
  spec.mSeconds = seconds;
  spec.mFrequency = frequency;
  spec.mAmplitude = amplitude;
  return spec;
}

}  // namespace

TEST_F(SoundTest, ShortEffectPlaysOnceAndReportsItsEndOnce) {
  ASSERT_TRUE(mInitialised);
  TSoundPtr effect = TSound::Get(Tone("tip.ogg", Spec(0.3, 440)).c_str(), true, kSoundTypeEffects);
  ASSERT_TRUE(effect);
  RecordingListener listener;
  int channel = effect->Play(false);
  ASSERT_EQ(channel, 0);
  // With no next sound this only asks for a report of the end. It has to follow Play, which hands
  // out the channel.
  effect->QueueNext(channel, &listener, nullptr);
  // The tone lasts 0.3 s; the rest of the time lets the stream drain and be released, which the
  // zero counts below depend on.
  Run(4000);

  long first = FirstLoud(mMix, kLoud), last = LastLoud(mMix, kLoud);
  EXPECT_LE(first, 3);  // the sine starts at 0
  EXPECT_NEAR(last, 0.3 * 44100, 100);
  EXPECT_EQ(mManager->GetActiveStreamCount(), 0);
  EXPECT_EQ(mManager->GetRetiredStreamCount(), 0);
  ASSERT_EQ(listener.mReports.size(), 1u);
  EXPECT_EQ(listener.mReports[0].sound, effect.get());
  EXPECT_EQ(listener.mReports[0].channel, channel);
  EXPECT_EQ(listener.mReports[0].next, nullptr);
  EXPECT_EQ(listener.mReports[0].thread, std::this_thread::get_id());
  EXPECT_FALSE(effect->HasChannel(channel));
  // The registration goes with the finished channel, so nothing still refers to the listener when
  // it leaves scope.
  EXPECT_EQ(listener.GetRegistrationCount(), 0);
}

TEST_F(SoundTest, PausedShortEffectWaitsAndResumesWhereItStopped) {
  ASSERT_TRUE(mInitialised);
  TSoundPtr effect = TSound::Get(Tone("ding.ogg", Spec(0.6, 440)).c_str(), true, kSoundTypeEffects);
  ASSERT_TRUE(effect);
  int channel = effect->Play(false);
  Run(200);
  EXPECT_TRUE(effect->Pause(true, channel));
  size_t pausedAt = Frames();
  Run(5000);  // far longer than the drain: a paused one-shot is not finished
  EXPECT_TRUE(effect->HasChannel(channel));
  EXPECT_EQ(mManager->GetActiveStreamCount(), 1);
  size_t resumedAt = Frames();
  EXPECT_LT(LongestQuietRun(mMix, pausedAt, resumedAt - 1, kLoud), resumedAt - pausedAt + 1);
  EXPECT_LT(Rms(mMix, pausedAt, resumedAt - pausedAt), 1.0);
  EXPECT_TRUE(effect->Pause(false, channel));
  Run(3000);

  // The second part continues the tone where the first stopped: together they are the sound.
  std::vector<int16_t> joined(mMix.begin(), mMix.begin() + static_cast<long>(2 * pausedAt));
  joined.insert(joined.end(), mMix.begin() + static_cast<long>(2 * resumedAt), mMix.end());
  const auto& pcm = effect->GetData()->mSource.mPcm;
  auto* source = reinterpret_cast<const int16_t*>(pcm.data());
  // The source is mono with two bytes a sample, so half the byte count is the frame count, while
  // joined is stereo and is read at 2 * f.
  size_t frames = pcm.size() / 2;
  // Exact equality works because full volume leaves samples unchanged. The pause came at frame
  // 8820 (four steps of 2205), so from f = 9009 on the checks lie past the joint, where a lost or
  // repeated frame would shift the samples.
  for (size_t f = 0; f < frames; f += 1001) ASSERT_EQ(joined[2 * f], source[f]) << f;
  EXPECT_NEAR(LastLoud(joined, kLoud), 0.6 * 44100, 100);
  EXPECT_FALSE(effect->HasChannel(channel));
}

TEST_F(SoundTest, ChainedStreamsPlayWithoutAGapAndReportInOrder) {
  ASSERT_TRUE(mInitialised);
  TSoundPtr a = TSound::Get(Tone("a1.ogg", Spec(1.5, 440)).c_str(), false, kSoundTypeMusic);
  TSoundPtr b = TSound::Get(Tone("a2.ogg", Spec(1.2, 660)).c_str(), false, kSoundTypeMusic);
  TSoundPtr c = TSound::Get(Tone("a3.ogg", Spec(0.8, 880)).c_str(), false, kSoundTypeMusic);
  ASSERT_TRUE(a && b && c);
  RecordingListener listener;
  listener.mThen = c;  // when b starts, c is queued after it, as the playlist does
  int channelA = a->Play(false);
  a->QueueNext(channelA, &listener, b);
  Run(7000);

  long first = FirstLoud(mMix, kLoud), last = LastLoud(mMix, kLoud);
  EXPECT_LE(first, 3);  // the sine starts at 0
  // The three tones add up to 3.5 s, or 154350 frames; silence between them would push the end
  // back.
  EXPECT_NEAR(last, (1.5 + 1.2 + 0.8) * 44100, 200);
  // Ordinary zero crossings stay quiet for only a few frames, so a run of 10 or more means a gap
  // at a handover.
  EXPECT_LT(LongestQuietRun(mMix, static_cast<size_t>(first), static_cast<size_t>(last), kLoud), 10u);
  // The tones cover frames 0 to 66150, 66150 to 119070 and 119070 to 154350, and each window lies
  // within one of them.
  EXPECT_NEAR(ToneFrequency(mMix, 22050, 44100), 440.0, 2.0);
  EXPECT_NEAR(ToneFrequency(mMix, 75000, 35000), 660.0, 2.0);
  EXPECT_NEAR(ToneFrequency(mMix, 125000, 25000), 880.0, 2.0);

  // Two handovers make two reports. QueueNext was never called on c, and its end adds none.
  ASSERT_EQ(listener.mReports.size(), 2u);
  EXPECT_EQ(listener.mReports[0].sound, a.get());
  EXPECT_EQ(listener.mReports[0].channel, channelA);
  EXPECT_EQ(listener.mReports[0].next, b.get());
  EXPECT_EQ(listener.mReports[1].sound, b.get());
  // The channel announced for b at the first handover must be the one b later reports as finished.
  EXPECT_EQ(listener.mReports[1].channel, listener.mReports[0].nextChannel);
  EXPECT_EQ(listener.mReports[1].next, c.get());
  for (const Report& r : listener.mReports) EXPECT_EQ(r.thread, std::this_thread::get_id());
  EXPECT_EQ(a->GetOpenChannelCount() + b->GetOpenChannelCount() + c->GetOpenChannelCount(), 0);
  EXPECT_EQ(mManager->GetActiveStreamCount(), 0);
}

TEST_F(SoundTest, QueueAfterTheStreamDrainedStartsTheNextAtOnceAndStillReports) {
  ASSERT_TRUE(mInitialised);
  TSoundPtr a = TSound::Get(Tone("intro.ogg", Spec(1.2, 440)).c_str(), false, kSoundTypeMusic);
  TSoundPtr b = TSound::Get(Tone("next.ogg", Spec(1.2, 660)).c_str(), false, kSoundTypeMusic);
  ASSERT_TRUE(a && b);
  int channelA = a->Play(false);
  Run(5000);
  EXPECT_FALSE(a->HasChannel(channelA));  // drained and gone
  size_t queuedAt = Frames();
  RecordingListener listener;
  // The channel is already gone, yet the call is accepted: b opens its channel at once, before any
  // Run, and the report follows during the next one.
  a->QueueNext(channelA, &listener, b);
  EXPECT_EQ(b->GetOpenChannelCount(), 1);
  Run(3000);
  ASSERT_EQ(listener.mReports.size(), 1u);
  EXPECT_EQ(listener.mReports[0].sound, a.get());
  EXPECT_EQ(listener.mReports[0].next, b.get());
  // Copying from queuedAt makes positions relative to the call, so b has to be heard within the
  // first few frames.
  std::vector<int16_t> after(mMix.begin() + static_cast<long>(2 * queuedAt), mMix.end());
  EXPECT_LE(FirstLoud(after, kLoud), 3);
  EXPECT_NEAR(ToneFrequency(after, 4410, 30000), 660.0, 2.0);
}

TEST_F(SoundTest, TrackQueuedWhileTheStreamDrainsPlaysToItsEnd) {
  ASSERT_TRUE(mInitialised);
  TSoundPtr a = TSound::Get(Tone("short.ogg", Spec(1.2, 440)).c_str(), false, kSoundTypeMusic);
  TSoundPtr b = TSound::Get(Tone("long.ogg", Spec(1.8, 660)).c_str(), false, kSoundTypeMusic);
  int channelA = a->Play(false);
  // 1400 ms are 61740 frames and a ends at 52920, which leaves 8820 frames of silence while its
  // channel is still open.
  Run(1400);  // a has ended; its stream is writing silence
  EXPECT_TRUE(a->HasChannel(channelA));
  RecordingListener listener;
  a->QueueNext(channelA, &listener, b);
  size_t queuedAt = Frames();
  Run(6000);
  std::vector<int16_t> after(mMix.begin() + static_cast<long>(2 * queuedAt), mMix.end());
  long first = FirstLoud(after, kLoud), last = LastLoud(after, kLoud);
  ASSERT_GE(first, 0);
  // 1.8 s are 79380 frames. Measuring from the first loud frame leaves out any delay before b
  // starts.
  EXPECT_NEAR(last - first, 1.8 * 44100, 200);  // the whole of b, not cut by a's drain
  EXPECT_EQ(listener.mReports.size(), 1u);
  EXPECT_EQ(mManager->GetActiveStreamCount(), 0);
}

TEST_F(SoundTest, ReplacingAQueuedTrackDropsItsChannel) {
  ASSERT_TRUE(mInitialised);
  TSoundPtr a = TSound::Get(Tone("first.ogg", Spec(1.5, 440)).c_str(), false, kSoundTypeMusic);
  TSoundPtr b = TSound::Get(Tone("dropped.ogg", Spec(1.0, 550)).c_str(), false, kSoundTypeMusic);
  TSoundPtr c = TSound::Get(Tone("kept.ogg", Spec(1.0, 880)).c_str(), false, kSoundTypeMusic);
  RecordingListener listener;
  int channelA = a->Play(false);
  a->QueueNext(channelA, &listener, b);
  EXPECT_EQ(b->GetOpenChannelCount(), 1);
  // The second call replaces b before it was heard, and its channel must close right here rather
  // than when a ends.
  a->QueueNext(channelA, &listener, c);
  EXPECT_EQ(b->GetOpenChannelCount(), 0);
  EXPECT_FALSE(b->Stop(-1));  // nothing of b is left to stop
  EXPECT_EQ(listener.GetRegistrationCount(), 2);  // (a, channel) and (c, channel)
  Run(4000);
  // a ends at frame 66150 and c at 110250, so this window holds c alone; b would have shown up as
  // 550 Hz.
  EXPECT_NEAR(ToneFrequency(mMix, 70000, 35000), 880.0, 2.0);
  ASSERT_EQ(listener.mReports.size(), 1u);
  EXPECT_EQ(listener.mReports[0].next, c.get());
}

TEST_F(SoundTest, VolumesGiveTheExpectedLevels) {
  ASSERT_TRUE(mInitialised);
  TSoundPtr tone = TSound::Get(Tone("loop.ogg", Spec(2.0, 440)).c_str(), true, kSoundTypeEffects);
  // The same tone under another type, so that a level differs only through the volume of its type.
  TSoundPtr other = TSound::Get(Tone("loop.ogg", Spec(2.0, 440)).c_str(), true, kSoundTypeDefault);
  ASSERT_TRUE(tone && other);
  EXPECT_FLOAT_EQ(mManager->GetVolume(kSoundTypeEffects), 1.0f);  // no entry: the master volume
  // Looped, because the five runs that follow take 2.5 s and the tone lasts only 2 s.
  tone->Play(true);
  Run(500);
  // Skips the first step and measures 17640 frames, exactly 176 periods of 440 Hz, so no partial
  // period skews the reference level.
  double full = Rms(mMix, 2205, 17640);
  ASSERT_GT(full, 10000.0);

  struct Case {
    float master, effects;
    int32_t attenuation;  // hundredths of a decibel
  };
  // The attenuation is -5000 * (1 - master * effects): 0.8 * 0.5 = 0.4 gives -3000. A product of 0
  // is the exception and means silence at -10000.
  for (Case c : {Case{1.0f, 0.5f, -2500}, Case{0.8f, 0.5f, -3000}, Case{1.0f, 0.9f, -500}, Case{1.0f, 0.0f, -10000}}) {
    mManager->SetMasterVolume(c.master);
    mManager->SetVolume(kSoundTypeEffects, c.effects);
    EXPECT_FLOAT_EQ(mManager->GetVolume(kSoundTypeEffects), c.master * c.effects);
    size_t at = Frames();
    Run(500);
    // Dividing by 2000 turns hundredths of a decibel into an amplitude exponent: -2500 is -25 dB,
    // a factor of about 0.056.
    double expected = full * std::pow(10.0, c.attenuation / 2000.0);
    if (c.attenuation == -10000) expected = 0.0;
    EXPECT_NEAR(Rms(mMix, at, 22050), expected, full * 0.01 + 1.0) << c.effects;
  }
  // Type 0 without an entry follows the master volume alone.
  mManager->SetMasterVolume(0.5f);
  // The effect is stopped first so that the mix holds only the tone of type 0.
  tone->Stop(-1);
  other->Play(true);
  size_t at = Frames();
  Run(500);
  EXPECT_NEAR(Rms(mMix, at, 22050), full * std::pow(10.0, -2500 / 2000.0), full * 0.01);
}

TEST_F(SoundTest, PlayerPauseOutlastsDeactivationWhileSuspendedStreamsResume) {
  ASSERT_TRUE(mInitialised);
  TSoundPtr music = TSound::Get(Tone("m.ogg", Spec(3.0, 440)).c_str(), false, kSoundTypeMusic);
  TSoundPtr effect = TSound::Get(Tone("e.ogg", Spec(3.0, 660)).c_str(), true, kSoundTypeEffects);
  int m = music->Play(true);
  int e = effect->Play(true);
  // Two separate reasons to be silent: the music is paused by type, while deactivation suspends
  // both. Activation may lift only the second.
  mManager->PauseType(true, kSoundTypeMusic);
  mManager->SetActive(false);
  size_t at = Frames();
  Run(300);
  EXPECT_LT(Rms(mMix, at, 13230), 1.0);  // both silent
  mManager->SetActive(true);
  at = Frames();
  Run(500);
  EXPECT_NEAR(ToneFrequency(mMix, at, 22050), 660.0, 2.0);  // only the effect came back
  mManager->PauseType(false, kSoundTypeMusic);
  at = Frames();
  Run(500);
  // Tones of different frequency add in power, so two equal ones give about 1.41 times the level
  // of one. The factor 1.3 lies between one tone and two.
  EXPECT_GT(Rms(mMix, at, 22050), 1.3 * 0.5 * 32767 / std::sqrt(2.0));  // both play
  EXPECT_TRUE(music->HasChannel(m) && effect->HasChannel(e));

  // Played while inactive: it waits for the activation.
  music->Stop(-1);
  effect->Stop(-1);
  mManager->SetActive(false);
  effect->Play(false);
  at = Frames();
  Run(300);
  EXPECT_LT(Rms(mMix, at, 13230), 1.0);
  mManager->SetActive(true);
  at = Frames();
  Run(300);
  // A single tone at amplitude 0.5 has a level of about 11585, so 10000 shows it playing at full
  // volume.
  EXPECT_GT(Rms(mMix, at, 13230), 10000.0);
}

TEST_F(SoundTest, TheSoundLockIsRecursiveAndCounted) {
  EXPECT_EQ(mManager->GetLockDepth(), 0);
  mManager->Lock();
  mManager->Lock();
  EXPECT_EQ(mManager->GetLockDepth(), 2);
  int seen = 0;
  // While this thread holds the lock, another one gets -1 instead of a depth. The join comes
  // before seen is read, so the two threads don't race on it.
  std::thread other([&] { seen = mManager->GetLockDepth(); });  // held elsewhere
  other.join();
  EXPECT_EQ(seen, -1);
  mManager->Unlock();
  mManager->Unlock();
  EXPECT_EQ(mManager->GetLockDepth(), 0);
}

class ScreenSaverSoundTest : public SoundTest {
 protected:
  void SetUp() override {
    // Must be set before the base SetUp, which copies it into the platform data ahead of the
    // manager's Init.
    mScreenSaver = true;
    SoundTest::SetUp();
  }
};

TEST_F(ScreenSaverSoundTest, NothingPlaysAndNothingLeaks) {
  EXPECT_FALSE(mInitialised);
  TSoundPtr effect = TSound::Get(Tone("s.ogg", Spec(0.5, 440)).c_str(), true, kSoundTypeEffects);
  ASSERT_TRUE(effect);
  // Loading a sound still works here; only Play refuses, with -1 for one-shots and loops alike,
  // and no channel may stay open.
  EXPECT_EQ(effect->Play(false), -1);
  EXPECT_EQ(effect->Play(true), -1);
  Run(200);
  EXPECT_EQ(mManager->GetActiveStreamCount(), 0);
  EXPECT_EQ(mManager->GetRetiredStreamCount(), 0);
  EXPECT_EQ(effect->GetOpenChannelCount(), 0);
  EXPECT_FALSE(mManager->Init(nullptr));  // a second Init starts no second thread
}
