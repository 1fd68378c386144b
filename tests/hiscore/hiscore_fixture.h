// A high-score client in a temporary folder, talking to the tests' own service.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "hiscoreclient.h"
#include "httprequest.h"
#include "test_hiscore_service.h"
#include "test_http_server.h"

// Requests travel over real HTTP: the client polls, the server passes each query to mService, and
// the reply comes back to be parsed. The client learns the address from hiscoreserver.txt, so that
// file has to be written before Client() is first called.
class HiscoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = std::string(TB_TEST_BINARY_DIR) + "/hs_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(mFolder);
    mkdir(mFolder.c_str(), 0700);
    // getcwd allocates the buffer here, and TearDown frees it.
    mOldFolder = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(mFolder.c_str()), 0);
    mService = std::make_unique<TTestHiscoreService>(TB_HISCORE_KEY);
    // The handler uses mService, which must exist before the server starts and outlive it.
    mServer = std::make_unique<TTestHttpServer>([this](const TTestRequest& r) {
      bool hang = false;
      int delay = 0;
      std::string body = mService->Handle(ParseForm(r.mQuery), hang, delay);
      return TTestReply{200, body, delay, hang};
    });
    std::ofstream(mFolder + "/hiscoreserver.txt") << mServer->BaseUrl() << "/go/hiscore\r\n";
  }
  // The client goes first, while its server still exists; the server goes before the service that
  // it calls.
  void TearDown() override {
    mClient.reset();
    mServer.reset();
    chdir(mOldFolder);
    free(mOldFolder);
  }
  // Built on first use, so a test can still place a settings file in the folder.
  THiscoreClient& Client() {
    if (!mClient) {
      mClient = std::make_unique<THiscoreClient>("zandriktrot2", TB_HISCORE_KEY, "1.0.0.0", true, mFolder.c_str());
      mClient->SetParameter(THiscoreClient::kParamPlayer, "Ann");
      mClient->SetParameter(THiscoreClient::kParamGameType, "zandriktrot2_career");
    }
    return *mClient;
  }
  void Reopen() { mClient.reset(); }
  // Gives up after 8 seconds and then returns kPollWorking, so a stuck request fails the check
  // instead of blocking the run.
  int Wait(std::string* error = nullptr, bool* accepted = nullptr) {
    char text[256] = {0};
    auto start = std::chrono::steady_clock::now();
    int r;
    while ((r = Client().Poll(text, sizeof text, accepted)) == THiscoreClient::kPollWorking &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(8))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (error) *error = text;
    return r;
  }

  std::string mFolder;
  char* mOldFolder = nullptr;
  std::unique_ptr<TTestHiscoreService> mService;
  std::unique_ptr<TTestHttpServer> mServer;
  std::unique_ptr<THiscoreClient> mClient;
};
