// A platform on a scripted message source with its data folder in a temporary place.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fake_clock.h"
#include "platform.h"
#include "scripted_source.h"

// SetUp builds the platform data, swaps in the scripted source and then creates the platform and
// its window, so messages come from the script from the start. Tests feed that source and read
// results through Next.
class PlatformFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string home = std::string(TB_TEST_BINARY_DIR) + "/xdg_" + std::to_string(getpid());
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    int code = 0;
    mData = CreatePlatformData("", 1, true, &code);
    ASSERT_NE(mData, nullptr);
    auto source = std::make_unique<TScriptedSource>();
    // The raw pointer is taken before ownership moves to mData.
    mSource = source.get();
    mData->SetMessageSource(std::move(source));
    mPlatform = new TPlatform(mData);
    ASSERT_TRUE(mPlatform->CreateMainWindow());
  }
  void TearDown() override {
    delete mPlatform;
    EXPECT_EQ(GetPlatform(), nullptr);
  }
  TEvent Next() {
    TEvent e;
    mPlatform->GetEvent(e);
    return e;
  }
  // Bypasses the queue that Post fills.
  int64_t Send(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0) {
    return mSource->Send(TOsMessage{message, wparam, lparam});
  }

  // Being a member, it is installed before SetUp and outlives TearDown.
  TFakeClock mClock;
  TPlatformData* mData = nullptr;
  TPlatform* mPlatform = nullptr;
  TScriptedSource* mSource = nullptr;
};
