// Display set-up through fault injection: every fallback, message box and exit; device loss and
// the ways back (surface restore, re-creation, cooperative level); 16-bit after video memory ran out.
#include "handler_fixture.h"

namespace {

// Drives set-up, loss and recovery of the display by arming faults and then making ordinary
// handler calls. The count given with a fault decides how far down the chain of fallbacks a run
// gets: a single failure is absorbed by the next device or the other window mode, while lasting
// ones end in an exit. Results are read from the host's message boxes and counters, the log and
// IsDeviceReady. A fault has to be armed just before the call that should meet it, since earlier
// device calls could use it up.
const char* kFullScreenFailed = "Failed to initialize full screen mode. Your video card is not supported. Trying to run in a window.";
const char* kNoDisplay = "Sorry, but this product isn't compatible with your display. Try using a different display, if you have the option.";
const char* kFallbackFailed = "Failed to initialize window. Please try running the game again. If that doesn't help, try changing the screen resolution and color depth. If that fails, then your video card does not support this game.";

TEST_F(HandlerTest, WindowedSetUpSucceedsAndAnUnchangedRequestDoesNothing) {
  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  EXPECT_TRUE(Handler().IsDeviceReady());
  EXPECT_FALSE(Handler().IsFullscreen());
  int32_t w = 0, h = 0;
  bool full = true;
  Handler().GetDisplaySize(&w, &h, &full);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_FALSE(full);
  EXPECT_TRUE(Logged("SetDisplay: 800x600, 0"));
  EXPECT_TRUE(Logged("mDxContext->Create succeeded."));
  EXPECT_TRUE(Logged("Backbuffer info DDSURFACE: (800x600) "));
  EXPECT_TRUE(Logged("Device desc: \nSurface Caps: \n"));
  EXPECT_TRUE(Logged("MUTEX: TDXContextMouseMutex:1000:1001:1002:1003"));
  // A set-up releases the assets once and restores them once, around the change of device.
  EXPECT_EQ(mHost.mReleases, 1);
  EXPECT_EQ(mHost.mRestores, 1);
  EXPECT_EQ(mHost.mResets, 1);
  EXPECT_EQ(Back()->Format().mBitCount, 32u);

  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  // The count is still 1 after the second request, so an identical request returns before it
  // releases anything.
  EXPECT_EQ(Count("SetDisplay:ReleaseAssets"), 1);
  EXPECT_TRUE(mHost.mBoxes.empty());
}

TEST_F(HandlerTest, DesktopsThatForceFullScreen) {
  struct Case {
    int w, h, bits;
    const char* line;
  };
  // Both cases ask for a window. The first desktop is no larger than the requested 800x600, and
  // the second has a palette of 256 colours; either one rules a window out.
  const Case cases[] = {{800, 600, 32, "SetDisplay Forcing Fullscreen (SMALL)"},
                        {1920, 1080, 8, "SetDisplay Forcing Fullscreen (PALLETTED)"}};
  for (const Case& c : cases) {
    // Each case starts over: faults are reset, the desktop is set, and the old handler is dropped
    // so that the next Handler() call builds one that sees the new desktop.
    SetUp();
    SetDesktop(c.w, c.h, c.bits);
    mHandler.reset();
    Handler().SetDisplay(800, 600, 0, 0, 0, 0);
    EXPECT_TRUE(Logged(c.line)) << c.line;
    EXPECT_TRUE(Handler().IsFullscreen());
    EXPECT_TRUE(Handler().IsDeviceReady());
    EXPECT_TRUE(mHost.mBoxes.empty());
    EXPECT_FALSE(Handler().SetFullscreen(false));  // a window stays impossible
  }
}

TEST_F(HandlerTest, SixteenColourDesktopIsFatal) {
  // Four bits a pixel are 16 colours. The call below asks for full screen, so not even that mode
  // gets past this desktop.
  SetDesktop(1920, 1080, 4);
  try {
    Handler().SetDisplay(800, 600, 1, 0, 0, 0);
    FAIL() << "no exit";
  } catch (const TExitCalled& e) {
    EXPECT_EQ(e.mCode, -1);
  }
  ASSERT_EQ(mHost.mBoxes.size(), 1u);
  // Compares only the start of the message, unlike the tests that compare whole texts.
  EXPECT_EQ(mHost.mBoxes[0].rfind("DirectX requires that you have your screen set to 256 color mode", 0), 0u);
  EXPECT_THROW(Handler().SetDisplay(800, 600, 1, 0, 0, 0), TExitCalled);  // fatal from now on
}

TEST_F(HandlerTest, HostedWindowOnAPalettizedDesktopExits) {
  SetDesktop(1920, 1080, 8);
  // Both flags are needed, since the fake host reports a host window only when it is also hosted.
  mHost.mHosted = mHost.mHostWindow = true;
  EXPECT_THROW(Handler().SetDisplay(800, 600, 0, 0, 0, 1), TExitCalled);
  ASSERT_EQ(mHost.mBoxes.size(), 1u);
  EXPECT_EQ(mHost.mBoxes[0],
            "You cannot run this application when your video mode is 8 bits or less. Change your display settings and run again.");
  // With the parent window gone the set-up still exits, but for a different reason, which the log
  // line proves.
  mHost.mHostAlive = false;
  mHost.mBoxes.clear();
  EXPECT_THROW(Handler().SetDisplay(800, 600, 0, 0, 0, 1), TExitCalled);
  EXPECT_TRUE(Logged("Error: mExternalWindowParent is lost, exiting!"));
}

TEST_F(HandlerTest, FullScreenFailureFallsBackToAWindowAfterTryingEveryDevice) {
  TSwEnvironment env = TSwFaults::Get().GetEnvironment();
  env.mDisplayDevices = 2;
  TSwFaults::Get().SetEnvironment(env);
  // Two faults for two devices: each one fails to set the mode once, which uses the faults up
  // before the windowed attempt.
  TSwFaults::Get().Inject(TSwCall::kSetDisplayMode, kSwErrGeneric, 2);
  Handler().SetDisplay(800, 600, 1, 0, 0, 0);
  EXPECT_EQ(Count("Failed to create screen at 32 bpp."), 2);
  EXPECT_TRUE(Logged("Failed to create a DirectDraw device after trying all GUIDs"));
  // The order of the boxes shows the path: the first comes when the devices have run out, the
  // second announces the window.
  ASSERT_EQ(mHost.mBoxes.size(), 2u);
  EXPECT_EQ(mHost.mBoxes[0], kNoDisplay);
  EXPECT_EQ(mHost.mBoxes[1], kFullScreenFailed);  // before the windowed attempt
  EXPECT_TRUE(Handler().IsDeviceReady());
  EXPECT_FALSE(Handler().IsFullscreen());
  // The marker for a tried fallback is down again once the fallback has worked, so this success
  // does not count as a fallback already spent.
  EXPECT_FALSE(Handler().GetData()->mFallbackTried);
}

TEST_F(HandlerTest, SecondDeviceIsTriedWithoutAMessage) {
  TSwEnvironment env = TSwFaults::Get().GetEnvironment();
  env.mDisplayDevices = 2;
  TSwFaults::Get().SetEnvironment(env);
  // Only one fault this time. The first device uses it up, the second sets the mode, and the user
  // is told nothing.
  TSwFaults::Get().Inject(TSwCall::kSetDisplayMode, kSwErrGeneric, 1);
  Handler().SetDisplay(800, 600, 1, 0, 0, 0);
  EXPECT_TRUE(Handler().IsFullscreen());
  EXPECT_TRUE(Handler().IsDeviceReady());
  EXPECT_TRUE(mHost.mBoxes.empty());
  EXPECT_TRUE(Logged("flags 10001"));
}

TEST_F(HandlerTest, DoubleFailureQuitsAndIsFatal) {
  // A count of -1 keeps a fault armed for good. The mode fault blocks full screen and the back
  // buffer fault blocks the window, so both halves of the fallback fail.
  TSwFaults::Get().Inject(TSwCall::kSetDisplayMode, kSwErrGeneric, -1);
  TSwFaults::Get().Inject(TSwCall::kCreateBackBuffer, kSwErrGeneric, -1);
  Handler().SetDisplay(800, 600, 1, 0, 0, 0);
  EXPECT_TRUE(Logged("ERROR FALLBACK FAILED"));
  ASSERT_FALSE(mHost.mBoxes.empty());
  EXPECT_EQ(mHost.mBoxes.back(), kFallbackFailed);
  EXPECT_EQ(mHost.mIcons.back(), kDxIconStop);
  EXPECT_EQ(mHost.mQuits, 1);
  EXPECT_FALSE(Handler().IsDeviceReady());
  // After a double failure the handler does not try again: the next request exits at once.
  EXPECT_THROW(Handler().SetDisplay(800, 600, 1, 0, 0, 0), TExitCalled);
}

TEST_F(HandlerTest, WindowFailureTriesFullScreenWithAMessage) {
  // The mirror image of the full-screen fallback: the window uses up the single fault, and full
  // screen then gets its back buffer.
  TSwFaults::Get().Inject(TSwCall::kCreateBackBuffer, kSwErrGeneric, 1);
  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  ASSERT_EQ(mHost.mBoxes.size(), 1u);
  EXPECT_EQ(mHost.mBoxes[0], "Failed to initialize windowed mode. Trying full screen.");
  EXPECT_TRUE(Handler().IsFullscreen());
  EXPECT_TRUE(Handler().IsDeviceReady());
  // Quiet set-ups show no box.
  mHandler.reset();
  mHost.mBoxes.clear();
  TSwFaults::Get().Inject(TSwCall::kCreateBackBuffer, kSwErrGeneric, 1);
  // The same fault again, but the fifth argument asks for a quiet set-up, so the box list must
  // stay empty.
  Handler().SetDisplay(800, 600, 0, 0, 1, 0);
  EXPECT_TRUE(mHost.mBoxes.empty());
}

TEST_F(HandlerTest, FailureInTheBackgroundMarksTheDeviceBroken) {
  // Without the foreground a failure does not start the fallbacks or show a box. The device is
  // only marked broken, to be re-created later.
  mHost.mForeground = false;
  TSwFaults::Get().Inject(TSwCall::kCreateDevice, kSwErrGeneric, 1);
  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  EXPECT_TRUE(Logged("SetDisplay marking DirectX Broken: ACTIVE, BACKGROUND"));
  EXPECT_FALSE(Handler().IsDeviceReady());
  EXPECT_TRUE(mHost.mBoxes.empty());
  // Inactive and not forced: nothing at all.
  mHost.mActive = false;
  // The size differs from the last request, so the shortcut for unchanged requests cannot explain
  // why nothing happens. The count stays at 1 because an inactive application stops the request
  // before the assets are released.
  Handler().SetDisplay(640, 480, 0, 0, 0, 0);
  EXPECT_EQ(Count("SetDisplay:ReleaseAssets"), 1);
  // Back in the foreground the event loop's restore re-creates it.
  mHost.mActive = mHost.mForeground = true;
  Handler().Restore();
  EXPECT_TRUE(Handler().IsDeviceReady());
}

TEST_F(HandlerTest, OutOfVideoMemoryInAWindowGoesFullScreenAtSixteenBits) {
  SetVideoMemory(6u << 20);  // the window's primary surface alone needs more
  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  ASSERT_FALSE(mHost.mBoxes.empty());
  EXPECT_EQ(mHost.mBoxes[0], "Cannot run in a window: Insufficient video memory. Switching to full screen.");
  EXPECT_TRUE(Handler().IsFullscreen());
  ASSERT_TRUE(Handler().IsDeviceReady());
  EXPECT_TRUE(Logged("calling SetDisplayMode with 16BPP"));
  // At 16 bits an 800x600 surface takes about 960,000 bytes against 1,920,000 at 32 bits, so front
  // and back buffer fit easily into the 6,291,456 bytes set above.
  EXPECT_EQ(SwClassify(Back()->Format()), kFmtR5G6B5);
  EXPECT_TRUE(Handler().GetData()->mForce16Bit.load());
  // The shortage is remembered: a later request for a window is refused, not tried again.
  EXPECT_FALSE(Handler().SetFullscreen(false));
}

TEST_F(HandlerTest, FirstDeviceLostForcesSixteenBitsOnce) {
  Handler().SetDisplay(800, 600, 1, 0, 0, 0);
  ASSERT_EQ(Back()->Format().mBitCount, 32u);
  // Reports a shortage without causing one. The first such report takes the device away, and the
  // Restore below brings it back at 16 bits instead of 32.
  DxReport(kSwErrOutOfVideoMemory, "test.cpp", 1);
  EXPECT_TRUE(Logged("DX Error: DirectDraw does not have enough display memory to perform the operation. , File test.cpp, Line 1"));
  EXPECT_FALSE(Handler().IsDeviceReady());
  Handler().Restore();
  ASSERT_TRUE(Handler().IsDeviceReady());
  EXPECT_EQ(SwClassify(Back()->Format()), kFmtR5G6B5);
  Handler().SetDeviceLost();  // later shortages are only logged
  EXPECT_TRUE(Handler().IsDeviceReady());
}

TEST_F(HandlerTest, LostSurfacesAfterGoodFramesAreRestored) {
  Handler().SetDisplay(800, 600, 1, 0, 0, 0);
  // The handler counts good frames since the last set-up. Three are enough for a lost surface to
  // be restored in place; the next test shows that one is too few and leads to a new device.
  Frames(3);
  const int releases = mHost.mReleases;
  TSwFaults::Get().LoseSurfaces();
  // The loss shows up when the scene begins. BeginDraw repairs it and still returns true, so the
  // caller does not miss a frame.
  EXPECT_TRUE(Handler().BeginDraw(0));
  Handler().EndDraw(1);
  EXPECT_TRUE(Logged("TPlatform::BeginDraw: DDERR_SURFACELOST on BeginScene"));
  // Assets are released for a plain restore too, not just for a new set-up.
  EXPECT_EQ(mHost.mReleases, releases + 1);
  EXPECT_EQ(Count("SetDisplay:ReleaseAssets"), 1);  // restored, not re-created
  EXPECT_EQ(Front()->IsLost(), kSwOk);
}

TEST_F(HandlerTest, LostSurfacesRightAfterSetUpAreRecreatedAndComeBack) {
  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  Frames(1);
  TSwFaults::Get().LoseSurfaces();
  EXPECT_TRUE(Handler().BeginDraw(0));  // re-created with force, so not left lost
  Handler().EndDraw(1);
  EXPECT_TRUE(Logged("TPlatformData::Restore: Working count too small (1). Calling SetDisplay()"));
  // One release from the first set-up and one from the forced re-creation.
  EXPECT_EQ(Count("SetDisplay:ReleaseAssets"), 2);
  EXPECT_TRUE(Handler().IsDeviceReady());
}

TEST_F(HandlerTest, RestorePathsByResult) {
  struct Case {
    TSwCall call;
    TSwResult result;
    // How many calls in a row get the bad result before the real answer comes through.
    int count;
    const char* line;
    bool ready;
  };
  // The result code picks the path, not just the count: with two refusals each,
  // kSwErrNoExclusiveMode ends ready and kSwErrExclusiveModeAlreadySet does not. In the last case
  // six refusals outlast the five attempts, so the device stays down.
  const Case cases[] = {
      {TSwCall::kRestoreAllSurfaces, kSwErrWrongMode, 1,
       "Restore: RestoreAllSurfaces resulted in DDERR_WRONGMODE. Calling SetDisplay.", true},
      {TSwCall::kRestoreAllSurfaces, kSwErrGeneric, 1, "RestoreAllSurfaces failed!", true},
      {TSwCall::kTestCooperativeLevel, kSwErrNoExclusiveMode, 2, "Restore: Test Cooperative level failed. Calling SetDisplay",
       true},
      {TSwCall::kTestCooperativeLevel, kSwErrExclusiveModeAlreadySet, 2, "SetDisplay: 800x600, 1", false},
      {TSwCall::kTestCooperativeLevel, kSwErrNoExclusiveMode, 6, "SetDisplay: 800x600, 1", false},
  };
  for (const Case& c : cases) {
    SetUp();
    mHandler.reset();
    mHost.mSlept = 0;
    Handler().SetDisplay(800, 600, 1, 0, 0, 0);
    Frames(3);
    // Marks the device as not ready although nothing is wrong with it, so that Restore has work to
    // do. The fault is armed only afterwards and therefore meets Restore first.
    Handler().ScheduleRestore();
    EXPECT_FALSE(Handler().IsDeviceReady());
    TSwFaults::Get().Inject(c.call, c.result, c.count);
    Handler().Restore();
    EXPECT_TRUE(Logged(c.line)) << c.line;
    EXPECT_EQ(Handler().IsDeviceReady(), c.ready) << c.line;
  }
  // mSlept is set back to 0 for each case, so this total belongs to the last case alone.
  EXPECT_EQ(mHost.mSlept, 2500u);  // five attempts, 500 ms apart
}

TEST_F(HandlerTest, SceneAndPresentFailures) {
  Handler().SetDisplay(800, 600, 1, 0, 0, 0);
  Frames(3);
  ASSERT_TRUE(Handler().BeginDraw(0));
  TSwFaults::Get().Inject(TSwCall::kEndScene, kSwErrSceneEndFailed);
  Handler().EndDraw(1);
  // A scene that fails to end takes the device away until Restore is called.
  EXPECT_FALSE(Handler().IsDeviceReady());
  Handler().Restore();
  // Builds up a run of good frames again before the second fault, as after the first set-up.
  Frames(3);
  ASSERT_TRUE(Handler().BeginDraw(0));
  TSwFaults::Get().Inject(TSwCall::kFlip, kSwErrSurfaceLost);
  Handler().EndDraw(1);
  EXPECT_TRUE(Logged("TPlatform::EndDraw: DDERR_SURFACELOST on UpdateFrame or EndScene"));
  // A surface lost during the flip is handled inside EndDraw, so the device is ready again without
  // a call to Restore.
  EXPECT_TRUE(Handler().IsDeviceReady());
}

TEST_F(HandlerTest, DeviceCreationRequirements) {
  TSwEnvironment env = TSwFaults::Get().GetEnvironment();
  // A limit of 512 is below the 1024x1024 textures that Create insists on, so creation must fail
  // even though no fault is armed.
  env.mMaxTextureSize = 512;
  TSwFaults::Get().SetEnvironment(env);
  // In the background the failure just marks the device broken, which keeps fallbacks and message
  // boxes out of this test.
  mHost.mForeground = false;
  Handler().SetDisplay(800, 600, 1, 0, 0, 0);
  EXPECT_TRUE(Logged("TDXContext::Create - context does not support 1024x1024 textures! Failing!"));
  EXPECT_FALSE(Handler().IsDeviceReady());
}

TEST_F(HandlerTest, SquareTexturesFromTheTestProfile) {
  TSwEnvironment env = TSwFaults::Get().GetEnvironment();
  env.mProfile = TSwProfile::kTest;
  // Exactly the smallest limit that Create accepts, so the set-up succeeds and the restrictions
  // checked below can be seen on a working device.
  env.mMaxTextureSize = 1024;
  TSwFaults::Get().SetEnvironment(env);
  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  ASSERT_TRUE(Handler().IsDeviceReady());
  EXPECT_TRUE(Handler().NeedsSquareTextures());
  EXPECT_TRUE(Handler().GetData()->mNoSpecular);
}

}  // namespace
