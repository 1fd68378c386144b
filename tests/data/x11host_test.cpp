// Hosting on X11: a host of the test's own (its own X connection and window) embeds the game's
// main window and drives it with command messages. Skips when no X display can be opened.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hostcommands.h"
#include "platform/engine_glue.h"
#include "platform/os/x11host.h"
#include "platform_fixture.h"

// Xlib last: its macros (None, Status, Bool) clash with the test framework's names.
#include <X11/Xlib.h>

namespace {
// The host side: a plain X11 client with one window.
class TTestHost {
 public:
  TTestHost() : mDisplay(XOpenDisplay(nullptr)) {}
  ~TTestHost() {
    if (mDisplay) XCloseDisplay(mDisplay);
  }
  bool Ok() const { return mDisplay != nullptr; }
  Window MakeWindow(int width, int height) {
    Window w = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, width, height, 0, 0, 0);
    XMapWindow(mDisplay, w);
    XSync(mDisplay, False);
    return w;
  }
  void Destroy(Window w) {
    XDestroyWindow(mDisplay, w);
    XSync(mDisplay, False);
  }
  // The first child window of w, 0 when none yet.
  Window Child(Window w) {
    XSync(mDisplay, False);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window child = 0;
    if (XQueryTree(mDisplay, w, &root, &parent, &children, &count) && count > 0) child = children[0];
    if (children) XFree(children);
    return child;
  }
  void SendCommand(Window to, long command) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = XInternAtom(mDisplay, kX11HostCommandAtom, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = command;
    XSendEvent(mDisplay, to, False, NoEventMask, &event);
    XFlush(mDisplay);
  }

 private:
  Display* mDisplay;
};

class X11HostTest : public PlatformTest {
 protected:
  void SetUp() override {
    if (!mHost.Ok()) GTEST_SKIP() << "no X display";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ResetHostCommandState();
    PlatformTest::SetUp();
    mHostWindow = mHost.MakeWindow(400, 300);
  }
  void TearDown() override {
    if (!mHost.Ok()) return;
    PlatformTest::TearDown();
    ResetHostCommandState();
  }
  // Runs the event loop until the condition holds (at most about two seconds).
  template <class F>
  bool PumpUntil(F condition) {
    TEvent event;
    for (int i = 0; i < 2000 && !condition(); ++i) mPlatform->GetEvent(event);
    return condition();
  }

  TTestHost mHost;
  Window mHostWindow = 0;
};
}  // namespace

TEST_F(X11HostTest, WindowChecksAndWidth) {
  EXPECT_TRUE(HostWindowIsWindow(mHostWindow));
  EXPECT_EQ(HostWindowClientWidth(mHostWindow), 400);
  EXPECT_FALSE(HostWindowIsWindow(0));
  EXPECT_FALSE(HostWindowIsWindow(0x7ffffff0));
  Window gone = mHost.MakeWindow(10, 10);
  mHost.Destroy(gone);
  EXPECT_FALSE(HostWindowIsWindow(gone));
}

TEST_F(X11HostTest, EmbeddedWindowObeysHostCommands) {
  mData->mHosted = true;
  mData->mExternalWindowParent = mHostWindow;
  ASSERT_TRUE(mPlatform->CreateMainWindow());
  Window child = 0;
  for (int i = 0; i < 200 && !(child = mHost.Child(mHostWindow)); ++i) usleep(10000);
  ASSERT_NE(child, 0u) << "the main window did not become a child of the host window";
  float scale = 0;
  mPlatform->SetDisplay(800, 600, true);
  EXPECT_TRUE(mData->GetHostScale(scale));
  EXPECT_FLOAT_EQ(scale, 0.5f);

  SetDrevoHostMode();
  mHost.SendCommand(child, 2);
  EXPECT_TRUE(PumpUntil([] { return IsHostMuted(); }));
  mHost.SendCommand(child, 3);
  EXPECT_TRUE(PumpUntil([] { return !IsHostMuted(); }));
  mHost.SendCommand(child, 4);
  ASSERT_TRUE(PumpUntil([] { return IsHostPaused(); }));
  usleep(30000);
  mHost.SendCommand(child, 5);
  TEvent event;
  mPlatform->GetEvent(event);  // only pumps while paused, until the resume arrives
  EXPECT_FALSE(IsHostPaused());
  EXPECT_GE(GetHostPausedTime(), 25u);
}

TEST_F(X11HostTest, VanishedHostEndsTheGameEvenWhilePaused) {
  mData->mHosted = true;
  mData->mExternalWindowParent = mHostWindow;
  ASSERT_TRUE(mPlatform->CreateMainWindow());
  // Watch a second host window, so the embedded window itself stays alive.
  Window watched = mHost.MakeWindow(100, 100);
  mData->mExternalWindowParent = watched;
  SetDrevoHostMode();
  HandleHostCommand(4, 0);
  ASSERT_TRUE(IsHostPaused());
  mHost.Destroy(watched);
  TEvent event;
  mPlatform->GetEvent(event);
  EXPECT_EQ(event.mType, kEventQuit);
}
