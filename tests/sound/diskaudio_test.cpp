// End to end on SDL's disk audio driver: the real device, the sound thread and the mixed output file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "oggtone.h"
#include "platform.h"
#include "platform/os/ossound.h"
#include "platform/os/ostime.h"
#include "platform/sound_glue.h"
#include "sound.h"
#include "soundmanager.h"

namespace {

// Plays sound through a complete platform object using SDL drivers that need no hardware. The
// first test chains two generated tones, lets the sound thread stream them while the test thread
// dispatches completions, then deletes the platform and measures the recorded mix. The listener
// stores its calls and their threads, so the test can check both the hand-over and where it was
// delivered. The second test checks which parts of the sound system exist with and without screen
// saver mode. The environment must be set before InitSound, because SDL picks its driver and
// output file from it when audio is opened.
class ChainListener : public TSoundListener {
 public:
  void OnSoundDone(TSound* sound, int channel, const TSoundPtr& next, int nextChannel) override {
    // The next sound is kept as a raw pointer for identity checks only, so the record does not
    // prolong its life.
    mCalls.push_back({sound, channel, next.get(), nextChannel});
    mThreads.push_back(std::this_thread::get_id());
  }
  struct Call {
    TSound* sound;
    int channel;
    TSound* next;
    int nextChannel;
  };
  std::vector<Call> mCalls;
  std::vector<std::thread::id> mThreads;
};

}  // namespace

TEST(SoundDiskAudio, ChainedStreamsReachTheOutputWithoutAGap) {
  std::string folder = MakeTempFolder();
  ASSERT_FALSE(folder.empty());
  std::string output = folder + "/mix.raw";
  setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);

  TToneParams first, second;
  first.mSeconds = 1.3;
  second.mSeconds = 1.1;
  second.mFrequency = 660.0;
  ASSERT_TRUE(WriteToneOgg(folder + "/a.ogg", first));
  ASSERT_TRUE(WriteToneOgg(folder + "/b.ogg", second));

  int code = 0;
  TPlatformData* data = CreatePlatformData("", 0, true, &code);
  ASSERT_NE(data, nullptr);
  auto* platform = new TPlatform(data);
  // The sounds are requested below by relative names, so the working directory must be the folder
  // that holds them.
  ASSERT_EQ(chdir(folder.c_str()), 0);
  platform->InitSound();
  TSoundManager* manager = platform->GetSoundManager();
  ASSERT_TRUE(manager && manager->IsInitialised());
  ASSERT_FALSE(manager->GetDevice()->IsManual());

  ChainListener listener;
  {
    // The inner scope drops both sound references before the platform is deleted.
    TSoundPtr a = TSound::Get("a.ogg", false, kSoundTypeMusic);
    TSoundPtr b = TSound::Get("b.ogg", false, kSoundTypeMusic);
    ASSERT_TRUE(a && b);
    int channel = a->Play(false);
    ASSERT_GE(channel, 0);
    // The follow-up is attached to a channel, so the first sound has to be playing already.
    a->QueueNext(channel, &listener, b);
    // The event loop's idle pass, for as long as the two tracks and their drain take.
    uint32_t start = OsTimeGetTime();
    // Unsigned subtraction keeps the elapsed time right if the millisecond counter wraps. The
    // 5-second cap bounds the wait; the tracks themselves take 2.4 seconds.
    while (OsTimeGetTime() - start < 5000 && manager->GetActiveStreamCount() > 0) {
      manager->DispatchCompletions();
      OsSleep(2);
    }
    // The last stream may finish after the loop's final dispatch, so anything still queued is
    // delivered here.
    manager->DispatchCompletions();
    EXPECT_EQ(manager->GetActiveStreamCount(), 0);
    // Only the first sound was given a listener, so the end of the second adds no call.
    ASSERT_EQ(listener.mCalls.size(), 1u);
    EXPECT_EQ(listener.mCalls[0].sound, a.get());
    EXPECT_EQ(listener.mCalls[0].channel, channel);
    EXPECT_EQ(listener.mCalls[0].next, b.get());
    EXPECT_EQ(listener.mThreads[0], std::this_thread::get_id());
  }
  delete platform;  // closes the device: the file is complete

  std::vector<uint8_t> bytes = ReadFileBytes(output);
  std::vector<int16_t> mix(bytes.size() / 2);
  std::memcpy(mix.data(), bytes.data(), mix.size() * 2);
  long loudFirst = FirstLoud(mix, 1000), loudLast = LastLoud(mix, 1000);
  ASSERT_GE(loudFirst, 0);
  // 2.4 s * 44100 is 105,840 frames. Padding played between the tracks would push the length past
  // the tolerance.
  EXPECT_NEAR(loudLast - loudFirst, (1.3 + 1.1) * 44100, 200);
  // A 440 Hz tone of this amplitude stays under 1000 for only about two frames around each zero
  // crossing, so a limit of 10 passes those and catches a real gap.
  EXPECT_LT(LongestQuietRun(mix, static_cast<size_t>(loudFirst), static_cast<size_t>(loudLast), 1000), 10u);
  EXPECT_NEAR(ToneFrequency(mix, static_cast<size_t>(loudFirst) + 4410, 44100), 440.0, 2.0);
  // The second tone begins near frame 57,330. The window from 62,000 to 97,000 lies wholly inside
  // it.
  EXPECT_NEAR(ToneFrequency(mix, static_cast<size_t>(loudFirst) + 62000, 35000), 660.0, 2.0);
  // A sine's RMS is its peak divided by the square root of 2: half of full scale gives about
  // 11,585.
  EXPECT_NEAR(Rms(mix, static_cast<size_t>(loudFirst) + 4410, 44100), 0.5 * 32767 / std::sqrt(2.0), 600.0);
  std::filesystem::remove_all(folder);
}

TEST(SoundDiskAudio, PlatformOpensTheDeviceExceptAsAScreenSaver) {
  std::string folder = MakeTempFolder();
  setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (bool saver : {false, true}) {
    int code = 0;
    TPlatformData* data = CreatePlatformData("", 0, true, &code);
    ASSERT_NE(data, nullptr);
    // The flag must be set before InitSound, which then leaves the manager without a device.
    data->mScreenSaver = saver;
    auto* platform = new TPlatform(data);
    platform->InitSound();
    TSoundManager* manager = platform->GetSoundManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->IsInitialised(), !saver);
    EXPECT_EQ(manager->GetDevice() != nullptr, !saver);
    // Volume and activity are kept by the manager, so these calls must work in both modes, even
    // with no device.
    SoundSetMasterVolume(platform, 0.25f);
    EXPECT_FLOAT_EQ(SoundGetMasterVolume(platform), 0.25f);
    SoundSetActive(platform, false);
    EXPECT_FALSE(manager->IsActive());
    SoundDispatchCompletions(platform);
    delete platform;  // the sound thread is joined before the device goes
  }
  std::filesystem::remove_all(folder);
}
