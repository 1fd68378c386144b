// A platform for data-service tests: private data home, program folder and assets in a temp dir.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform.h"

// Builds a private folder tree under a new temporary root, creates platform data and a TPlatform
// over it, and removes the tree after the test. The data home and strings.xml are in place before
// the data is created, and the folder fields are redirected before the platform is constructed.
// The two text helpers work in binary mode, so bytes pass unchanged.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tbdataXXXXXX";
    mRoot = mkdtemp(tmpl);
    mProgram = mRoot + "/prog/";
    mkdir(mProgram.c_str(), 0700);
    mkdir((mProgram + "assets").c_str(), 0700);
    setenv("XDG_DATA_HOME", (mRoot + "/home").c_str(), 1);
    WriteText(mProgram + "assets/strings.xml",
              "<Row><Cell><Data>windowtitle</Data></Cell><Cell><Data>Test Title</Data></Cell></Row>");
    int code = 0;
    mData = CreatePlatformData(TString(mCommandLine.c_str()), 1, true, &code);
    ASSERT_NE(mData, nullptr);
    mData->mProgramFolder = mProgram.c_str();
    mData->mProgramPath = (mProgram + "Game.exe").c_str();
    mData->mAssetsFolder = (mProgram + "assets/").c_str();
    chdir(mProgram.c_str());
    mPlatform = new TPlatform(mData);
  }
  void TearDown() override {
    // Deleting null does nothing, so a test may delete the platform itself if it then clears the
    // pointer.
    delete mPlatform;
    std::system(("rm -rf " + mRoot).c_str());
  }

  // SetUp reads this, so a derived fixture has to fill it before calling the base SetUp.
  std::string mCommandLine;
  std::string mRoot, mProgram;
  TPlatformData* mData = nullptr;
  TPlatform* mPlatform = nullptr;
};
