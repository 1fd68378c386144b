// The software cursor: drawn on the front surface and into presented frames, white transparent,
// the pixels under it put back with no trace, off-desktop and lost-surface behaviour.
#include "handler_fixture.h"

namespace {

constexpr uint32_t kBackground = 0x00204060;
constexpr uint32_t kInk = 0x00FF0000;

// A 4 x 4 cursor picture: white except an ink column at x = 1.
TSwSurfacePtr MakeCursor() {
  TSwSurfaceDesc d;
  d.mFlags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
  d.mCaps = kCapsOffscreenPlain | kCapsSystemMemory;
  d.mWidth = d.mHeight = 4;
  d.mFormat = SwMakeFormat(kFmtX8R8G8B8);
  TSwSurfacePtr s = TSwSurface::Make(d);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      reinterpret_cast<uint32_t*>(s->Bits() + y * s->Pitch())[x] = x == 1 ? kInk : 0x00FFFFFF;
  return s;
}

uint32_t At(const TSwSurfacePtr& s, int x, int y) { return reinterpret_cast<const uint32_t*>(s->Bits() + y * s->Pitch())[x]; }

class CursorTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    Handler().SetDisplay(800, 600, 0, 0, 0, 0);
    ASSERT_TRUE(Handler().IsDeviceReady());
    Back()->Blt(nullptr, nullptr, nullptr, kBltColorFill, kBackground);
    ASSERT_TRUE(Handler().BeginDraw(0));
    Handler().EndDraw(1);  // the front shows the background
    mCursor = MakeCursor();
  }
  // Front pixels whose value is not the background, as "x,y" texts.
  std::vector<std::string> Marks() {
    std::vector<std::string> out;
    TSwSurfacePtr f = Front();
    for (int y = 0; y < f->Height(); ++y)
      for (int x = 0; x < f->Width(); ++x)
        if ((At(f, x, y) & 0xFFFFFF) != kBackground) out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
  }
  bool SetCursor(int32_t hx, int32_t hy) {
    return Handler().GetData()->mDxContext->SetCursorSurface(nullptr, mCursor, hx, hy);
  }
  TSwSurfacePtr mCursor;
};

TEST_F(CursorTest, NoCursorDrawsNothing) {
  TDisplayPoint p = Handler().DrawCursor(-1, -1);
  EXPECT_EQ(p.x, -1);
  EXPECT_EQ(p.y, -1);
  EXPECT_TRUE(Marks().empty());
  EXPECT_FALSE(Handler().HideSystemCursor());
}

TEST_F(CursorTest, FollowsTheMouseWithWhiteTransparentAndLeavesNoTrace) {
  ASSERT_TRUE(SetCursor(1, 1));
  EXPECT_TRUE(Handler().HideSystemCursor());
  EXPECT_FALSE(mHost.mSystemCursor);
  // The mouse moves: drawn at the explicit position, hot spot (1, 1).
  TDisplayPoint p = Handler().DrawCursor(100, 100);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(Marks(), (std::vector<std::string>{"100,99", "100,100", "100,101", "100,102"}));
  // The cursor thread follows the mouse to an overlapping place.
  mHost.mMouseX = 101;
  mHost.mMouseY = 101;
  p = Handler().DrawCursor(-1, -1);
  EXPECT_EQ(p.x, 101);
  EXPECT_EQ(Marks(), (std::vector<std::string>{"101,100", "101,101", "101,102", "101,103"}));
  mHost.mMouseX = 102;
  Handler().DrawCursor(-1, -1);
  EXPECT_EQ(Marks(), (std::vector<std::string>{"102,100", "102,101", "102,102", "102,103"}));
  // The mouse leaves the window: erased, and the thread draws nothing until the next move.
  Handler().EraseCursor();
  EXPECT_TRUE(Marks().empty());
  EXPECT_EQ(Handler().DrawCursor(-1, -1).x, -1);
  EXPECT_TRUE(Marks().empty());
}

TEST_F(CursorTest, PresentedFramesCarryTheCursorAndTheBackBufferStaysClean) {
  ASSERT_TRUE(SetCursor(0, 0));
  mHost.mMouseX = 10;
  mHost.mMouseY = 20;
  Handler().DrawCursor(10, 20);
  ASSERT_TRUE(Handler().BeginDraw(0));
  Handler().EndDraw(1);
  EXPECT_EQ(Marks(), (std::vector<std::string>{"11,20", "11,21", "11,22", "11,23"}));
  for (int y = 18; y < 26; ++y)
    for (int x = 8; x < 16; ++x) EXPECT_EQ(At(Back(), x, y) & 0xFFFFFF, kBackground) << x << "," << y;
  mHost.mMouseX = 200;
  Handler().DrawCursor(-1, -1);
  EXPECT_EQ(Marks().size(), 4u);
  EXPECT_EQ(Marks()[0], "201,20");
}

TEST_F(CursorTest, RectangleLeavingTheDesktopIsNotDrawnAndAsksForRedraws) {
  ASSERT_TRUE(SetCursor(0, 0));
  // The window's origin is (50, 40) on a 1920-pixel desktop.
  const int redraws = mHost.mRedraws;
  mHost.mMouseX = 1868;
  mHost.mMouseY = 10;
  Handler().DrawCursor(1868, 10);
  Handler().DrawCursor(-1, -1);
  EXPECT_EQ(mHost.mRedraws, redraws + 2);
  EXPECT_TRUE(Marks().empty());
}

TEST_F(CursorTest, LostFrontSurfaceStopsDrawingUntilTheNextPresent) {
  ASSERT_TRUE(SetCursor(0, 0));
  mHost.mMouseX = mHost.mMouseY = 30;
  Handler().DrawCursor(30, 30);
  TSwFaults::Get().Inject(TSwCall::kBlt, kSwErrSurfaceLost);
  mHost.mMouseX = 60;
  Handler().DrawCursor(-1, -1);
  mHost.mMouseX = 70;
  Handler().DrawCursor(-1, -1);  // restore needed: nothing drawn
  EXPECT_EQ(Marks(), (std::vector<std::string>{"31,30", "31,31", "31,32", "31,33"}));
  ASSERT_TRUE(Handler().BeginDraw(0));
  Handler().EndDraw(1);  // the present restores the cursor picture and draws it at the mouse
  std::vector<std::string> marks = Marks();
  ASSERT_EQ(marks.size(), 4u);
  EXPECT_EQ(marks[0], "71,30");
  EXPECT_TRUE(Logged("TRACE:TDXContext::RestoreMouseImage"));
  ASSERT_EQ(mHost.mTasks.size(), 1u);  // the restore task, registered once
}

TEST_F(CursorTest, CursorThreadAgainstFramesLeavesNoTrace) {
  ASSERT_TRUE(SetCursor(1, 1));
  std::atomic<bool> stop{false};
  std::thread cursorThread([&] {
    while (!stop.load()) Handler().DrawCursor(-1, -1);
  });
  for (int i = 0; i < 200; ++i) {
    mHost.mMouseX = 100 + (i % 37);
    mHost.mMouseY = 100 + (i % 23);
    if (i % 3 == 0) Handler().DrawCursor(mHost.mMouseX, mHost.mMouseY);
    ASSERT_TRUE(Handler().BeginDraw(0));
    Handler().EndDraw(1);
  }
  stop = true;
  cursorThread.join();
  Handler().EraseCursor();
  EXPECT_TRUE(Marks().empty());
  Handler().SetCursor(nullptr, 0, 0);  // no picture
  EXPECT_TRUE(mHost.mSystemCursor);
}

TEST_F(CursorTest, MouseMutexIsRecursiveAndTimed) {
  TMouseMutex& m = Handler().GetData()->mDxContext->GetMouseMutex();
  TMouseMutexLock outer(m, true);
  {
    TMouseMutexLock inner(m, false);  // same thread: re-entered
    EXPECT_TRUE(inner.Locked());
  }
  bool otherGot = true;
  std::thread other([&] {
    TMouseMutexLock l(m, false);
    otherGot = l.Locked();
  });
  other.join();
  EXPECT_FALSE(otherGot);  // the cursor thread gives up after 5 ms
}

}  // namespace
