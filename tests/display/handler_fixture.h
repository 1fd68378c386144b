// A recording host, test textures and a log reader for the display handler tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "debug.h"
#include "platform/directx.h"
#include "platform/dx3ddisplayhandler.h"
#include "platform/dxhost.h"
#include "platform/dxtexturelink.h"
#include "platform/os/swfaults.h"
#include "tasks.h"

// Runs a display handler against a host that records requests instead of carrying them out. The
// handler asks TFakeHost about window, focus and time, which tests set as plain fields, and its
// requests come back as counters and lists. HandlerTest builds the handler on the first call of
// Handler(), links it to the host, and lets tests search the log file for the path taken. Faults
// and the simulated desktop live in the one TSwFaults instance shared by all tests, so they are
// reset before and after each test.
struct TExitCalled {
  int32_t mCode;
};

class TFakeHost : public TDxHost {
 public:
  // The host owns the tasks handed to AddRestoreTask. It never runs them, it only deletes them
  // here.
  ~TFakeHost() override {
    for (TTask* t : mTasks) delete t;
  }
  bool IsActive() override { return mActive; }
  bool IsForeground() override { return mForeground; }
  bool IsDrevoMode() override { return false; }
  bool IsHosted() override { return mHosted; }
  // A test has to set both flags to get a host window; mHostWindow alone has no effect.
  bool HasHostWindow() override { return mHosted && mHostWindow; }
  bool HostWindowIsWindow() override { return mHostAlive; }
  float HostScale() override { return 1.0f; }
  uint32_t Now() override { return mNow; }
  // mNow does not move with the sleep, so time stands still for the handler unless a test changes
  // it.
  void Sleep(uint32_t ms) override { mSlept += ms; }
  void CreateGuid(uint32_t words[4]) override {
    // Fixed words 1000 to 1003 (hex) in place of a random identifier, so that the mutex name in
    // the log can be compared as text.
    for (int i = 0; i < 4; ++i) words[i] = 0x1000u + i;
  }
  void ReleaseAssets() override { ++mReleases; }
  void RestoreAssets() override { ++mRestores; }
  bool HasAssets() override { return false; }
  bool HasWindowManager() override { return false; }
  bool MoviePlaying() override { return false; }
  bool In2d() override { return mIn2d; }
  void SetDisplayResetPending() override { ++mResets; }
  void RequestFullRedraw() override { ++mRedraws; }
  void AddRestoreTask(TTask* task) override { mTasks.push_back(task); }
  void SetDeviceLost() override {
    // Null until Handler() has built the handler or a test has set the pointer itself.
    if (mHandler) mHandler->SetDeviceLost();
  }
  void MessageBox(const char* text, int32_t icon) override {
    mBoxes.push_back(text);
    mIcons.push_back(icon);
  }
  void PostQuit() override { ++mQuits; }
  // Callers expect Exit not to return. Throwing keeps that promise and hands the exit code to the
  // test instead of ending the test program.
  void Exit(int32_t code) override { throw TExitCalled{code}; }
  void SetWindowStyle(TDxWindowStyle, bool) override {}
  void AttachToHost(bool) override {}
  void SizeWindowClient(int32_t, int32_t) override {}
  void GetWindowOrigin(int32_t* x, int32_t* y) override {
    *x = mWinX;
    *y = mWinY;
  }
  void CenterWindowOnMonitor(int32_t) override {}
  void ShowWindow(bool) override {}
  void GetMouseCanvas(int32_t* x, int32_t* y) override {
    *x = mMouseX;
    *y = mMouseY;
  }
  void ShowSystemCursor(bool show) override { mSystemCursor = show; }
  void PresentFront(TSwSurface&) override { ++mPresents; }

  bool mActive = true, mForeground = true, mHosted = false, mHostWindow = false, mHostAlive = true, mIn2d = true;
  // Atomic, like the mouse position and the redraw count, so that a test may use them while
  // another thread does. The other fields have no such protection.
  std::atomic<bool> mSystemCursor{true};
  uint32_t mNow = 1000, mSlept = 0;
  int32_t mWinX = 50, mWinY = 40;
  std::atomic<int32_t> mMouseX{100}, mMouseY{100};
  int mReleases = 0, mRestores = 0, mResets = 0, mQuits = 0, mPresents = 0;
  std::atomic<int> mRedraws{0};
  std::vector<std::string> mBoxes;
  std::vector<int32_t> mIcons;
  std::vector<TTask*> mTasks;
  TDisplayHandler* mHandler = nullptr;
};

class HandlerTest : public ::testing::Test {
 protected:
  // Tests that loop over cases call this again. It leaves the handler and the host's counters
  // alone, so they reset mHandler and clear those they need themselves.
  void SetUp() override {
    TSwFaults::Get().Reset();
    // The process id keeps test programs that run at the same time out of each other's logs.
    mLogDir = std::string(TB_TEST_BINARY_DIR) + "/handlerlog_" + std::to_string(getpid());
    LogInit(mLogDir.c_str());
  }
  void TearDown() override {
    mHandler.reset();
    TSwFaults::Get().Reset();
  }
  void SetDesktop(int w, int h, int bits) {
    // Copies the environment, changes three fields and writes it back, so that settings made
    // earlier by the test survive.
    TSwEnvironment env = TSwFaults::Get().GetEnvironment();
    env.mDesktopWidth = w, env.mDesktopHeight = h, env.mDesktopBits = bits;
    TSwFaults::Get().SetEnvironment(env);
  }
  void SetVideoMemory(uint32_t bytes) {
    TSwEnvironment env = TSwFaults::Get().GetEnvironment();
    env.mVideoMemoryFree = bytes;
    TSwFaults::Get().SetEnvironment(env);
  }
  // Made after the environment is set (the context reads the desktop at construction).
  TDxDisplayHandler& Handler() {
    if (!mHandler) {
      mHandler.reset(new TDx3DDisplayHandler(&mHost, nullptr));
      mHost.mHandler = mHandler.get();
    }
    return *mHandler;
  }
  std::string Log() const {
    std::ifstream in(mLogDir + "/logfile.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
  int Count(const std::string& text) const {
    std::string log = Log();
    int n = 0;
    // Moves on by one character and not by the length of the text, so overlapping matches would
    // count too.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  TSwSurfacePtr Back() { return Handler().GetData()->mDxContext->GetDisplay().GetBackBuffer(); }
  TSwSurfacePtr Front() { return Handler().GetData()->mDxContext->GetDisplay().GetFrontBuffer(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // A failed ASSERT returns from this helper only; the test that called it runs on.
      ASSERT_TRUE(Handler().BeginDraw(0));
      Handler().EndDraw(1);
    }
  }

  // Declared before mHandler and so destroyed after it, because the handler is given a pointer to
  // this host.
  TFakeHost mHost;
  std::unique_ptr<TDxDisplayHandler> mHandler;
  std::string mLogDir;
};
