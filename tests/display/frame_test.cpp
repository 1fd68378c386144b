// Frames, viewports and their stack, render targets, fills, blend modes, the 2D state and the
// refusing 3D operations of the display handler.
#include "handler_fixture.h"

namespace {

// A texture's surface (the texture module wraps these; the handler's surface-level calls take them).
TSwSurfacePtr MakeTexture(int w, int h, bool renderTarget, TSwFormatKind kind = kFmtX8R8G8B8) {
  // mFlags names the four fields that are filled in below. kCaps3dDevice is what makes the surface
  // usable as a render target; BeginRenderTargetSurface refuses a texture made without it.
  TSwSurfaceDesc d;
  d.mFlags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
  d.mCaps = kCapsTexture | kCapsSystemMemory | (renderTarget ? kCaps3dDevice : 0u);
  d.mWidth = w, d.mHeight = h;
  d.mFormat = SwMakeFormat(kind);
  return TSwSurface::Make(d);
}

uint32_t PixelAt(const TSwSurfacePtr& s, int x, int y) {
  TSwConverter c(s->Format());
  // Rows are stepped by Pitch and not by width times Bpp, because a row may be padded. The value
  // comes back raw in the surface's own format, so full red reads 0xF800 from a 5-6-5 surface but
  // 0xFF0000 from a 32-bit one.
  return c.Load(s->Bits() + static_cast<size_t>(y) * s->Pitch() + static_cast<size_t>(x) * c.Bpp());
}

// Handler() builds the object, but SetDisplay has not run, so there is no device yet. Each of
// these calls must turn back by itself instead of reaching for one.
TEST_F(HandlerTest, NothingHappensBeforeTheFirstSetUp) {
  EXPECT_FALSE(Handler().BeginDraw(0));
  Handler().SetViewport(1, 2, 3, 4);
  Handler().FillRect(0, 0, 10, 10, TDisplayColor{1, 1, 1, 1}, nullptr);
  Handler().SetShadeMode(2);
  Handler().SetBlendMode(2);
  Handler().EndDraw(1);
  EXPECT_FALSE(Handler().IsDeviceReady());
  EXPECT_FALSE(Logged("DX Error"));
  EXPECT_EQ(Handler().DrawCursor(-1, -1).x, -1);
}

TEST_F(HandlerTest, FrameAssertionsAndViewportClamping) {
  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  ASSERT_TRUE(Handler().BeginDraw(0));
  // A second BeginDraw inside an open frame still returns true. The handler's assertions write to
  // the log and carry on, so the test can look for their text.
  EXPECT_TRUE(Handler().BeginDraw(0));
  EXPECT_TRUE(Logged("ASSERT(!mData->mInDraw) FAILED!!"));
  // Each edge is clamped by itself: -10 becomes 0, 900 becomes 800 and 700 becomes 600.
  Handler().SetViewport(-10, -10, 900, 700);
  int32_t x1, y1, x2, y2;
  Handler().GetViewport(&x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 0); EXPECT_EQ(y1, 0); EXPECT_EQ(x2, 800); EXPECT_EQ(y2, 600);
  Handler().EndDraw(1);
  Handler().EndDraw(1);
  EXPECT_TRUE(Logged("ASSERT(mData->mInDraw) FAILED!!"));
  mHost.mActive = false;
  EXPECT_FALSE(Handler().BeginDraw(0));
  // An inactive application makes BeginDraw refuse the frame and sleep for 200 ms. The fake host
  // only adds the time up, so the test does not wait.
  EXPECT_EQ(mHost.mSlept, 200u);
}

TEST_F(HandlerTest, ViewportStackAndAnEmptyPop) {
  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  ASSERT_TRUE(Handler().BeginDraw(0));
  // This viewport is set, not pushed. The first push has to save it, so that the second pop can
  // bring it back.
  Handler().SetViewport(10, 20, 110, 220);
  Handler().PushViewport(50, 60, 70, 80);
  Handler().PushViewport(0, 0, 5, 5);
  int32_t v[4];
  Handler().GetViewport(&v[0], &v[1], &v[2], &v[3]);
  // The array holds left, top, right and bottom, so v[2] is the right edge of the viewport pushed
  // last.
  EXPECT_EQ(v[2], 5);
  Handler().PopViewport();
  Handler().GetViewport(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_EQ(v[0], 50); EXPECT_EQ(v[3], 80);
  Handler().PopViewport();
  Handler().GetViewport(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_EQ(v[0], 10); EXPECT_EQ(v[3], 220);
  Handler().PopViewport();  // nothing pushed: the display viewport, and the stack stays sound
  EXPECT_TRUE(Logged("ASSERT(!d.mViewportStack.empty()) FAILED!!"));
  Handler().GetViewport(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_EQ(v[0], 0); EXPECT_EQ(v[2], 800); EXPECT_EQ(v[3], 600);
  Handler().EndDraw(0);
}

TEST_F(HandlerTest, FillRectPacksTheColourAndStaysInsideTheSurface) {
  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  Handler().FillRect(-10, -10, 5, 3, TDisplayColor{1, 0.5f, 0, 1}, nullptr);
  // Half green is 0.5 * 255 = 127.5, which is cut down to 127 (0x7F) and not rounded up to 0x80.
  // The rectangle is clipped to columns 0 to 4 and rows 0 to 2, because its right and bottom edges
  // are exclusive: 4,2 is the last pixel filled and 5,2 keeps its old value.
  EXPECT_EQ(PixelAt(Back(), 0, 0), 0xFF7F00u);
  EXPECT_EQ(PixelAt(Back(), 4, 2), 0xFF7F00u);
  EXPECT_EQ(PixelAt(Back(), 5, 2), 0u);
  auto tex = MakeTexture(4, 4, false, kFmtR5G6B5);
  Handler().FillRectSurface(0, 0, 100, 100, TDisplayColor{1, 0, 0, 1}, tex);  // the 5-6-5 edge case
  EXPECT_EQ(PixelAt(tex, 3, 3), 0xF800u);
  auto alpha = MakeTexture(2, 2, false, kFmtA4R4G4B4);
  Handler().FillRectSurface(0, 0, 2, 2, TDisplayColor{2.0f, -1.0f, 0.5f, 1.0f}, alpha);  // channels clamp
  // Four bits a channel, alpha first: alpha 1.0 gives F, red 2.0 clamps to F, green -1.0 clamps to
  // 0, and blue 0.5 is cut down to 7.
  EXPECT_EQ(PixelAt(alpha, 1, 1), 0xFF07u);
  EXPECT_EQ(PackColor(TDisplayColor{1.5f, 0.5f, 0, 1}), 0xFFFF7F00u);
}

TEST_F(HandlerTest, RenderTargetsNestAndUnwind) {
  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  const TSwSurfacePtr back = Back();
  auto rt = MakeTexture(64, 32, true);
  ASSERT_TRUE(Handler().BeginRenderTargetSurface(rt, 0x01, nullptr));
  EXPECT_FALSE(Handler().IsRenderingToScreen());
  int32_t w, h;
  Handler().GetDisplaySize(&w, &h, nullptr);
  EXPECT_EQ(w, 64); EXPECT_EQ(h, 32);
  // The handler's own record and the device's target are separate states that must change
  // together, so the test looks at both after each switch.
  EXPECT_EQ(Handler().GetData()->mDevice->GetRenderTarget(), rt);
  EXPECT_TRUE(Handler().EndRenderTarget());
  EXPECT_TRUE(Handler().IsRenderingToScreen());
  Handler().GetDisplaySize(&w, &h, nullptr);
  EXPECT_EQ(w, 800); EXPECT_EQ(h, 600);
  EXPECT_EQ(Handler().GetData()->mDevice->GetRenderTarget(), back);

  // The screen entry is never popped.
  EXPECT_FALSE(Handler().EndRenderTarget());
  EXPECT_TRUE(Logged("ASSERT(mData->mRenderTargetData->size()) FAILED!!"));
  // The screen is the bottom entry of mRenderTargetData, so the size stays at 1 even after an
  // EndRenderTarget too many.
  EXPECT_EQ(Handler().GetData()->mRenderTargetData.size(), 1u);

  // A texture that is no render target.
  EXPECT_FALSE(Handler().BeginRenderTargetSurface(MakeTexture(8, 8, false), 0, nullptr));
  EXPECT_TRUE(Logged("Attempt to call BeginRenderTarget on a texture that wasn't created as a render target."));

  // A frame that cannot begin leaves the screen as the target.
  TSwFaults::Get().Inject(TSwCall::kBeginScene, kSwErrGeneric);
  // The same texture was accepted above, so only the injected BeginScene fault can cause this
  // refusal. By then the target may already have been switched, and the checks below prove that
  // the entry, the device target and the size are all back to the screen's.
  EXPECT_FALSE(Handler().BeginRenderTargetSurface(rt, 0x01, nullptr));
  EXPECT_TRUE(Handler().IsRenderingToScreen());
  EXPECT_EQ(Handler().GetData()->mDevice->GetRenderTarget(), back);
  Handler().GetDisplaySize(&w, &h, nullptr);
  EXPECT_EQ(w, 800);

  // A refused switch reports failure instead of drawing into the old surface.
  auto rt16 = MakeTexture(16, 16, true, kFmtR5G6B5);
  TSwFaults::Get().Inject(TSwCall::kSetRenderTarget, kSwErrCurrentlyNotAvail);
  EXPECT_FALSE(Handler().BeginRenderTargetSurface(rt16, 0x01, nullptr));
  EXPECT_TRUE(Logged("Failed to SetRenderTarget with bit depth 16"));
  // The failure is kept in the context, not just returned, and the device counts as not ready
  // afterwards even though the screen is the current target again.
  EXPECT_TRUE(Handler().GetData()->mDxContext->m16BitRenderTargetFailed);
  EXPECT_TRUE(Handler().IsRenderingToScreen());
  EXPECT_FALSE(Handler().IsDeviceReady());
}

TEST_F(HandlerTest, BlendModesAndStateSwitches) {
  Handler().SetDisplay(800, 600, 0, 0, 0, 0);
  ASSERT_TRUE(Handler().BeginDraw(0));
  TSwDevice& d = *Handler().GetData()->mDevice;
  // Reads the state back from the device, so the test sees what arrived there and not what the
  // handler believes it has set. A failed read would show as 0.
  auto rs = [&](TSwRenderState s) {
    uint32_t v = 0;
    d.GetRenderState(s, &v);
    return v;
  };
  auto ts = [&](TSwStageState s) {
    uint32_t v = 0;
    d.GetTextureStageState(0, s, &v);
    return v;
  };
  EXPECT_TRUE(Handler().Begin2d());
  EXPECT_EQ(rs(kRsZEnable), 0u);
  EXPECT_EQ(rs(kRsAlphaTestEnable), 1u);
  EXPECT_EQ(rs(kRsAlphaRef), 1u);
  EXPECT_EQ(ts(kTssAlphaArg2), kTaDiffuse);
  struct Case {
    int mode;
    uint32_t blend, src, dst;
  };
  // Source and destination factors for each mode. Mode 2 adds the source to what is there, mode 3
  // adds it scaled by its alpha, mode 4 keeps destination * (1 - source colour), and mode 0 is the
  // usual source * alpha + destination * (1 - alpha).
  const Case cases[] = {{2, 1, kBlendOne, kBlendOne}, {3, 1, kBlendSrcAlpha, kBlendOne},
                        {4, 1, kBlendZero, kBlendInvSrcColor}, {0, 1, kBlendSrcAlpha, kBlendInvSrcAlpha}};
  for (const Case& c : cases) {
    Handler().SetBlendMode(c.mode);
    EXPECT_EQ(rs(kRsAlphaBlendEnable), c.blend) << c.mode;
    EXPECT_EQ(rs(kRsSrcBlend), c.src) << c.mode;
    EXPECT_EQ(rs(kRsDestBlend), c.dst) << c.mode;
  }
  // All modes in the table leave blending on, so the 0 read here is a real change made by mode 1.
  Handler().SetBlendMode(1);
  EXPECT_EQ(rs(kRsAlphaBlendEnable), 0u);
  EXPECT_EQ(ts(kTssAlphaArg1), kTaTFactor);
  // Numbers outside the range of modes are ignored. Blending was switched off by mode 1 and must
  // still be off after both calls.
  Handler().SetBlendMode(6);
  Handler().SetBlendMode(-1);
  EXPECT_EQ(rs(kRsAlphaBlendEnable), 0u);  // unchanged
  // Only 2 gives smooth shading here; 0, 1 and 3 all end up flat.
  for (int mode : {0, 1, 3}) {
    Handler().SetShadeMode(mode);
    EXPECT_EQ(rs(kRsShadeMode), kShadeFlat);
  }
  Handler().SetShadeMode(2);
  EXPECT_EQ(rs(kRsShadeMode), kShadeGouraud);
  Handler().SetZEnable(true);
  Handler().SetZWrite(false);
  // Depth testing and depth writing are separate switches: turning writes off must leave the test
  // on.
  EXPECT_EQ(rs(kRsZEnable), 1u);
  EXPECT_EQ(rs(kRsZWriteEnable), 0u);
  auto tex = MakeTexture(4, 4, false);
  Handler().SetTextureSurface(tex, nullptr);
  EXPECT_EQ(d.GetTexture(0), tex);
  Handler().End2d();
  // End2d unbinds the texture, so the device does not go on holding a surface that was set for 2D
  // drawing.
  EXPECT_EQ(d.GetTexture(0), nullptr);
  Handler().EndDraw(0);
}

TEST_F(HandlerTest, TwoDimensionalHandlerRefusesThreeDimensionalWork) {
  TDxDisplayHandler plain(&mHost, nullptr);  // the 2D handler alone, without the 3D operations
  // The fake host passes SetDeviceLost on to this pointer, so it has to name the handler under
  // test, which Handler() would otherwise have done.
  mHost.mHandler = &plain;
  plain.SetDisplay(800, 600, 0, 0, 0, 0);
  float t = 0;
  TDisplayVector hit;
  EXPECT_FALSE(plain.IntersectTriangle({}, {0, 0, 1}, {-1, -1, 1}, {1, -1, 1}, {0, 1, 1}, &t, &hit));
  plain.SetCullMode(2);
  // One log entry for each of the two refused calls. IntersectTriangle also returns false, while
  // SetCullMode has only the log to tell of its refusal.
  EXPECT_EQ(Count("ASSERT(false&&\"No 3d display handler!\") FAILED!!"), 2);
  // The host outlives the local handler, so the pointer is cleared before that handler is
  // destroyed.
  mHost.mHandler = nullptr;
}

TEST_F(HandlerTest, FlipStatus) {
  Handler().SetDisplay(800, 600, 1, 0, 0, 0);
  EXPECT_TRUE(Handler().IsFlipDone());
  // The fault answers a single query: the first IsFlipDone sees a flip still under way, and the
  // next one asks the device again and finds it finished.
  TSwFaults::Get().Inject(TSwCall::kGetFlipStatus, kSwErrWasStillDrawing);
  EXPECT_FALSE(Handler().IsFlipDone());
  EXPECT_TRUE(Handler().IsFlipDone());
}

}  // namespace
