// TDxDisplayHandler: frames, presentation, viewports and their stack, render targets, the 2D
// state and blend modes, fills and the bound texture.
#include <algorithm>
#include <cmath>

#include "debug.h"
#include "platform/directx.h"
#include "platform/dxdisplayhandler.h"
#include "platform/dxhost.h"
#include "platform/dxtexturelink.h"
#include "rect.h"

namespace {

// Runs a frame from BeginDraw to EndDraw and redirects it to textures through a list of targets
// whose front entry is being drawn into. BeginRenderTargetSurface switches the device, pushes an
// entry and opens a frame of its own, so no other frame may be open; EndRenderTarget closes that
// frame and switches back. mDisplayViewport is the extent of the current target and mViewport the
// rectangle chosen inside it, both in unscaled units that ApplyViewport converts for a hosted
// window. A lost surface leads to Restore, while some other failures only mark the device lost.
constexpr uint8_t kFlagRenderTarget = 0x01;

TSwRect ToSw(const TRect& r) { return TSwRect{r.mX1, r.mY1, r.mX2, r.mY2}; }

}  // namespace

// Works on a copy, so mViewport and mDisplayViewport stay unscaled and can be applied again after
// the host's scale changes.
void TDxDisplayHandler::ApplyViewport(const TSwViewport& viewport) {
  TSwViewport v = viewport;
  float scale = mHost->HostScale();
  if (mHost->IsHosted()) {
    v.mX = static_cast<uint32_t>(static_cast<int64_t>(v.mX * scale) + 0.5);
    v.mY = static_cast<uint32_t>(static_cast<int64_t>(v.mY * scale) + 0.5);
    v.mWidth = static_cast<uint32_t>(static_cast<int64_t>(v.mWidth * scale) + 0.5);
    v.mHeight = static_cast<uint32_t>(static_cast<int64_t>(v.mHeight * scale) + 0.5);
    // Scaling must not push the far edge past the target. With a display width of 100, a scale of
    // 1.5, x 60 and width 50, the scaled values are 90 and 75; 165 / 1.5 is 110, over 100, so the
    // width becomes 150 - 90 = 60. A zero scale skips the division.
    if (scale > 0.0f) {
      if ((v.mX + v.mWidth) / scale > mData->mDisplayViewport.mWidth)
        v.mWidth = static_cast<uint32_t>(mData->mDisplayViewport.mWidth * scale) - v.mX;
      if ((v.mY + v.mHeight) / scale > mData->mDisplayViewport.mHeight)
        v.mHeight = static_cast<uint32_t>(mData->mDisplayViewport.mHeight * scale) - v.mY;
    }
  }
  TSwResult hr = DXCHECK(mData->mDevice->SetViewport(v));
  if (hr != kSwOk)
    LogPrintf("Bad viewport: %d, %d, %d, %d", static_cast<int32_t>(viewport.mX), static_cast<int32_t>(viewport.mY),
              static_cast<int32_t>(viewport.mX + viewport.mWidth), static_cast<int32_t>(viewport.mY + viewport.mHeight));
}

// True means that a scene is open and EndDraw must follow. The failure paths after mInDraw is set
// clear it again, so the next frame can start.
bool TDxDisplayHandler::BeginDraw(uint8_t restorePrevious) {
  TDxDisplayHandlerData& d = *mData;
  if (!HasDevice() || d.mLost.load()) return false;
  // An inactive host gets no frame; the sleep keeps a caller that retries at once from spinning.
  if (!mHost->IsActive()) {
    mHost->Sleep(200);
    return false;
  }
  ASSERT(!mData->mInDraw);
  d.mInDraw = true;
  if (restorePrevious) d.mDxContext->RestorePreviousFrame();
  TSwResult hr = d.mDevice->BeginScene();
  // A lost surface gets one restore and one retry within the same call. Restore may leave no
  // device or a device still marked lost, hence the second check.
  if (hr == kSwErrSurfaceLost) {
    LogPrintf("TPlatform::BeginDraw: DDERR_SURFACELOST on BeginScene");
    Restore();
    if (!HasDevice() || d.mLost.load()) {
      d.mInDraw = false;
      return false;
    }
    hr = d.mDevice->BeginScene();
    if (hr != kSwOk) {
      DXCHECK(hr);
      // Failing again straight after a restore marks the device lost, so later frames stop at the
      // check at the top.
      MarkLost();
      d.mInDraw = false;
      return false;
    }
  } else if (hr == kSwErrSceneInScene) {
    // A frame opened twice: the scene is still open.
  } else if (hr != kSwOk) {
    // Any other error costs this frame only; the device is not marked lost.
    DXCHECK(hr);
    d.mInDraw = false;
    return false;
  }
  ++d.mWorkingCount;
  // Direct3D limits a clear to the current viewport, so the full one is set first. Otherwise old
  // depth values would survive outside mViewport, which is put back afterwards.
  ApplyViewport(d.mDisplayViewport);
  DXCHECK(d.mDxContext->Clear(kClearZBuffer));
  ApplyViewport(d.mViewport);
  return true;
}

void TDxDisplayHandler::EndDraw(uint8_t present) {
  TDxDisplayHandlerData& d = *mData;
  if (!HasDevice()) return;
  ASSERT(mData->mInDraw);
  // Without an open frame there is no scene to end and nothing is presented.
  if (!d.mInDraw) return;
  // Cleared before the device calls, so that no error path below leaves the frame marked as open.
  d.mInDraw = false;
  TSwResult hr = d.mDevice->EndScene();
  // Here the device is only marked lost: nothing is presented and Restore is not called.
  if (hr == kSwErrSceneEndFailed) {
    MarkLost();
    return;
  }
  // Presents only a scene that ended cleanly. The result reuses hr, so a failed present takes the
  // same recovery path as a failed EndScene.
  if (hr == kSwOk && present) hr = d.mDxContext->Present();
  if (hr == kSwOk) return;
  if (hr == kSwErrSurfaceLost) {
    LogPrintf("TPlatform::EndDraw: DDERR_SURFACELOST on UpdateFrame or EndScene");
  } else {
    DXCHECK(hr);
    LogPrintf("TPlatform::EndDraw: Unexpected error (see above) on UpdateFrame or EndScene");
  }
  Restore();
}

uint32_t TDxDisplayHandler::PresentRect(const TRect& destination, const TRect& source) {
  if (!HasDevice()) return kSwErrGeneric;
  return DXCHECK(mData->mDxContext->GetDisplay().PresentRect(ToSw(destination), ToSw(source)));
}

// A null target means the back buffer, even while a texture is the current render target. A
// texture without a surface is ignored by FillRectSurface.
void TDxDisplayHandler::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TDisplayColor& color,
                                 const TDisplayTexturePtr& target) {
  TSwSurfacePtr surface;
  if (target)
    surface = DxTextureSurface(target.get());
  else
    surface = mData->mDxContext->GetDisplay().GetBackBuffer();
  FillRectSurface(x1, y1, x2, y2, color, surface);
}

void TDxDisplayHandler::FillRectSurface(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TDisplayColor& color,
                                        const TSwSurfacePtr& surface) {
  if (!HasDevice() || !surface) return;
  const TSwPixelFormat& f = surface->Format();
  // Each channel fills its share of its mask; clamped so that 1.0 fills exactly the mask.
  auto part = [](uint32_t mask, float v) {
    const double c = std::clamp(static_cast<double>(v), 0.0, 1.0);
    // Scaling the mask itself yields a value already in its bit position, and the final mask drops
    // bits that fall below the channel. For a red mask of 0xF800 and 0.5 the product is 0x7C00,
    // masked to 0x7800, which is 15 of 31.
    return static_cast<uint32_t>(static_cast<uint64_t>(mask * c)) & mask;
  };
  // A format without alpha pixels gets no alpha bits, whatever its alpha mask holds.
  const uint32_t alphaMask = (f.mFlags & kPfAlphaPixels) ? f.mAMask : 0;
  const uint32_t value = part(f.mRMask, color.r) | part(f.mGMask, color.g) | part(f.mBMask, color.b) | part(alphaMask, color.a);
  // Clipped to the surface: an unclipped fill would write outside it.
  TSwRect r{std::max(x1, 0), std::max(y1, 0), std::min(x2, surface->Width()), std::min(y2, surface->Height())};
  // A rectangle that is inverted or wholly outside the surface ends up empty here. The current
  // viewport plays no part in the clipping.
  if (r.left >= r.right || r.top >= r.bottom) return;
  DXCHECK(surface->Blt(&r, nullptr, nullptr, kBltColorFill, value));
}

void TDxDisplayHandler::SetViewport(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Without a device the rectangle is not stored either, so mViewport keeps its old value.
  if (!HasDevice()) return;
  TDxDisplayHandlerData& d = *mData;
  // The limits are those of the current target, because SwitchRenderTarget replaces
  // mDisplayViewport.
  x2 = std::min(x2, static_cast<int32_t>(d.mDisplayViewport.mWidth));
  y2 = std::min(y2, static_cast<int32_t>(d.mDisplayViewport.mHeight));
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  // An inverted rectangle is an empty viewport at its corner.
  x2 = std::max(x2, x1);
  y2 = std::max(y2, y1);
  d.mViewport = TSwViewport{static_cast<uint32_t>(x1), static_cast<uint32_t>(y1), static_cast<uint32_t>(x2 - x1),
                            static_cast<uint32_t>(y2 - y1), 0.0f, 1.0f};
  ApplyViewport(d.mViewport);
}

// Returns edges, not sizes, in the form SetViewport takes: x 10 with width 30 gives 10 and 40. The
// values are the clamped, unscaled ones.
void TDxDisplayHandler::GetViewport(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  const TSwViewport& v = mData->mViewport;
  if (x1) *x1 = static_cast<int32_t>(v.mX);
  if (y1) *y1 = static_cast<int32_t>(v.mY);
  if (x2) *x2 = static_cast<int32_t>(v.mX + v.mWidth);
  if (y2) *y2 = static_cast<int32_t>(v.mY + v.mHeight);
}

void TDxDisplayHandler::PushViewport(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Saved before SetViewport and even without a device, so pushes and pops stay paired. The new
  // rectangle replaces the saved one and is not intersected with it.
  mData->mViewportStack.push_back(mData->mViewport);
  SetViewport(x1, y1, x2, y2);
}

// Switching render targets does not touch the stack, so a push and its pop belong within the same
// target; otherwise the pop brings back a rectangle meant for another surface.
void TDxDisplayHandler::PopViewport() {
  TDxDisplayHandlerData& d = *mData;
  // A pop without a push falls back to the display viewport.
  ASSERT(!d.mViewportStack.empty());
  if (d.mViewportStack.empty()) {
    d.mViewport = d.mDisplayViewport;
  } else {
    d.mViewport = d.mViewportStack.back();
    d.mViewportStack.pop_back();
  }
  if (HasDevice()) ApplyViewport(d.mViewport);
}

bool TDxDisplayHandler::SwitchRenderTarget(const TSwSurfacePtr& oldSurface, const TSwSurfacePtr& newSurface) {
  // Nothing changes in this case, the viewports included.
  if (oldSurface == newSurface) {
    LogPrintf("SwitchRenderTarget switching to SAME target");
    return true;
  }
  ASSERT(oldSurface);
  ASSERT(newSurface);
  if (!newSurface) return false;
  TDxDisplayHandlerData& d = *mData;
  TSwResult hr = DXCHECK(d.mDevice->SetRenderTarget(newSurface));
  if (hr != kSwOk) {
    // A refused 16-bit target is recorded in the context and marks the device lost. Other depths
    // are logged once per handler data, so a refusal repeated every frame does not fill the log.
    if (hr == kSwErrCurrentlyNotAvail) {
      const uint32_t bits = newSurface->Format().mBitCount;
      if (bits == 16) {
        LogPrintf("Failed to SetRenderTarget with bit depth 16");
        d.mDxContext->m16BitRenderTargetFailed = true;
        MarkLost();
      } else if (!d.mAlphaDepthFailureLogged) {
        LogPrintf("Failed to SetRenderTarget with alpha bit depth %d", static_cast<int32_t>(bits));
        d.mAlphaDepthFailureLogged = true;
      }
    }
    // The device still draws into the old surface: the caller unwinds.
    return false;
  }
  float scale = mHost->HostScale();
  if (scale <= 0.0f) scale = 1.0f;  // a zero-width host
  const TSwViewport old = d.mDisplayViewport;
  // Converts the surface size back to unscaled units: a surface 300 wide at scale 1.5 gives 200.
  // The current viewport then becomes the whole new target.
  d.mDisplayViewport = TSwViewport{0, 0, static_cast<uint32_t>(newSurface->Width() / scale + 0.5f),
                                   static_cast<uint32_t>(newSurface->Height() / scale + 0.5f), 0.0f, 1.0f};
  d.mViewport = d.mDisplayViewport;
  TSwViewport applied = d.mViewport;
  if (DXCHECK(d.mDevice->SetViewport(applied)) != kSwOk) {
    d.mDisplayViewport = old;
    LogPrintf("Bad viewport in switching render target!");
    DXCHECK(d.mDevice->SetViewport(old));
  }
  return true;
}

bool TDxDisplayHandler::BeginRenderTarget(const TDisplayTexturePtr& texture) {
  if (!texture) return false;
  return BeginRenderTargetSurface(DxTextureSurface(texture.get()), DxTextureFlags(texture.get()), texture);
}

// On success the frame is already open, and EndRenderTarget closes it. The surface needs the
// render-target flag, and keep may be null when no texture has to be held.
bool TDxDisplayHandler::BeginRenderTargetSurface(const TSwSurfacePtr& surface, uint8_t flags,
                                                 const TDisplayTexturePtr& keep) {
  TDxDisplayHandlerData& d = *mData;
  if (!HasDevice() || d.mLost.load()) return false;
  if (!(flags & kFlagRenderTarget) || !surface) {
    ASSERT(!"Attempt to call BeginRenderTarget on a texture that wasn't created as a render target.");
    return false;
  }
  // The list needs an entry to return to; without one, EndRenderTarget could not switch back.
  if (d.mRenderTargetData.empty()) return false;
  const std::shared_ptr<SRenderTarget> front = d.mRenderTargetData.front();
  // Taken before the switch, which overwrites both viewports.
  const TSwViewport savedDisplay = d.mDisplayViewport, savedViewport = d.mViewport;
  if (!SwitchRenderTarget(front->mSurface, surface)) return false;
  auto entry = std::make_shared<SRenderTarget>();
  entry->mSurface = surface;
  entry->mViewport = TSwViewport{0, 0, static_cast<uint32_t>(surface->Width()), static_cast<uint32_t>(surface->Height()), 0.0f, 1.0f};
  entry->mTexture = keep;
  // Pushed before BeginDraw, so that the list already names the surface the device draws into.
  d.mRenderTargetData.push_front(entry);
  if (BeginDraw(0)) return true;
  // Nothing may be drawn: back to the previous target, so that later frames do not land here.
  d.mRenderTargetData.pop_front();
  SwitchRenderTarget(surface, front->mSurface);
  // The switch back resets both viewports to the full surface, so the saved rectangles are written
  // after it and applied again.
  d.mDisplayViewport = savedDisplay;
  d.mViewport = savedViewport;
  if (HasDevice()) ApplyViewport(d.mViewport);
  return false;
}

bool TDxDisplayHandler::EndRenderTarget() {
  TDxDisplayHandlerData& d = *mData;
  // The screen entry is never removed.
  if (d.mRenderTargetData.size() <= 1) {
    ASSERT_AS(false, "mData->mRenderTargetData->size()");
    return false;
  }
  // The scene must end before the device's target changes. Nothing is presented, as the drawing
  // went into a texture. EndDraw can call Restore, which is why the device is checked again below.
  EndDraw(0);
  // Holding the entry keeps the surface and its texture alive until the device has switched away
  // from it.
  const std::shared_ptr<SRenderTarget> removed = d.mRenderTargetData.front();
  d.mRenderTargetData.pop_front();
  // The viewport is now the whole previous target; a smaller one set before BeginRenderTarget has
  // to be set again.
  if (HasDevice()) SwitchRenderTarget(removed->mSurface, d.mRenderTargetData.front()->mSurface);
  return true;
}

// One entry means that only the screen is left. An empty list gives false as well.
bool TDxDisplayHandler::IsRenderingToScreen() { return mData->mRenderTargetData.size() == 1; }

bool TDxDisplayHandler::IsFlipDone() {
  TSwSurfacePtr back = mData->mDxContext->GetDisplay().GetBackBuffer();
  TSwSurfacePtr front = mData->mDxContext->GetDisplay().GetFrontBuffer();
  // With no chain there is no flip to wait for, so a waiting caller is released. Any status other
  // than still drawing also counts as done.
  if (!back || !front) return true;
  // The flip status lives with the chain's front buffer.
  return front->GetFlipStatus() != kSwErrWasStillDrawing;
}

bool TDxDisplayHandler::Begin2d() {
  TSwDevice& d = *mData->mDevice;
  // Colour and alpha are each the texture multiplied by the vertex colour, since in Direct3D the
  // current value at stage 0 is the diffuse one. A texel alpha of 0.5 with a vertex alpha of 0.5
  // gives 0.25, so the blend below takes a quarter of the source and three quarters of the
  // destination.
  DXCHECK(d.SetTextureStageState(0, kTssColorOp, kTopModulate));
  DXCHECK(d.SetTextureStageState(0, kTssColorArg1, kTaTexture));
  DXCHECK(d.SetTextureStageState(0, kTssColorArg2, kTaCurrent));
  DXCHECK(d.SetTextureStageState(0, kTssAlphaOp, kTopModulate));
  DXCHECK(d.SetTextureStageState(0, kTssAlphaArg1, kTaTexture));
  DXCHECK(d.SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse));
  DXCHECK(d.SetTextureStageState(0, kTssMinFilter, kFilterLinear));
  DXCHECK(d.SetTextureStageState(0, kTssMagFilter, kFilterLinear));
  DXCHECK(d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha));
  DXCHECK(d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha));
  DXCHECK(d.SetRenderState(kRsAlphaBlendEnable, 1));
  // With depth testing and depth writes off, the drawing order decides what lies on top, and the
  // depth buffer stays as it was.
  DXCHECK(d.SetRenderState(kRsZEnable, 0));
  DXCHECK(d.SetRenderState(kRsSpecularEnable, 0));
  DXCHECK(d.SetRenderState(kRsWrap0, 0));
  // Mirrored quads reverse their winding; without culling they are still drawn.
  DXCHECK(d.SetRenderState(kRsCullMode, kCullNone));
  DXCHECK(d.SetRenderState(kRsZWriteEnable, 0));
  DXCHECK(d.SetRenderState(kRsClipping, 0));
  return true;
}

// Releases the held texture even when the device is gone. The render and stage states set by
// Begin2d remain in force.
void TDxDisplayHandler::End2d() {
  if (HasDevice()) DXCHECK(mData->mDevice->SetTexture(0, nullptr));
  mData->mCurrentTexture.reset();
}

void TDxDisplayHandler::SetBlendMode(int32_t mode) {
  // An unknown mode changes nothing, mBlendMode included.
  if (!HasDevice() || mode < 0 || mode > 5) return;
  TSwDevice& d = *mData->mDevice;
  const bool gouraudSpecular = !mData->mNoSpecular;
  auto blend = [&](bool on, uint32_t src, uint32_t dst) {
    DXCHECK(d.SetRenderState(kRsAlphaBlendEnable, on ? 1 : 0));
    // With blending off the factors have no effect, so the old ones are left in place.
    if (on) {
      DXCHECK(d.SetRenderState(kRsSrcBlend, src));
      DXCHECK(d.SetRenderState(kRsDestBlend, dst));
    }
  };
  // Sets only the first arguments and the operations. The second arguments stay as Begin2d or an
  // earlier mode left them.
  auto stagesTexTex = [&]() {
    DXCHECK(d.SetTextureStageState(0, kTssColorArg1, kTaTexture));
    DXCHECK(d.SetTextureStageState(0, kTssColorOp, kTopModulate));
    DXCHECK(d.SetTextureStageState(0, kTssAlphaArg1, kTaTexture));
    DXCHECK(d.SetTextureStageState(0, kTssAlphaOp, kTopModulate));
  };
  switch (mode) {
    case 0:
      blend(true, kBlendSrcAlpha, kBlendInvSrcAlpha);
      DXCHECK(d.SetTextureStageState(0, kTssColorArg1, kTaTexture));
      DXCHECK(d.SetTextureStageState(0, kTssColorArg2, kTaCurrent));
      DXCHECK(d.SetTextureStageState(0, kTssAlphaArg1, kTaTexture));
      DXCHECK(d.SetTextureStageState(0, kTssAlphaOp, kTopModulate));
      DXCHECK(d.SetTextureStageState(0, kTssColorOp, kTopModulate));
      // In 2D the alpha comes from the vertex and specular is off; outside 2D specular is on
      // unless mNoSpecular is set.
      if (mHost->In2d()) {
        DXCHECK(d.SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse));
        DXCHECK(d.SetRenderState(kRsSpecularEnable, 0));
      } else {
        DXCHECK(d.SetRenderState(kRsSpecularEnable, gouraudSpecular ? 1 : 0));
        DXCHECK(d.SetTextureStageState(0, kTssAlphaArg2, kTaCurrent));
      }
      break;
    // Opaque: the alpha is taken from the texture factor, whose bits are all set, so the texture's
    // own alpha is ignored.
    case 1:
      blend(false, 0, 0);
      DXCHECK(d.SetTextureStageState(0, kTssColorArg1, kTaTexture));
      DXCHECK(d.SetTextureStageState(0, kTssColorOp, kTopModulate));
      DXCHECK(d.SetTextureStageState(0, kTssAlphaArg1, kTaTFactor));
      DXCHECK(d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1));
      DXCHECK(d.SetRenderState(kRsTextureFactor, 0xFFFFFFFFu));
      break;
    // Adds the source to the destination at full strength: 0.25 over 0.5 gives 0.75.
    case 2:
      blend(true, kBlendOne, kBlendOne);
      stagesTexTex();
      break;
    // Adds as well, but weighted by the source alpha, so transparent texels add nothing.
    case 3:
      blend(true, kBlendSrcAlpha, kBlendOne);
      stagesTexTex();
      break;
    // Darkens: the destination is multiplied by one minus the source colour. A source of 0.25
    // keeps 75 percent, black changes nothing and white gives black.
    case 4:
      blend(true, kBlendZero, kBlendInvSrcColor);
      stagesTexTex();
      break;
    // Blends as mode 0 does but takes the vertex alpha whether in 2D or not. Specular is only ever
    // switched on here; with mNoSpecular set it keeps its previous state.
    case 5:
      blend(true, kBlendSrcAlpha, kBlendInvSrcAlpha);
      DXCHECK(d.SetTextureStageState(0, kTssColorArg1, kTaTexture));
      DXCHECK(d.SetTextureStageState(0, kTssColorArg2, kTaCurrent));
      DXCHECK(d.SetTextureStageState(0, kTssColorOp, kTopModulate));
      DXCHECK(d.SetTextureStageState(0, kTssAlphaArg1, kTaTexture));
      DXCHECK(d.SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse));
      DXCHECK(d.SetTextureStageState(0, kTssAlphaOp, kTopModulate));
      if (gouraudSpecular) DXCHECK(d.SetRenderState(kRsSpecularEnable, 1));
      break;
  }
  mData->mBlendMode = mode;
}

// Begin2d turns depth writes and depth testing off and End2d does not turn them back on, so later
// depth-tested drawing has to set both. Without a device the calls are dropped.
void TDxDisplayHandler::SetZWrite(bool on) {
  if (HasDevice()) DXCHECK(mData->mDevice->SetRenderState(kRsZWriteEnable, on ? 1 : 0));
}

void TDxDisplayHandler::SetZEnable(bool on) {
  if (HasDevice()) DXCHECK(mData->mDevice->SetRenderState(kRsZEnable, on ? 1 : 0));
}

void TDxDisplayHandler::SetTexture(const TDisplayTexturePtr& texture) {
  if (!texture) {
    SetTextureSurface(nullptr, nullptr);
    return;
  }
  ASSERT_AS(DxTextureHasData(texture.get()), "texture->mData");
  SetTextureSurface(DxTextureSurface(texture.get()), texture);
}

void TDxDisplayHandler::SetTextureSurface(const TSwSurfacePtr& surface, const TDisplayTexturePtr& keep) {
  // Stricter than HasDevice: a device marked lost is refused too, and a missing interface starts a
  // loss. On this path the previous texture stays held.
  if (!IsDeviceReady()) return;
  DXCHECK(mData->mDevice->SetTexture(0, surface));
  // Holds the texture while its surface is bound; binding no surface releases the previous one.
  mData->mCurrentTexture = surface ? keep : nullptr;
}
