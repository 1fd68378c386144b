// Test fixture: a platform with a sound manager on the manual device, on a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "debug.h"
#include "oggtone.h"
#include "platform.h"
#include "platform/os/ostime.h"
#include "sound.h"
#include "soundmanager.h"

class SoundTest : public ::testing::Test {
 protected:
  static constexpr int kStepMs = 50;
  static constexpr int kStepFrames = 2205;

  void SetUp() override {
    mFolder = MakeTempFolder();
    ASSERT_FALSE(mFolder.empty());
    setenv("XDG_DATA_HOME", (mFolder + "/home").c_str(), 1);
    Now() = 100000;
    OsSetTimeSource([] { return Now().load(); });
    int code = 0;
    TPlatformData* data = CreatePlatformData("", 0, true, &code);
    ASSERT_NE(data, nullptr);
    mPlatform = new TPlatform(data);
    // Sounds are data files: names relative to the current folder (no absolute names).
    ASSERT_EQ(chdir(mFolder.c_str()), 0);
    data->mScreenSaver = mScreenSaver;
    TSoundManager::TOptions options;
    options.mManualDevice = true;
    options.mManualTicking = true;
    mManager = new TSoundManager(mPlatform, options);
    data->mSoundManager = mManager;
    mInitialised = mManager->Init(nullptr);
  }

  void TearDown() override {
    delete mPlatform;  // deletes the manager too
    OsSetTimeSource({});
    std::filesystem::remove_all(mFolder);
  }

  static std::atomic<uint32_t>& Now() {
    static std::atomic<uint32_t> now{0};
    return now;
  }

  // Mixes ms of output in 50 ms steps; after each step the clock moves on, the manager ticks
  // and the main thread's dispatch runs, as the sound thread and the event loop would.
  void Run(int ms) {
    for (int t = 0; t < ms; t += kStepMs) {
      size_t at = mMix.size();
      mMix.resize(at + 2 * kStepFrames);
      mManager->MixFrames(mMix.data() + at, kStepFrames);
      Now() += kStepMs;
      mManager->Tick();
      mManager->DispatchCompletions();
    }
  }

  std::string Tone(const std::string& name, const TToneParams& spec) {
    EXPECT_TRUE(WriteToneOgg(mFolder + "/" + name, spec));
    return name;
  }

  static std::string ReadLog() {
    std::vector<uint8_t> bytes = ReadFileBytes(LogGetPath().CStr());
    return std::string(bytes.begin(), bytes.end());
  }

  size_t Frames() const { return mMix.size() / 2; }

  bool mScreenSaver = false;
  bool mInitialised = false;
  std::string mFolder;
  TPlatform* mPlatform = nullptr;
  TSoundManager* mManager = nullptr;
  std::vector<int16_t> mMix;
};
