// TDxDisplayHandler: display set-up with its fallbacks, message boxes and exits; full-screen
// switching; recovery of a lost device.
#include <algorithm>

#include "debug.h"
#include "platform/directx.h"
#include "platform/dxdisplayhandler.h"
#include "platform/dxhost.h"
#include "platform/dxtexturelink.h"

// Takes the display from a requested size and mode to a working device, and brings it back when
// that device is lost. SetDisplay settles the mode, releases assets, drops the old device, creates
// a new one, applies these default states and restores the assets; when creation fails it can call
// itself for the other mode. Recreate is a forced SetDisplay at the stored size, and Restore
// chooses between that and restoring surfaces in place. The paths share mData: mFallbackTried
// carries a mode switch into the nested call, mWorkingCount tells Restore how far to trust the
// device, and mFatal makes the next SetDisplay exit.
void TDxDisplayHandler::SetDefaultDeviceState() {
  TSwDevice& d = *mData->mDevice;
  DXCHECK(d.SetRenderState(kRsAmbient, 0xFFFFFFFFu));
  DXCHECK(d.SetRenderState(kRsZEnable, 1));
  DXCHECK(d.SetRenderState(kRsZWriteEnable, 1));
  DXCHECK(d.SetRenderState(kRsColorVertex, 1));
  DXCHECK(d.SetRenderState(kRsLighting, 1));
  DXCHECK(d.SetRenderState(kRsNormalizeNormals, 1));
  DXCHECK(d.SetRenderState(kRsSpecularEnable, 1));
  // With the four sources on material, lighting takes its colours from the current material even
  // though vertex colours are enabled above.
  DXCHECK(d.SetRenderState(kRsDiffuseMaterialSource, kMcsMaterial));
  DXCHECK(d.SetRenderState(kRsAmbientMaterialSource, kMcsMaterial));
  DXCHECK(d.SetRenderState(kRsSpecularMaterialSource, kMcsMaterial));
  DXCHECK(d.SetRenderState(kRsEmissiveMaterialSource, kMcsMaterial));
  // Ordinary transparency: the source counts by its alpha and the background by the rest, so alpha
  // 64 of 255 gives about a quarter picture and three quarters background.
  DXCHECK(d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha));
  DXCHECK(d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha));
  DXCHECK(d.SetRenderState(kRsAlphaBlendEnable, 1));
  DXCHECK(d.SetTextureStageState(0, kTssMagFilter, kFilterLinear));
  DXCHECK(d.SetTextureStageState(0, kTssMinFilter, kFilterLinear));
  DXCHECK(d.SetTextureStageState(0, kTssMipFilter, kMipPoint));
  DXCHECK(d.SetTextureStageState(0, kTssColorOp, kTopModulate));
  DXCHECK(d.SetTextureStageState(0, kTssColorArg1, kTaTexture));
  // In stage 0 the current colour is the vertex's diffuse colour, so texture times current is what
  // lets DrawQuad tint and fade through its vertices.
  DXCHECK(d.SetTextureStageState(0, kTssColorArg2, kTaCurrent));
  DXCHECK(d.SetTextureStageState(0, kTssAlphaOp, kTopModulate));
  DXCHECK(d.SetTextureStageState(0, kTssAlphaArg1, kTaTexture));
  DXCHECK(d.SetTextureStageState(0, kTssAlphaArg2, kTaCurrent));
  // With reference 1 and greater-or-equal, pixels of alpha 0 are dropped before they reach colour
  // or depth, while alpha 1 and up still draws.
  DXCHECK(d.SetRenderState(kRsAlphaTestEnable, 1));
  DXCHECK(d.SetRenderState(kRsAlphaRef, 1));
  DXCHECK(d.SetRenderState(kRsAlphaFunc, kCmpGreaterEqual));
  SetShadeMode(2);
}

// Sets up the display at the given size. Force skips the inactive and no-change returns, quiet
// holds back part of the message boxes, and childWindow keeps window placement out of the set-up.
// It reports nothing to the caller: a failed attempt ends in MarkLost, a nested call for the other
// mode, mFatal or process exit.
void TDxDisplayHandler::SetDisplay(int32_t width, int32_t height, uint8_t fullscreen, uint8_t force, uint8_t quiet,
                                   uint8_t childWindow) {
  TDxDisplayHandlerData& d = *mData;
  TDXContext& ctx = *d.mDxContext;
  bool full = fullscreen != 0;
  bool beQuiet = quiet != 0;
  bool child = childWindow != 0;
  // This changes the starting request; the palette, size and memory checks below can still turn
  // full back on.
  if (mHost->IsDrevoMode()) {
    full = false;
    beQuiet = true;
  }
  LogPrintf("SetDisplay: %dx%d, %d", width, height, full ? 1 : 0);

  const bool hostWindow = mHost->IsHosted() && mHost->HasHostWindow();
  if (mHost->IsHosted()) {
    if (hostWindow && !mHost->HostWindowIsWindow()) {
      LogPrintf("Error: mExternalWindowParent is lost, exiting!");
      mHost->Exit(-1);
    }
    if (hostWindow) {
      // Full screen has to leave the host window first, while windowed mode lives inside it as a
      // child. Setting child here overrides the argument, so the placement after Create is skipped
      // for a window the host already positions.
      if (full) {
        mHost->AttachToHost(false);
      } else {
        mHost->AttachToHost(true);
        child = true;
      }
      ctx.mClipWindow = mMainWindow;
      mHost->SetWindowStyle(full ? TDxWindowStyle::kPopup : TDxWindowStyle::kChild, full);
    } else {
      ctx.mClipWindow = nullptr;
    }
  }
  // Set by an earlier set-up that had no way left; that call may have returned after PostQuit, so
  // the process ends here if a further set-up is asked for.
  if (d.mFatal) mHost->Exit(-1);
  if (!mHost->IsActive() && !force) return;
  // Restore rebuilds the display while this count is below 3, so a count earned by the previous
  // device must not carry over to the new one.
  d.mWorkingCount = 0;

  if (!full && ctx.mDesktopColors != -1) {
    if (hostWindow) {
      mHost->MessageBox("You cannot run this application when your video mode is 8 bits or less. Change your display "
                        "settings and run again.",
                        kDxIconExclamation);
      mHost->Exit(-1);
    }
    LogPrintf("SetDisplay Forcing Fullscreen (PALLETTED)");
    full = true;
  }
  // Runs after the palette check, so a windowed request that was just forced to full screen counts
  // as no change when full screen of that size is already up.
  if (full == d.mFullscreen && width == static_cast<int32_t>(d.mDisplayViewport.mWidth) &&
      height == static_cast<int32_t>(d.mDisplayViewport.mHeight) && !force)
    return;
  if (!full) {
    float scale = mHost->HostScale();
    if (scale <= 0.0f) scale = 1.0f;
    // The scaled size is what has to fit: 800x600 at a host scale of 1.5 needs 1200x900 of
    // desktop.
    if (ctx.IsLargerThanDesktop(static_cast<int32_t>(width * scale), static_cast<int32_t>(height * scale))) {
      if (hostWindow) {
        mHost->MessageBox("You cannot run this application at your current screen resolution. Change your display "
                          "settings and run again.",
                          kDxIconExclamation);
        mHost->Exit(-1);
      }
      LogPrintf("SetDisplay Forcing Fullscreen (SMALL)");
      full = true;
    } else if (ctx.mOutOfVideoMemory) {
      if (hostWindow) {
        mHost->MessageBox("You cannot run this application at your current screen resolution or bit depth (out of "
                          "memory). Change your display settings and run again.",
                          kDxIconExclamation);
        mHost->Exit(-1);
      }
      LogPrintf("SetDisplay Forcing Fullscreen (MEMORY)");
      full = true;
    }
  }

  LogPrintf("SetDisplay:ReleaseAssets");
  // Assets go before the device they were made on. RestoreAssets at the end of a successful set-up
  // brings them back, so the failure returns leave them released.
  mHost->ReleaseAssets();
  mHost->SetDisplayResetPending();
  if (!hostWindow) mHost->SetWindowStyle(full ? TDxWindowStyle::kPopup : TDxWindowStyle::kCaptioned, full);

  // Stored before Create, so after a failure this holds the mode that failed, and a nested call
  // for the other mode passes the no-change test even with force 0.
  d.mFullscreen = full;
  // Negative sizes become 0 first, since casting -1 to unsigned would give a width of 4294967295.
  d.mViewport = d.mDisplayViewport =
      TSwViewport{0, 0, static_cast<uint32_t>(std::max(width, 0)), static_cast<uint32_t>(std::max(height, 0)), 0.0f, 1.0f};
  d.mDisplayWidth = width;
  d.mDisplayHeight = height;
  // From here to the device reset, references into the old display are dropped so that Create
  // starts without them.
  d.mCurrentTexture.reset();
  d.mRenderTargetData.clear();
  d.mViewportStack.clear();
  d.mInDraw = false;
  d.mDirectDraw.reset();
  d.mDirect3D.reset();
  d.mDevice.reset();
  d.mLost = false;

  if (!ctx.Create(mMainWindow, full, width, height, d.mForce16Bit ? 16 : 32, child ? 3 : 1)) {
    if (ctx.mNeeds256Colors) {
      if (!beQuiet)
        mHost->MessageBox("DirectX requires that you have your screen set to 256 color mode or higher for any DirectX "
                          "application to run. Please go to your control panel and select 256 color mode or install "
                          "new video drivers to run this game. Exiting.",
                          0);
      d.mFatal = true;
      mHost->Exit(-1);
    }
    // Inside a host window there is no switch to the other mode. mDirectDraw is null by now, so a
    // later Restore goes straight to Recreate.
    if (hostWindow) {
      MarkLost();
      return;
    }
    const bool active = mHost->IsActive(), foreground = mHost->IsForeground();
    // A failure while inactive or in the background may be down to the program in front, so it
    // does not use up the fallback; the display is marked lost instead.
    if (!d.mFallbackTried && !(active && foreground)) {
      LogPrintf("SetDisplay marking DirectX Broken: %s, %s", active ? "ACTIVE" : "INACTIVE",
                foreground ? "FOREGROUND" : "BACKGROUND");
      MarkLost();
      return;
    }
    // A windowed failure with a known reason is handled before the mFallbackTried test. Full
    // screen can fail, then the window for lack of video memory, and full screen is still tried
    // once more before giving up.
    if (!full) {
      const char* reason = nullptr;
      if (ctx.mDesktopColors != -1)
        reason = "Cannot run in 256 color mode or lower in a window. Switching to full screen.";
      else if (ctx.IsLargerThanDesktop(width, height))
        reason = "Cannot run in a window when your desktop is set to 800x600 or lower resolution. Switching to full "
                 "screen.";
      else if (ctx.mOutOfVideoMemory)
        reason = "Cannot run in a window: Insufficient video memory. Switching to full screen.";
      if (reason) {
        if (!beQuiet) mHost->MessageBox(reason, 0);
        // Set before the nested call, which reads it to know that a failure there is the end of
        // the road.
        d.mFallbackTried = true;
        SetDisplay(width, height, 1, force, 0, 0);
        return;
      }
    }
    if (d.mFallbackTried) {
      LogPrintf("ERROR FALLBACK FAILED");
      mHost->MessageBox("Failed to initialize window. Please try running the game again. If that doesn't help, try "
                        "changing the screen resolution and color depth. If that fails, then your video card does "
                        "not support this game.",
                        kDxIconStop);
      // Unlike the exits above, this asks for a normal quit and returns; mFatal covers a set-up
      // attempted before the quit is handled.
      mHost->PostQuit();
      d.mFatal = true;
      return;
    }
    d.mFallbackTried = true;
    if (full) {
      // The box comes before the windowed attempt, so that it never follows a fatal box.
      if (!beQuiet)
        mHost->MessageBox("Failed to initialize full screen mode. Your video card is not supported. Trying to run in "
                          "a window.",
                          0);
      SetDisplay(width, height, 0, force, 0, 0);
    } else {
      if (!beQuiet) mHost->MessageBox("Failed to initialize windowed mode. Trying full screen.", 0);
      SetDisplay(width, height, 1, force, 0, 0);
    }
    return;
  }

  LogPrintf("mDxContext->Create succeeded.");
  // Success gives the next failure its own fallback again.
  d.mFallbackTried = false;
  if (!child) {
    int32_t x = 0, y = 0;
    mHost->GetWindowOrigin(&x, &y);
    // An origin of exactly 0, 0 is taken as a window not yet placed; one that stands elsewhere
    // keeps its position.
    if (!full && x == 0 && y == 0) mHost->CenterWindowOnMonitor(1);
    mHost->ShowWindow(full);
    // Read after centring and showing, because both can change where the window is.
    ctx.UpdateWindowBounds();
  }
  d.mDirectDraw = ctx.GetDirectDraw();
  d.mDirect3D = ctx.GetDirectDraw();
  d.mDevice = ctx.GetDevice();

  TSwDeviceDesc caps;
  d.mDevice->GetCaps(&caps);
  d.mSeparateTextureMemories = (caps.mDevCaps & kDevCapsSeparateTextureMemories) != 0;
  d.mNoSpecular = !(caps.mTriCaps.mShadeCaps & kShadeSpecularGouraudRgb);
  // A low aspect limit counts as square-only too: a device limited to 8 would refuse a 512x16
  // strip, which is 32 to 1.
  d.mSquareTextures = (caps.mTriCaps.mTextureCaps & kTexCapsSquareOnly) || caps.mMaxTextureAspectRatio < 64;
  LogPrintf("Device desc: \n%s", DumpDeviceDesc(caps).CStr());

  // The list was cleared above, so the screen becomes its first entry, beneath targets pushed
  // later.
  auto screen = std::make_shared<SRenderTarget>();
  screen->mSurface = d.mDevice->GetRenderTarget();
  screen->mViewport = d.mDisplayViewport;
  d.mRenderTargetData.push_back(screen);

  SetDefaultDeviceState();
  d.mBlendMode = -1;
  // A format found on the old device need not exist on the new one, so it is forgotten before
  // RestoreAssets creates textures again.
  DxForgetAlphaFormat();
  if (mHost->HasAssets() && mHost->HasWindowManager() && !mHost->MoviePlaying()) ctx.Present();
  mHost->RestoreAssets();
}

// Refuses a window under the conditions that would make SetDisplay force full screen anyway. True
// means the request was passed on, not that the mode was reached: an inactive program returns from
// SetDisplay unchanged.
bool TDxDisplayHandler::SetFullscreen(bool on) {
  TDXContext& ctx = *mData->mDxContext;
  const int32_t w = static_cast<int32_t>(mData->mDisplayWidth), h = static_cast<int32_t>(mData->mDisplayHeight);
  if (!on && (ctx.mDesktopColors != -1 || ctx.IsLargerThanDesktop(w, h) || ctx.mOutOfVideoMemory)) return false;
  LogPrintf("SetFullscreen");
  SetDisplay(w, h, on ? 1 : 0, 0, 0, 0);
  return true;
}

// Re-creates the display at its current size and mode. Force is set: with force 0 an unchanged
// size and mode would make the set-up do nothing and leave the device lost for good.
void TDxDisplayHandler::Recreate(bool quiet) {
  SetDisplay(mData->mDisplayWidth, mData->mDisplayHeight, mData->mFullscreen ? 1 : 0, 1, quiet ? 1 : 0, 0);
}

// Tries the cheapest repair the state allows: no DirectDraw object, a failed cooperative level or
// a low working count lead to a full Recreate, and otherwise the surfaces are restored in place.
// Returning early leaves the assets released for a later call.
void TDxDisplayHandler::Restore() {
  TDxDisplayHandlerData& d = *mData;
  mHost->ReleaseAssets();
  if (!d.mDirectDraw) {
    LogPrintf("TPlatformData::Restore: mDirectDraw NULL. Calling SetDisplay()");
    Recreate(false);
    if (!d.mDirectDraw) return;
  }
  TSwResult hr = d.mDirectDraw->TestCooperativeLevel();
  if (hr != kSwOk) {
    if (!mHost->IsActive()) return;
    bool ok = false;
    // Blocks for at most five waits of 500 ms, 2.5 seconds in total, and stops at the first good
    // result.
    for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
      mHost->Sleep(500);
      hr = d.mDirectDraw->TestCooperativeLevel();
      if (hr == kSwOk) {
        ok = true;
      } else if (hr == kSwErrExclusiveModeAlreadySet) {
        // Another program holds exclusive mode, so waiting longer here is pointless.
        return;
      } else if (hr == kSwErrNoExclusiveMode) {
        // Asks for exclusive mode again; the next round's test shows whether it was granted.
        d.mDirectDraw->SetCooperativeLevel(mMainWindow, kCoopExclusive | kCoopFullscreen);
      }
    }
    if (!ok) return;
    TRACE("TDxDisplayHandler::Restore");
    LogPrintf("Restore: Test Cooperative level failed. Calling SetDisplay");
    Recreate(false);
    return;
  }
  if (d.mWorkingCount < 3) {
    // Recreate forces the set-up past SetDisplay's own inactive test, so an inactive program has
    // to be stopped here.
    if (!mHost->IsActive()) {
      MarkLost();
      return;
    }
    LogPrintf("TPlatformData::Restore: Working count too small (%d). Calling SetDisplay()", d.mWorkingCount);
    Recreate(false);
    return;
  }
  // Starting again from 0 means that another loss before the count is back at 3 gets a full
  // rebuild.
  d.mWorkingCount = 0;
  d.mLost = false;
  // This gives the surfaces their memory back but not their contents, which is why RestoreAssets
  // has to follow.
  hr = d.mDirectDraw->RestoreAllSurfaces();
  if (hr == kSwOk) {
    mHost->RestoreAssets();
  } else if (hr == kSwErrWrongMode) {
    // The display mode differs from the one the surfaces were created in, so they cannot be
    // restored and have to be made anew.
    LogPrintf("Restore: RestoreAllSurfaces resulted in DDERR_WRONGMODE. Calling SetDisplay.");
    Recreate(false);
  } else {
    LogPrintf("RestoreAllSurfaces failed!\n");
    DXCHECK(hr);
    Recreate(false);
  }
}
