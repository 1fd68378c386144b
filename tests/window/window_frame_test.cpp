// Frames: dirty rectangles, their merging and consolidation, and drawing only what is dirty.
#include "window_fixture.h"

using namespace wintest;

namespace {

// Checks when a frame is drawn and how much of it. The usual test adds windows, calls Settle to
// get the first full frame out of the way, invalidates something, pumps to idle and reads the
// records: mFrames for the frames begun and whether each was dirty-only, mPushes and mPops for
// clipping, and the shared log for the windows drawn. WindowFrameOnDisplay runs the same path
// through the real display handler, with no recording canvas.
class WindowFrame : public PlatformFixture {
 protected:
  int Draws(const char* name) const {
    int n = 0;
    // The comparison adds 1 for each line that matches exactly. Settle empties the log, so the
    // count starts from there.
    for (const std::string& line : mLog) n += line == std::string(name) + " draw";
    return n;
  }
};

// Counts frame passes of the platform task list.
class FramePassCounter : public TTask {
 public:
  explicit FramePassCounter(int* runs) : mRuns(runs) {}
  // Ready in the frame pass alone, so Run counts nothing else.
  bool IsReady(int pass) override { return pass == TTaskList::kFramePass; }
  bool Run() override {
    ++*mRuns;
    return true;
  }
  int* mRuns;
};

// Widens any rect to its whole window, as text windows do.
class WideningWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;
  bool AddDirtyRect(TRect* rect) override {
    // A null rect is left alone. In a window of 100 by 100, the rect 10,10,20,20 grows to the full
    // 100 by 100.
    if (rect) GetLocalRect(rect);
    return true;
  }
};

TEST_F(WindowFrame, NothingDirtyDrawsNothingAndRunsNoFramePass) {
  int framePasses = 0;
  mPlatform->AddTask(new FramePassCounter(&framePasses));
  Pump();
  ASSERT_EQ(mCanvas->mFrames.size(), 1u);  // the first frame draws the new root whole
  EXPECT_FALSE(mCanvas->mFrames[0]);
  EXPECT_EQ(framePasses, 1);
  // Each Pump reaches idle again, where a frame could be drawn, but with nothing dirty both counts
  // must stay at 1.
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_EQ(mCanvas->mFrames.size(), 1u);
  EXPECT_EQ(framePasses, 1);
}

TEST_F(WindowFrame, TwoInvalidationsMergeIntoOneRectAndOneDirtyOnlyFrame) {
  auto* w = Add(mRoot, "w", TRect(100, 100, 300, 300));
  Settle();
  TRect a(10, 10, 20, 20), b(50, 40, 60, 70);
  w->Invalidate(&a);
  w->Invalidate(&b);
  ASSERT_NE(w->GetDirtyRects(), nullptr);
  ASSERT_EQ(w->GetDirtyRects()->size(), 1u);
  // The smallest rect around both: left min(10, 50), top min(10, 40), right max(20, 60), bottom
  // max(20, 70).
  EXPECT_EQ(w->GetDirtyRects()->front(), TRect(10, 10, 60, 70));
  EXPECT_TRUE(Wm()->IsDirty(w));
  EXPECT_TRUE(Wm()->IsDirty(mRoot));  // passed on one level

  TRect ignored(5, 5, 0, 9);
  w->Invalidate(&ignored);  // x2 of 0: nothing
  EXPECT_EQ(w->GetDirtyRects()->front(), TRect(10, 10, 60, 70));

  Pump();
  ASSERT_EQ(mCanvas->mFrames.size(), 1u);
  EXPECT_TRUE(mCanvas->mFrames[0]);
  EXPECT_EQ(Draws("w"), 1);
  EXPECT_EQ(Wm()->GetDirtyCount(), 0);
  EXPECT_FALSE(w->GetFlags() & kWindowNeedsRedraw);
  // The list stays allocated after the frame and is only emptied, so the pointer can still be
  // followed.
  EXPECT_TRUE(w->GetDirtyRects()->empty());
  // A push without its pop would leave a window's clipping in force for whatever is drawn next.
  EXPECT_EQ(static_cast<int>(mCanvas->mPushes.size()), mCanvas->mPops);
  Pump();
  EXPECT_EQ(mCanvas->mFrames.size(), 1u);
}

TEST_F(WindowFrame, ConsolidationRedrawsOnlyChildrenUnderTheDirtyArea) {
  auto* panel = Add(mRoot, "panel", TRect(0, 0, 400, 400));
  auto* near = Add(panel, "near", TRect(0, 0, 50, 50));
  auto* far = Add(panel, "far", TRect(200, 200, 250, 250));
  Settle();
  // Overlaps near, which ends at 50, and stays clear of far, which starts at 200.
  TRect r(10, 10, 60, 60);
  panel->Invalidate(&r);
  Pump();
  EXPECT_EQ(Draws("panel"), 1);
  EXPECT_EQ(Draws("near"), 1);
  EXPECT_EQ(Draws("far"), 0);
  (void)near;
  (void)far;
}

TEST_F(WindowFrame, AChildThatWidensRestartsConsolidationWhole) {
  auto* panel = Add(mRoot, "panel", TRect(0, 0, 400, 400));
  // Starts at x 300, outside both the invalidated rect and the text window, so it is drawn only if
  // the whole panel becomes dirty.
  auto* far = Add(panel, "far", TRect(300, 0, 350, 50));
  auto* text = new WideningWindow("text", TRect(0, 0, 100, 100), &mLog);
  panel->AddChild(text, false);
  Settle();
  // Lies inside the text window, which answers by widening it to its own full size.
  TRect r(10, 10, 20, 20);
  panel->Invalidate(&r);
  Pump();
  EXPECT_EQ(Draws("panel"), 1);
  EXPECT_EQ(Draws("text"), 1);
  EXPECT_EQ(Draws("far"), 1);  // the whole panel and its children
  (void)far;
}

TEST_F(WindowFrame, RootInvalidatedWholeIsAFullRedrawAndLayersDrawBottomToTop) {
  auto* dialog = new TestDialog("dialog", TRect(200, 200, 400, 400));
  Wm()->PushModal(dialog);
  auto* base = Add(mRoot, "base", TRect(0, 0, 100, 100));
  // With the dialog's origin of 200,200 added, this is 210,210 to 250,230 on screen, the viewport
  // looked for at the end.
  auto* ok = Add(dialog, "ok", TRect(10, 10, 50, 30));
  Settle();
  mRoot->Invalidate(nullptr);
  EXPECT_TRUE(Wm()->IsFullRedrawRequested());
  Pump();
  ASSERT_EQ(mCanvas->mFrames.size(), 1u);
  EXPECT_FALSE(mCanvas->mFrames[0]);
  // The root's whole rect marks the whole tree; the dialog layer draws after the root layer.
  EXPECT_EQ(Draws("base"), 1);
  EXPECT_EQ(Draws("ok"), 1);
  // A missing entry would make find return end(); the two Draws checks above report that case.
  auto baseAt = std::find(mLog.begin(), mLog.end(), "base draw");
  auto okAt = std::find(mLog.begin(), mLog.end(), "ok draw");
  EXPECT_LT(baseAt, okAt);
  EXPECT_FALSE(Wm()->IsFullRedrawRequested());
  // The dialog's child is clipped to the dialog's screen rect.
  EXPECT_NE(std::find(mCanvas->mPushes.begin(), mCanvas->mPushes.end(), TRect(210, 210, 250, 230)),
            mCanvas->mPushes.end());
  (void)base;
  (void)ok;
}

TEST_F(WindowFrame, HiddenAndClippedWindowsAreNotDrawnButLoseTheirFlags) {
  auto* hidden = Add(mRoot, "hidden", TRect(0, 0, 100, 100));
  auto* inside = Add(hidden, "inside", TRect(0, 0, 10, 10));
  // Begins at x 900, past the right edge of the 800 wide display.
  auto* offscreen = Add(mRoot, "offscreen", TRect(900, 0, 1000, 100));
  // Only the parent loses the flag; inside keeps its own and must still not be drawn.
  hidden->ClearFlags(kWindowShown);
  Settle();
  mRoot->Invalidate(nullptr);
  Pump();
  EXPECT_EQ(Draws("hidden"), 0);
  EXPECT_EQ(Draws("inside"), 0);
  EXPECT_EQ(Draws("offscreen"), 0);
  // The flag has to go even though nothing was drawn, or the window would count as waiting for a
  // redraw.
  EXPECT_FALSE(offscreen->GetFlags() & kWindowNeedsRedraw);
  EXPECT_EQ(static_cast<int>(mCanvas->mPushes.size()), mCanvas->mPops);
  (void)inside;
}

TEST_F(WindowFrame, AFrameThatCannotBeginIsRedrawnWholeLater) {
  auto* w = Add(mRoot, "w", TRect(0, 0, 50, 50));
  Settle();
  mCanvas->mCanBegin = false;
  TRect r(0, 0, 5, 5);
  w->Invalidate(&r);
  Pump();
  EXPECT_EQ(Draws("w"), 0);
  // The failed frame must keep the request, since nothing else would bring the window back for
  // drawing.
  EXPECT_TRUE(w->GetFlags() & kWindowNeedsRedraw);
  mCanvas->mCanBegin = true;
  // BeginDraw records an entry even when it returns false, so the failed attempts are dropped
  // first.
  mCanvas->mFrames.clear();
  Pump();
  ASSERT_FALSE(mCanvas->mFrames.empty());
  EXPECT_FALSE(mCanvas->mFrames.back());  // presented whole
  // The log was not cleared between the two pumps, so this also shows that the failed frame drew
  // nothing.
  EXPECT_EQ(Draws("w"), 1);
}

TEST_F(WindowFrame, NoFrameWhilePreviousFlipIsPendingOrAMoviePlays) {
  struct SlowFlip : RecordingCanvas {
    bool IsFlipDone() override { return mFlipDone; }
    bool mFlipDone = false;
  };
  auto canvas = std::make_unique<SlowFlip>();
  SlowFlip* slow = canvas.get();
  // From here frames are recorded in slow, not in the fixture's mCanvas.
  Wm()->SetCanvas(std::move(canvas));
  mRoot->Invalidate(nullptr);
  Pump();
  EXPECT_TRUE(slow->mFrames.empty());
  // The flip no longer holds frames back, so the next check tests the movie alone.
  slow->mFlipDone = true;
  Wm()->SetMoviePlaying(true);
  Pump();
  EXPECT_TRUE(slow->mFrames.empty());
  Wm()->SetMoviePlaying(false);
  Pump();
  // There was no new Invalidate: the request made at the start has outlived both blocked pumps.
  EXPECT_EQ(slow->mFrames.size(), 1u);
}

TEST_F(WindowFrame, APaintRequestRedrawsTheWholeScreen) {
  auto* w = Add(mRoot, "w", TRect(0, 0, 50, 50));
  Settle();
  Post(kWmPaint);
  Pump();
  ASSERT_FALSE(mCanvas->mFrames.empty());
  // The number of frames is left open, but each must be full and draw w once.
  for (bool dirtyOnly : mCanvas->mFrames) EXPECT_FALSE(dirtyOnly);  // presented whole
  EXPECT_EQ(Draws("w"), static_cast<int>(mCanvas->mFrames.size()));
  (void)w;
}

class WindowFrameOnDisplay : public WindowFrame {
 protected:
  // Makes SetUp install the display handler and leave mCanvas null, so tests here must use the log
  // and the viewport, not mFrames.
  bool UseDisplay() const override { return true; }
};

TEST_F(WindowFrameOnDisplay, FramesDrawThroughTheDisplayOnlyWhenDirty) {
  ASSERT_NE(mPlatform->GetDisplayHandler(), nullptr);
  TRect viewport;
  mPlatform->GetViewport(viewport);
  EXPECT_EQ(mRoot->GetRect(), TRect(0, 0, RectWidth(viewport), RectHeight(viewport)));
  auto* w = Add(mRoot, "w", TRect(10, 10, 100, 100));
  // There is no Settle before this, so the first full frame is the one counted.
  Pump();
  EXPECT_EQ(Draws("w"), 1);
  EXPECT_FALSE(mRoot->GetFlags() & kWindowNeedsRedraw);
  Pump();
  EXPECT_EQ(Draws("w"), 1);
  TRect part(0, 0, 5, 5);
  // Even a 5 by 5 part makes the window draw again, taking the count from 1 to 2.
  w->Invalidate(&part);
  Pump();
  EXPECT_EQ(Draws("w"), 2);
  TRect after;
  mPlatform->GetViewport(after);
  EXPECT_EQ(after, viewport);  // every push was popped
}

}  // namespace
