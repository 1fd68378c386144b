// CDisplay: display creation over the software device's DirectDraw object, and presentation.
#include "platform/ddutil.h"

#include "debug.h"
#include "platform/directx.h"
#include "platform/dxhost.h"
#include "platform/os/swfaults.h"

// Owns the DirectDraw object, the front and back surfaces and the clipper, and puts finished
// frames on screen. One of the two Create methods must succeed before presenting; each first tears
// down the previous display. Full screen uses a flip chain, while windowed mode copies a separate
// back buffer into the window's rectangle. That rectangle is shared under mRectMutex: UpdateBounds
// and PresentRect write it, and Present reads it through GetWindowRect.
CDisplay::~CDisplay() { DestroyObjects(); }

TSwRect CDisplay::GetWindowRect() const {
  // Copies the rectangle under the lock, so a reader never sees one that is half updated.
  std::lock_guard<std::mutex> lock(mRectMutex);
  return mWindowRect;
}

void CDisplay::DestroyObjects() {
  if (mDirectDraw) {
    // The mode and cooperative level are reset through the DirectDraw object, so this must come
    // before it is dropped. On a display not yet created the whole block is skipped.
    mDirectDraw->RestoreDisplayMode();
    mDirectDraw->SetCooperativeLevel(mWindow, kCoopNormal);
  }
  mClipper.reset();
  m_pddsBackBuffer.reset();
  m_pddsFrontBuffer.reset();
  mDirectDraw.reset();
}

// Tries display devices in turn by calling itself. The upper 16 bits of flags carry the device
// index and the lower 16 pass through unchanged: a failure with flags 0x00010005 retries with
// 0x00020005. Index 0 means the default device. Each attempt starts from DestroyObjects, so
// nothing from a failed one is carried over.
TSwResult CDisplay::CreateFullScreenDisplay(void* window, int32_t width, int32_t height, int32_t bpp, uint32_t flags) {
  LogPrintf("CDisplay::CreateFullScreenDisplay: %dx%d, %d bpp, flags %x", width, height, bpp, flags);
  DestroyObjects();
  const uint32_t index = flags >> 16;
  auto retry = [&]() {
    return CreateFullScreenDisplay(window, width, height, bpp, (flags & 0xFFFFu) | ((index + 1) << 16));
  };
  TSwResult hr;
  if (index == 0) {
    LogPrintf("CDisplay::CreateFullScreenDisplay: calling DirectDrawCreateEx");
    hr = SwDirectDrawCreate(nullptr, &mDirectDraw);
  } else {
    std::vector<TSwDisplayDevice> devices = SwEnumerateDisplayDevices();
    // Running past the list, or meeting a device without a GUID, ends the retries.
    if (index >= devices.size() || !devices[index].mHasGuid) {
      LogPrintf("Failed to create a DirectDraw device after trying all GUIDs");
      // The message is shown only if this object has never created a display; later failures just
      // return the error.
      if (!mCreated)
        mHost->MessageBox("Sorry, but this product isn't compatible with your display. Try using a different display, "
                          "if you have the option.",
                          kDxIconStop);
      return kSwErrGeneric;
    }
    hr = SwDirectDrawCreate(&devices[index].mGuid, &mDirectDraw);
  }
  if (DXCHECK(hr)) return retry();

  LogPrintf("CDisplay::CreateFullScreenDisplay: calling SetCooperativeLevel");
  if (DXCHECK(mDirectDraw->SetCooperativeLevel(window, kCoopExclusive | kCoopFullscreen))) return retry();

  TSwDriverCaps caps;
  if (DXCHECK(mDirectDraw->GetCaps(&caps))) return retry();
  LogPrintf("Driver Caps: \n%s\n", DumpDriverCaps(caps).CStr());
  int32_t want = bpp;
  // With little free video memory, a request for 32 bits is lowered to 16.
  if (caps.mVidMemFree < 0x1000000u && want > 16) want = 16;

  int32_t chosen = 0;
  bool first = true;
  // Returning false stops the enumeration. The first mode above 14 bits is the fallback, a later
  // 16-bit mode replaces it, and an exact match wins at once: wanting 32, the list 24, 16, 32 ends
  // at 32, and the list 24, 16 ends at 16.
  mDirectDraw->EnumDisplayModes(width, height, [&](const TSwSurfaceDesc& mode) {
    const int32_t bits = static_cast<int32_t>(mode.mFormat.mBitCount);
    if (bits <= 14) return true;
    LogPrintf("Found Mode: %s", DumpSurfaceDesc(mode).CStr());
    if (first) {
      first = false;
      chosen = bits;
      if (bits == want) {
        LogPrintf("Exact on the first try!");
        return false;
      }
      return true;
    }
    if (bits == want) {
      LogPrintf("Found EXACT");
      chosen = bits;
      return false;
    }
    if (bits == 16) chosen = bits;
    return true;
  });
  // No usable mode was listed, so try the wanted depth anyway.
  if (!chosen) chosen = want;

  LogPrintf("CDisplay::CreateFullScreenDisplay: calling SetDisplayMode with %dBPP", chosen);
  if (DXCHECK(mDirectDraw->SetDisplayMode(width, height, chosen))) {
    LogPrintf("Failed to create screen at %d bpp.", bpp);
    return retry();
  }
  LogPrintf("Created screen at %d bpp.", chosen);

  TSwSurfaceDesc desc;
  desc.mFlags = kDescCaps | kDescBackBufferCount;
  desc.mCaps = kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCaps3dDevice;
  desc.mBackBufferCount = 1;
  if (DXCHECK(mDirectDraw->CreateSurface(desc, &m_pddsFrontBuffer))) {
    LogPrintf("FAILED to create front buffer with DDSCAPS2_ENABLEALPHACHANNEL");
    if (DXCHECK(mDirectDraw->CreateSurface(desc, &m_pddsFrontBuffer))) return retry();
  }
  // The back buffer belongs to the front buffer's flip chain, so it is fetched from there instead
  // of being created.
  m_pddsBackBuffer = m_pddsFrontBuffer->GetAttachedSurface(kCapsBackBuffer);
  if (!m_pddsBackBuffer) return retry();
  mWindow = window;
  // Must be set before UpdateBounds, which chooses between window and screen bounds by it.
  mWindowed = false;
  UpdateBounds();
  ASSERT(m_pddsBackBuffer);
  ASSERT(m_pddsFrontBuffer);
  if (m_pddsBackBuffer) DXCHECK(m_pddsBackBuffer->Blt(nullptr, nullptr, nullptr, kBltColorFill, 0));
  if (m_pddsFrontBuffer) DXCHECK(m_pddsFrontBuffer->Blt(nullptr, nullptr, nullptr, kBltColorFill, 0));
  mCreated = true;
  return kSwOk;
}

// Unlike the full-screen path, this makes no retries: the first failure is returned, and objects
// built so far stay until the next DestroyObjects. A child window keeps its style and size.
TSwResult CDisplay::CreateWindowedDisplay(void* window, void* clipWindow, int32_t width, int32_t height,
                                          bool videoMemory, bool childWindow) {
  DestroyObjects();
  if (DXCHECK(SwDirectDrawCreate(nullptr, &mDirectDraw))) return kSwErrGeneric;
  if (DXCHECK(mDirectDraw->SetCooperativeLevel(window, kCoopNormal))) return kSwErrGeneric;
  if (!childWindow) {
    mHost->SetWindowStyle(TDxWindowStyle::kCaptioned, false);
    mHost->SizeWindowClient(width, height);
  }
  TSwSurfaceDesc front;
  front.mFlags = kDescCaps;
  front.mCaps = kCapsPrimarySurface;
  if (TSwResult hr = DXCHECK(mDirectDraw->CreateSurface(front, &m_pddsFrontBuffer))) return hr;
  TSwSurfaceDesc back;
  back.mFlags = kDescCaps | kDescWidth | kDescHeight;
  back.mCaps = kCapsOffscreenPlain | kCaps3dDevice | (videoMemory ? kCapsVideoMemory : 0u);
  back.mWidth = width;
  back.mHeight = height;
  if (TSwResult hr = DXCHECK(mDirectDraw->CreateSurface(back, &m_pddsBackBuffer))) return hr;
  if (TSwResult hr = DXCHECK(mDirectDraw->CreateClipper(&mClipper))) return hr;
  (void)clipWindow;  // the clipper follows the main window's client area
  m_pddsFrontBuffer->SetClipper(mClipper);
  mWindow = window;
  mWindowed = true;
  UpdateBounds();
  DXCHECK(m_pddsBackBuffer->Blt(nullptr, nullptr, nullptr, kBltColorFill, 0));
  mCreated = true;
  return kSwOk;
}

void CDisplay::UpdateBounds() {
  if (mWindowed) {
    int32_t x = 0, y = 0;
    mHost->GetWindowOrigin(&x, &y);
    const int32_t w = m_pddsBackBuffer ? m_pddsBackBuffer->Width() : 0;
    const int32_t h = m_pddsBackBuffer ? m_pddsBackBuffer->Height() : 0;
    // The size comes from the back buffer, not the window: origin (100, 50) with a 640x480 buffer
    // gives (100, 50, 740, 530).
    const TSwRect rect{x, y, x + w, y + h};
    {
      // The lock covers only the assignment and is released before the clipper and surface calls.
      std::lock_guard<std::mutex> lock(mRectMutex);
      mWindowRect = rect;
    }
    if (mClipper) mClipper->SetWindowRect(rect);
    if (m_pddsFrontBuffer) m_pddsFrontBuffer->SyncToClipper();
  } else {
    TSwSurfaceDesc mode;
    // If the mode can't be read, the previous rectangle stays.
    if (mDirectDraw && mDirectDraw->GetDisplayMode(&mode) == kSwOk) {
      std::lock_guard<std::mutex> lock(mRectMutex);
      mWindowRect = TSwRect{0, 0, mode.mWidth, mode.mHeight};
    }
  }
}

TSwResult CDisplay::PresentRect(const TSwRect& destination, const TSwRect& source) {
  if (!m_pddsFrontBuffer || !m_pddsBackBuffer) return kSwErrGeneric;
  {
    std::lock_guard<std::mutex> lock(mRectMutex);
    // The destination is kept, so a later windowed Present draws to the same place until
    // UpdateBounds recomputes it.
    mWindowRect = destination;
  }
  TSwResult hr = m_pddsFrontBuffer->Blt(&destination, m_pddsBackBuffer.get(), &source, kBltWait);
  if (hr == kSwOk) mHost->PresentFront(*m_pddsFrontBuffer);
  return hr;
}

TSwResult CDisplay::Present() {
  if (!m_pddsFrontBuffer || !m_pddsBackBuffer) return kSwErrGeneric;
  for (;;) {
    // Read again on each pass, so a window moved while the blit was busy is drawn at its new
    // place.
    const TSwRect window = GetWindowRect();
    TSwResult hr = mWindowed ? m_pddsFrontBuffer->Blt(&window, m_pddsBackBuffer.get(), nullptr, kBltWait)
                             : m_pddsFrontBuffer->Flip();
    // Both surfaces are restored but the lost code is still returned, so this frame is not shown
    // and the caller learns of it.
    if (hr == kSwErrSurfaceLost) {
      m_pddsFrontBuffer->Restore();
      m_pddsBackBuffer->Restore();
    }
    if (hr == kSwErrWasStillDrawing) continue;
    if (hr == kSwOk) mHost->PresentFront(*m_pddsFrontBuffer);
    return hr;
  }
}
