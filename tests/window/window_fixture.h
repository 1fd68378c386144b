// Test fixture: a platform on a scripted message source, a recording canvas and test windows.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../base/scripted_source.h"
#include "message.h"
#include "modalwindow.h"
#include "platform.h"
#include "platform/engine_glue.h"
#include "platform/os/osmessage.h"
#include "platform/os/ostime.h"
#include "screen.h"
#include "scriptmessage.h"
#include "window.h"
#include "windowmanager.h"

namespace wintest {

inline std::atomic<uint32_t> gNow{1000};

// Window messages fed in order; mouse messages move the pointer as the real window would.
class ScriptedSource : public TScriptedSource {
 public:
  ScriptedSource() { mTrackMouse = true; }
};

// Records frames and viewport pushes; frames always begin.
class RecordingCanvas : public TWindowCanvas {
 public:
  bool BeginDraw(bool dirtyOnly) override {
    mFrames.push_back(dirtyOnly);
    return mCanBegin;
  }
  void PushViewport(int x1, int y1, int x2, int y2) override {
    mPushes.emplace_back(x1, y1, x2, y2);
    TWindowCanvas::PushViewport(x1, y1, x2, y2);
  }
  void PopViewport() override {
    ++mPops;
    TWindowCanvas::PopViewport();
  }
  void GetMousePosition(int& x, int& y) override {
    x = mMouseX;
    y = mMouseY;
  }

  std::vector<bool> mFrames;  // one entry per BeginDraw: its dirty-only flag
  std::vector<TRect> mPushes;
  int mPops = 0;
  bool mCanBegin = true;
  int mMouseX = 0, mMouseY = 0;
};

// The window script's place, recording what reaches it; owned by the platform task list.
class FakeScript : public TTask, public TWindowScriptLink {
 public:
  bool Run() override { return true; }
  void PushWindow(TWindow* w) override { mStack.push_back(w); }
  void PopWindow() override {
    if (mStack.size() > 1) mStack.pop_back();
  }
  bool PostMessageToScript(TMessage* m, TLuaRef*) override {
    mMessages.emplace_back(m->GetType(), m->GetName().CStr());
    if (TScriptMessage* sm = AsScriptMessage(m)) mObjects.push_back(sm->TakeObject());
    delete m;
    return true;
  }
  bool DoLuaFile(const TString& f) override {
    mFiles.push_back(f.CStr());
    return true;
  }
  void DefineWindowType(const TString&, TWindowCreateFunction) override {}
  bool SetUseStringTable(bool) override { return false; }
  TTask* GetTask() override { return this; }
  void ForgetWindow(TWindow* w) override {
    for (TWindow*& entry : mStack)
      if (entry == w) entry = nullptr;
  }

  std::vector<TWindow*> mStack;
  std::vector<std::pair<int, std::string>> mMessages;
  std::vector<std::string> mFiles;
  std::vector<std::unique_ptr<TScriptValueRef>> mObjects;  // script objects taken back
};

// A window that logs its calls into a shared log and handles what it is told to.
class TestWindow : public TWindow {
 public:
  TestWindow(const char* name, TRect rect, std::vector<std::string>* log) : mLog(log) {
    SetName(name);
    SetRect(rect);
  }
  ~TestWindow() override {
    if (mDeleted) *mDeleted = true;
  }
  bool OnMouseDown(const TPoint& p) override { return Note("down", p, mHandleDown); }
  bool OnMouseUp(const TPoint& p) override {
    if (mOnUp) mOnUp(this);
    return Note("up", p, mHandleUp);
  }
  bool OnMouseMove(const TPoint& p) override { return Note("move", p, mHandleMove); }
  bool OnMouseLeave() override {
    Say("leave");
    return false;
  }
  bool OnKeyDown(int key, int) override {
    Say("key " + std::to_string(key));
    return mHandleKeys;
  }
  bool OnMessage(TMessage* m) override {
    Say("msg " + std::string(m->GetName().CStr()));
    return mTakeMessages;
  }
  void OnFocus(TWindow*) override { Say("focus"); }
  void Draw() override { Say("draw"); }
  bool Animate() override {
    ++mAnimations;
    return true;
  }
  bool Init() override { return mInitResult; }

  void Say(const std::string& what) {
    if (mLog) mLog->push_back(std::string(GetName().CStr()) + " " + what);
  }
  bool Note(const char* what, const TPoint& p, bool result) {
    Say(std::string(what) + " " + std::to_string(p.mX) + "," + std::to_string(p.mY));
    return result;
  }

  std::vector<std::string>* mLog;
  bool mHandleDown = false, mHandleUp = false, mHandleMove = false, mHandleKeys = false;
  bool mTakeMessages = false;
  bool mInitResult = true;
  bool* mDeleted = nullptr;
  int mAnimations = 0;
  std::function<void(TestWindow*)> mOnUp;
};

class TestDialog : public TModalWindow {
 public:
  TestDialog(const char* name, TRect rect) {
    SetName(name);
    SetRect(rect);
  }
};

class PlatformFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tbwindowXXXXXX";
    mTemp = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", mTemp.c_str(), 1);
    gNow = 1000;
    OsSetTimeSource([] { return gNow.load(); });
    int code = 0;
    TPlatformData* data = CreatePlatformData("", 1, true, &code);
    ASSERT_NE(data, nullptr);
    mPlatform = new TPlatform(data);
    auto source = std::make_unique<ScriptedSource>();
    mSource = source.get();
    data->SetMessageSource(std::move(source));
    ASSERT_TRUE(mPlatform->CreateMainWindow());
    if (UseDisplay()) {
      DisplayInstallHandler(*mPlatform);  // the software device, drawn through the platform canvas
    } else {
      auto canvas = std::make_unique<RecordingCanvas>();
      mCanvas = canvas.get();
      Wm()->SetCanvas(std::move(canvas));
    }
    mPlatform->SetDisplay(800, 600, false);
    mRoot = Wm()->GetRootWindow();
    ASSERT_NE(mRoot, nullptr);
  }

  void TearDown() override {
    delete mPlatform;
    OsSetTimeSource({});
    std::error_code ec;
    std::filesystem::remove_all(mTemp, ec);
  }

  TWindowManager* Wm() const { return mPlatform->GetWindowManager(); }
  virtual bool UseDisplay() const { return false; }

  FakeScript* InstallScript() {
    auto* script = new FakeScript;
    delete Wm()->TakeScript();  // the platform's own window script
    Wm()->SetScript(script);
    return script;
  }

  void Post(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0) {
    mSource->mQueue.push_back(TOsMessage{message, wparam, lparam, 0});
  }
  void Click(int x, int y) {
    Post(kWmLButtonDown, 0, MakeLParam(x, y));
    Post(kWmLButtonUp, 0, MakeLParam(x, y));
  }

  // Runs events until the platform reports idle (the idle event is handled too); returns the
  // number of events handled, or -1 when the platform reported quit.
  int Pump() {
    TEvent e;
    for (int n = 1; n < 1000; ++n) {
      mPlatform->GetEvent(e);
      if (e.mType == kEventQuit) return -1;
      Wm()->HandleEvent(e);
      if (e.mType == kEventIdle) return n;
    }
    return 1000;
  }

  // Draws the first frame so that later frames show only what the test made dirty.
  void Settle() {
    Pump();
    if (mCanvas) {
      mCanvas->mFrames.clear();
      mCanvas->mPushes.clear();
      mCanvas->mPops = 0;
    }
    mLog.clear();
  }

  TestWindow* Add(TWindow* parent, const char* name, TRect rect) {
    auto* w = new TestWindow(name, rect, &mLog);
    parent->AddChild(w, false);
    return w;
  }

  std::string mTemp;
  TPlatform* mPlatform = nullptr;
  ScriptedSource* mSource = nullptr;
  RecordingCanvas* mCanvas = nullptr;
  TModalWindow* mRoot = nullptr;
  std::vector<std::string> mLog;
};

}  // namespace wintest
