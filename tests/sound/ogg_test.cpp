// Loading sounds: decoding, the cache key with its "group=" option, bad files, and the readers.
#include "sound_fixture.h"

#include <cmath>
#include <cstring>

#include "platform/sounddata.h"

namespace {
uint32_t ExpectedPcmBytes(double seconds, int rate, int channels) {
  uint32_t frame = static_cast<uint32_t>(channels) * 2;
  return static_cast<uint32_t>(std::trunc((seconds + 0.1) * rate * frame)) / frame * frame;
}
}  // namespace

TEST_F(SoundTest, DecodesWholeFramesOfKnownLength) {
  struct Case {
    int rate, channels;
  };
  // At 11,025 Hz in stereo the padded size falls inside a frame; it is rounded down.
  for (Case c : {Case{44100, 1}, Case{11025, 2}, Case{22050, 2}}) {
    TToneParams spec;
    spec.mRate = c.rate;
    spec.mChannels = c.channels;
    spec.mSeconds = 0.5;
    std::string path = Tone("tone" + std::to_string(c.rate) + ".ogg", spec);
    TSoundPtr sound = TSound::Get(path.c_str(), true, kSoundTypeEffects);
    ASSERT_TRUE(sound) << c.rate;
    EXPECT_EQ(sound->GetSampleRate(), c.rate);
    EXPECT_EQ(sound->GetChannels(), c.channels);
    EXPECT_NEAR(sound->GetDuration(), 0.5, 1e-3);
    const TOggSource& source = sound->GetData()->mSource;
    EXPECT_EQ(source.mPcmBytes % (c.channels * 2), 0u);
    EXPECT_EQ(source.mPcmBytes, ExpectedPcmBytes(sound->GetDuration(), c.rate, c.channels));
    // The tone itself: 440 Hz over its middle, silence in the padding after it.
    std::vector<int16_t> left;
    auto* pcm = reinterpret_cast<const int16_t*>(source.mPcm.data());
    for (uint32_t f = 0; f < source.mPcmBytes / (c.channels * 2); ++f) {
      left.push_back(pcm[f * c.channels]);
      left.push_back(0);
    }
    EXPECT_NEAR(ToneFrequency(left, c.rate / 10, c.rate / 4, c.rate), 440.0, 2.0);
    EXPECT_NEAR(Rms(left, c.rate / 10, c.rate / 4), 0.5 * 32767 / std::sqrt(2.0), 500.0);
    EXPECT_LT(Rms(left, c.rate * 52 / 100, c.rate / 20), 50.0);
  }
}

TEST_F(SoundTest, CacheKeyCarriesTheGroupOption) {
  std::string path = Tone("music.ogg", TToneParams());
  TSoundPtr a = TSound::Get((path + "?group=777").c_str(), false, 0);
  TSoundPtr b = TSound::Get(path.c_str(), false, 777);
  TSoundPtr c = TSound::Get(path.c_str(), true, 777);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->GetSoundType(), 777);
  EXPECT_EQ(a->GetFileName(), TString(path.c_str()));
  EXPECT_TRUE(a->IsKindOf(TAsset::ClassId()) && a->IsKindOf(TSound::ClassId()));
  boost::weak_ptr<TSound> old = a;
  a.reset();
  b.reset();
  EXPECT_TRUE(old.expired());  // the cache holds no reference
  EXPECT_TRUE(TSound::Get(path.c_str(), false, 777));

  // An asset holder given a bare sound name keeps it, in memory with the holder's type.
  TAssetHolder holder;
  holder.Hold(path.c_str());
  boost::shared_ptr<TAsset> held = holder.Find(path.c_str());
  ASSERT_TRUE(held && held->IsKindOf(TSound::ClassId()));
  EXPECT_EQ(boost::static_pointer_cast<TSound>(held)->GetSoundType(), kSoundTypeHeld);
  EXPECT_TRUE(boost::static_pointer_cast<TSound>(held)->IsInMemory());
}

TEST_F(SoundTest, BadNamesAndDamagedFilesFailWithALogLine) {
  TToneParams spec;
  spec.mSeconds = 2.0;
  std::vector<uint8_t> good = ReadFileBytes(Tone("good.ogg", spec));
  ASSERT_GT(good.size(), 4000u);
  std::vector<uint8_t> garbage(5000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7919 % 251);
  WriteFileBytes(mFolder + "/garbage.ogg", garbage);
  WriteFileBytes(mFolder + "/empty.ogg", {});
  WriteFileBytes(mFolder + "/headers.ogg", std::vector<uint8_t>(good.begin(), good.begin() + 100));

  struct Case {
    std::string name;  // empty: a null name
    std::string line;
  };
  std::vector<Case> cases = {
      {"", "Requested NULL sound"},
      {"tone.wav", "Sound file is not an .ogg file: tone.wav"},
      {"audio/nothere.ogg?group=3", "OGG file not found: audio/nothere.ogg"},
      {"garbage.ogg", "OGG file could not be opened"},
      {"empty.ogg", "OGG file could not be opened"},
      {"headers.ogg", "OGG file could not be opened"},
  };
  for (const Case& c : cases) {
    for (bool inMemory : {true, false}) {
      size_t before = ReadLog().size();
      TSoundPtr sound = TSound::Get(c.name.empty() ? nullptr : c.name.c_str(), inMemory, 0);
      EXPECT_FALSE(sound) << c.name;
      EXPECT_NE(ReadLog().find(c.line, before), std::string::npos) << c.line;
    }
  }

  // Cut inside the audio, or with bytes flipped: it may load (shorter) or fail, never crash or hang.
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> flipped = good;
  for (size_t i = 3500; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
  WriteFileBytes(mFolder + "/cut.ogg", cut);
  WriteFileBytes(mFolder + "/flipped.ogg", flipped);
  for (const char* name : {"/cut.ogg", "/flipped.ogg"}) {
    for (bool inMemory : {true, false}) {
      TSoundPtr sound = TSound::Get(name + 1, inMemory, 0);
      if (!sound) continue;
      EXPECT_LE(sound->GetDuration(), 2.0);
      int channel = sound->Play(false);
      EXPECT_GE(channel, 0);
      Run(4000);
      EXPECT_FALSE(sound->HasChannel(channel)) << name;  // it ended
    }
  }
}

TEST_F(SoundTest, ReadersLoopWithoutRecursingAndKeepTheirOwnDecoder) {
  TToneParams spec;
  spec.mSeconds = 0.2;
  TSoundPtr effect = TSound::Get(Tone("short.ogg", spec).c_str(), true, 0);
  ASSERT_TRUE(effect);
  const uint32_t pcm = effect->GetData()->mSource.mPcmBytes;

  // A looping sound shorter than the read is repeated within one read.
  TOggReader reader(effect->GetData());
  std::vector<uint8_t> buffer(pcm * 3 + 100);
  uint32_t got = 0;
  EXPECT_TRUE(reader.Read(static_cast<uint32_t>(buffer.size()), buffer.data(), &got, true));
  EXPECT_EQ(got, buffer.size());
  EXPECT_EQ(std::memcmp(buffer.data(), buffer.data() + pcm, pcm), 0);
  EXPECT_EQ(std::memcmp(buffer.data(), buffer.data() + 2 * pcm, 100), 0);
  // Without looping it ends.
  TOggReader once(effect->GetData());
  EXPECT_FALSE(once.Read(static_cast<uint32_t>(buffer.size()), buffer.data(), &got, false));
  EXPECT_EQ(got, pcm);

  // A looping source that yields nothing after its rewind ends instead of recursing.
  auto empty = std::make_shared<TSoundData>();
  empty->mSource.mInMemory = true;
  TOggReader nothing(empty);
  EXPECT_FALSE(nothing.Read(4096, buffer.data(), &got, true));
  EXPECT_EQ(got, 0u);

  // Streamed: every reader decodes on its own, so two channels never share one position.
  spec.mSeconds = 1.0;
  TSoundPtr music = TSound::Get(Tone("stream.ogg", spec).c_str(), false, kSoundTypeMusic);
  ASSERT_TRUE(music);
  TOggReader first(music->GetData()), second(music->GetData());
  ASSERT_TRUE(first.Open() && second.Open());
  std::vector<uint8_t> a(20000), b(20000);
  EXPECT_TRUE(first.Read(20000, a.data(), &got, false));
  EXPECT_TRUE(first.Read(20000, b.data(), &got, false));
  EXPECT_TRUE(second.Read(20000, b.data(), &got, false));
  EXPECT_EQ(a, b);
  // A streamed loop wraps back to the start within one read.
  std::vector<uint8_t> whole(200000), again(20000);
  TOggReader looping(music->GetData());
  ASSERT_TRUE(looping.Open());
  EXPECT_TRUE(looping.Read(88200, whole.data(), &got, true));  // exactly the sound
  EXPECT_TRUE(looping.Read(20000, again.data(), &got, true));
  EXPECT_EQ(again, a);
}
