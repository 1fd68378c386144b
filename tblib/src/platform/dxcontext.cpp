// TDXContext: construction, the desktop mode and the creation of the display and the device.
#include "platform/dxcontext.h"

#include <chrono>
#include <thread>

#include "debug.h"
#include "platform/directx.h"
#include "platform/dxhost.h"
#include "platform/os/swfaults.h"

// Brings up the display surfaces and the 3D device, and takes them down again. Create holds the
// mouse mutex for its whole run, so cursor drawing waits while it releases the old objects,
// rereads the desktop's mode, makes the surfaces, picks a device and a depth format, and finally
// makes the device on the back buffer. Each step uses results of the one before, so the order
// matters. Some failures leave a flag, such as mOutOfVideoMemory or mRenderTargetInVideoMemory,
// that changes what the next Create does. The lock class waits without limit or for about 5 ms,
// and after the short wait the caller must ask Locked().
TMouseMutexLock::TMouseMutexLock(TMouseMutex& mutex, bool waitForever) : mMutex(mutex) {
  if (waitForever) {
    mMutex.lock();
    mLocked = true;
  } else {
    // Polled rather than a timed wait: the same 5 ms bound, and every sanitizer follows it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    mLocked = mMutex.try_lock();
    while (!mLocked && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      mLocked = mMutex.try_lock();
    }
  }
}

TMouseMutexLock::~TMouseMutexLock() {
  // A timed-out wait leaves nothing to unlock, and unlocking a mutex the thread does not hold is
  // undefined.
  if (mLocked) mMutex.unlock();
}

TDXContext::TDXContext(TDxHost* host, void* mainWindow) : mHost(host), mMainWindow(mainWindow), mDisplay(host) {
  uint32_t words[4] = {};
  mHost->CreateGuid(words);
  mMutexName = TString::Format("TDXContextMouseMutex:%x:%x:%x:%x", words[0], words[1], words[2], words[3]);
  LogPrintf("MUTEX: %s", mMutexName.CStr());
  ReadDesktopMode();
}

TDXContext::~TDXContext() {
  // The restore task can outlive the context. Nulling the shared cell makes its next Run skip the
  // call; the pointer is empty when no cursor was ever set.
  if (mRestoreTaskSelf) *mRestoreTaskSelf = nullptr;
  ReleaseObjects();
  // ReleaseObjects leaves the cursor's surfaces alone, so a picture set earlier survives another
  // Create; here they go for good.
  mCursorTexture.reset();
  mSaveUnder[0].reset();
  mSaveUnder[1].reset();
  mCursorSurface.reset();
}

void TDXContext::ReleaseObjects() {
  TMouseMutexLock lock(mMouseMutex, true);
  // The device was made on the back buffer, so it is let go before the surfaces.
  mDevice.reset();
  mDisplay.DestroyObjects();
  mShown = false;
  mCursorDrawn = false;
}

void TDXContext::SetDesktopMode(int32_t colorTableSize, int32_t width, int32_t height) {
  mDesktopColors = colorTableSize;
  mDesktopWidth = width;
  mDesktopHeight = height;
}

void TDXContext::ReadDesktopMode() {
  const TSwEnvironment env = TSwFaults::Get().GetEnvironment();
  SetDesktopMode(TSwFaults::ColorTableSize(env.mDesktopBits), env.mDesktopWidth, env.mDesktopHeight);
}

bool TDXContext::IsLargerThanDesktop(int32_t width, int32_t height) const {
  // An equal side already counts as larger: on a 1024x768 desktop, a 1024x700 window gives true.
  return !(width < mDesktopWidth && height < mDesktopHeight);
}

TSwResult TDXContext::Clear(uint32_t flags) {
  if (!mDevice) return kSwErrGeneric;
  return mDevice->Clear(0, nullptr, flags, 0, 1.0f, 0);
}

bool TDXContext::Create(void* window, bool fullscreen, int32_t width, int32_t height, int32_t bpp, uint32_t flags) {
  LogPrintf("TDXContext::Create %s:%dx%d, %dbpp", fullscreen ? "full" : "windowed", width, height, bpp);
  const bool hosted = mHost->IsHosted();
  // Inside a host's window the display is windowed whatever was asked for. Clearing the flag lets
  // Create try again after an earlier shortage, which would otherwise stop it below.
  if (mHost->HasHostWindow()) {
    fullscreen = false;
    mOutOfVideoMemory = false;
  }
  // The cursor thread must not blit to surfaces that are being released or made.
  TMouseMutexLock lock(mMouseMutex, true);
  // Takes the mouse mutex a second time on this thread, which works because the mutex is
  // recursive.
  ReleaseObjects();
  ReadDesktopMode();
  if (!hosted && !fullscreen && IsLargerThanDesktop(width, height)) return false;
  // -1 puts no limit on the mode; 16 or less refuses every mode, and other values refuse a window
  // but allow full screen.
  if (mDesktopColors != -1) {
    if (mDesktopColors <= 16) {
      mNeeds256Colors = true;
      return false;
    }
    if (!fullscreen) return false;
  }
  if (mOutOfVideoMemory && !fullscreen) return false;

  const float scale = mHost->HostScale();
  TSwResult hr;
  if (fullscreen) {
    hr = mDisplay.CreateFullScreenDisplay(window, width, height, bpp, flags);
  } else {
    int32_t w = width, h = height;
    if (hosted) {
      // Adding 0.5 rounds to the nearest pixel: 801 at scale 0.75 is 600.75, which becomes 601.
      w = static_cast<int32_t>(width * scale + 0.5f);
      h = static_cast<int32_t>(height * scale + 0.5f);
    }
    hr = mDisplay.CreateWindowedDisplay(window, mClipWindow, w, h, mRenderTargetInVideoMemory, (flags & 2) != 0);
    if (hr == kSwErrOutOfVideoMemory) mOutOfVideoMemory = true;
  }
  if (hr != kSwOk) return false;

  TSwDirectDrawPtr dd = mDisplay.GetDirectDraw();
  DXCHECK(dd->GetDisplayMode(&mDisplayMode));
  const uint32_t bits = mDisplayMode.mFormat.mBitCount;
  const uint32_t depthFlag = bits == 8 ? kBitDepth8 : bits == 16 ? kBitDepth16 : bits == 24 ? kBitDepth24 : kBitDepth32;

  bool found = false;
  mHardwareDeviceFound = false;
  // Returning true goes on to the next device. Each acceptable one overwrites the last, so the
  // final match wins, unless hardware with transform and light turns up and ends the search.
  dd->EnumDevices([&](const std::string&, const std::string&, const TSwDeviceDesc& desc) {
    const bool hardware = (desc.mDevCaps & kDevCapsHwRasterization) != 0;
    if (!(hardware || hosted)) return true;
    if (!(desc.mRenderBitDepth & depthFlag)) return true;
    if (!(desc.mTriCaps.mShadeCaps & kShadeColorGouraudRgb)) return true;
    found = true;
    mDeviceDesc = desc;
    mDeviceGuid = desc.mDeviceGuid;
    mHardwareDeviceFound = hardware;
    return !(hardware && (desc.mDevCaps & kDevCapsHwTransformAndLight));
  });
  if (!found || (!mHardwareDeviceFound && !hosted)) {
    LogPrintf("TDXContext::Create failed! Could not find a hardware renderer.");
    return false;
  }

  bool haveZ = false;
  dd->EnumZBufferFormats(mDeviceGuid, [&](const TSwPixelFormat& f) {
    // The flags must equal kPfZBuffer exactly, so a format with further flags is passed over. The
    // first match of 16 bits or more is taken, not the deepest.
    if (f.mFlags == kPfZBuffer && f.mBitCount >= 16) {
      mZBufferFormat = f;
      haveZ = true;
      return false;
    }
    return true;
  });
  TSwSurfacePtr back = mDisplay.GetBackBuffer();
  TSwSurfaceDesc zd;
  zd.mFlags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
  // The depth buffer has the back buffer's size and lives where the chosen device can reach it:
  // video memory for hardware, system memory for software.
  zd.mCaps = kCapsZBuffer | (mHardwareDeviceFound ? kCapsVideoMemory : kCapsSystemMemory);
  zd.mWidth = back->Width();
  zd.mHeight = back->Height();
  zd.mFormat = mZBufferFormat;
  TSwSurfacePtr zbuffer;
  hr = haveZ ? DXCHECK(dd->CreateSurface(zd, &zbuffer)) : kSwErrGeneric;
  if (hr != kSwOk) {
    if (hr == kSwErrOutOfVideoMemory && !fullscreen) mOutOfVideoMemory = true;
    return false;
  }

  TSwSurfaceDesc backDesc;
  back->GetSurfaceDesc(&backDesc);
  LogPrintf("Backbuffer info %s", DumpSurfaceDesc(backDesc).CStr());
  // All colour bits set is white in the back buffer's format: with 5-6-5 masks, F800 | 07E0 | 001F
  // gives FFFF. SetCursorSurface uses it as the transparent colour.
  mColorKey = backDesc.mFormat.mRMask | backDesc.mFormat.mGMask | backDesc.mFormat.mBMask;
  // Attached before CreateDevice, because the device takes up its depth buffer from the render
  // target when it is made.
  DXCHECK(back->AddAttachedSurface(zbuffer));

  hr = dd->CreateDevice(mDeviceGuid, back, &mDevice);
  if (hr != kSwOk) {
    // This attempt still fails, but the flag makes the next windowed Create ask for a render
    // target in video memory.
    if (hr == kSwErrSurfaceNotInVidMem)
      mRenderTargetInVideoMemory = true;
    else if (hr == kSwErrNoPaletteAttached)
      mDesktopColors = 32;
    else
      DXCHECK(hr);
    return false;
  }

  // The old position and saved rectangle belong to surfaces that are gone; the bounds are then
  // read from the new display.
  ResetCursorState();
  UpdateWindowBounds();

  if (mDeviceDesc.mMaxTextureWidth < 1024 || mDeviceDesc.mMaxTextureHeight < 1024) {
    LogPrintf("TDXContext::Create - context does not support 1024x1024 textures! Failing!");
    mDevice.reset();
    mDisplay.DestroyObjects();
    return false;
  }

  TSwDriverCaps caps;
  DXCHECK(dd->GetCaps(&caps));
  mSourceColorKeyBlits = (caps.mCKeyCaps & kCKeyCapsSrcBlt) != 0;
  TSwDeviceIdentifier id;
  dd->GetDeviceIdentifier(&id);
  LogPrintf("Device identifier:  \n  Driver: '%s'\n  Description: '%s'\n  Version: %x:%x\n  Vendor ID: %x (%d)\n"
            "  Device ID: %x (%d)\n  SubSys:  : %x (%d)\n  Revision:  %x (%d)\n  GUID:      %x:%x:%x:%x\n",
            id.mDriver.c_str(), id.mDescription.c_str(), id.mDriverVersionHigh, id.mDriverVersionLow, id.mVendorId,
            id.mVendorId, id.mDeviceId, id.mDeviceId, id.mSubSysId, id.mSubSysId, id.mRevision, id.mRevision,
            id.mDeviceIdentifier.mWords[0], id.mDeviceIdentifier.mWords[1], id.mDeviceIdentifier.mWords[2],
            id.mDeviceIdentifier.mWords[3]);
  return true;
}
