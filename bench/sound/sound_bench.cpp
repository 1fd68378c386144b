// Mixing and refill cost of 16 playing channels (12 in-memory effects, 4 streams), as a share of one core.
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "oggtone.h"
#include "platform.h"
#include "platform/os/ostime.h"
#include "sound.h"
#include "soundmanager.h"

namespace {
// CPU time of the calling thread alone, so waiting and other processes do not add to the measured
// cost.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Simulated time in milliseconds; it moves only when the loop in main advances it, so the run need
// not wait for real time.
std::atomic<uint32_t> gNow{1000};
uint32_t FakeTime() { return gNow.load(); }
}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
  std::string folder = MakeTempFolder();
  // Set before the platform is created, so that anything looking up the user data folder from then
  // on finds the temporary one.
  setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
  OsSetTimeSource(FakeTime);

  int code = 0;
  TPlatformData* data = CreatePlatformData("", 0, true, &code);
  auto* platform = new TPlatform(data);
  if (chdir(folder.c_str()) != 0) return 1;
  TSoundManager::TOptions options;
  options.mManualDevice = true;
  options.mManualTicking = true;
  auto* manager = new TSoundManager(platform, options);
  data->mSoundManager = manager;
  manager->Init(nullptr);

  std::vector<TSoundPtr> sounds;
  for (int i = 0; i < 16; ++i) {
    bool stream = i >= 12;
    TToneParams spec;
    spec.mChannels = stream ? 2 : 1;
    // Every third tone, channels 0, 3, 6, 9, 12 and 15, has the lower rate, so effects and streams
    // are both covered.
    spec.mRate = i % 3 == 0 ? 22050 : 44100;  // some resampling too
    spec.mSeconds = stream ? 20.0 : 1.5;
    spec.mFrequency = 220.0 + 40.0 * i;
    spec.mAmplitude = 0.05;
    std::string path = "tone" + std::to_string(i) + ".ogg";
    WriteToneOgg(folder + "/" + path, spec);
    TSoundPtr sound = TSound::Get(path.c_str(), !stream, stream ? kSoundTypeMusic : kSoundTypeEffects);
    // A channel that fails to play would make the cost look lower, so the run ends instead.
    if (!sound || sound->Play(true) < 0) {
      std::fprintf(stderr, "could not play %s\n", path.c_str());
      return 1;
    }
    sounds.push_back(sound);
  }

  constexpr int kFrames = 2205;  // 50 ms
  std::vector<int16_t> out(2 * kFrames);
  double mixing = 0.0, refill = 0.0;
  // Twenty steps of 50 ms make one second of audio; the default of 120 seconds takes 2400 steps.
  const int steps = seconds * 20;
  for (int step = 0; step < steps; ++step) {
    double t0 = ThreadSeconds();
    manager->MixFrames(out.data(), kFrames);
    double t1 = ThreadSeconds();
    // The clock advances by the length just mixed, so Tick sees time and audio move together.
    gNow += 50;
    manager->Tick();
    manager->DispatchCompletions();
    double t2 = ThreadSeconds();
    mixing += t1 - t0;
    refill += t2 - t1;
  }
  std::printf("channels: 16 (12 effects, 4 streams), audio: %d s\n", seconds);
  // CPU seconds over audio seconds: 1.2 s spent on 120 s of audio is 1% of a core.
  std::printf("mixing: %.3f s cpu = %.3f%% of one core\n", mixing, 100.0 * mixing / seconds);
  std::printf("refill: %.3f s cpu = %.3f%% of one core\n", refill, 100.0 * refill / seconds);
  std::printf("total:  %.3f%% of one core (target < 2%%)\n", 100.0 * (mixing + refill) / seconds);
  // The sounds are let go while the platform still exists, and the fake clock stays in place until
  // the platform is gone.
  sounds.clear();
  delete platform;
  OsSetTimeSource({});
  std::filesystem::remove_all(folder);
  return 0;
}
