// TDXContext: the device context under the display handler: device creation, the desktop's mode,
// the window's place on the desktop, presentation and the software cursor with its mouse mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "displayhandler.h"
#include "platform/ddutil.h"
#include "platform/os/swdevice.h"
#include "platform/os/swdirectdraw.h"
#include "tstring.h"

class TDxHost;
class TTask;

// The mouse mutex: recursive (presenting re-enters it on the same thread); the timed wait of the
// cursor thread is TMouseMutexLock's.
typedef std::recursive_mutex TMouseMutex;

// Holds the mouse mutex for a scope: without limit, or for at most 5 ms.
class TMouseMutexLock {
 public:
  TMouseMutexLock(TMouseMutex& mutex, bool waitForever);
  ~TMouseMutexLock();
  TMouseMutexLock(const TMouseMutexLock&) = delete;
  TMouseMutexLock& operator=(const TMouseMutexLock&) = delete;
  bool Locked() const { return mLocked; }

 private:
  TMouseMutex& mMutex;
  bool mLocked;
};

class TDXContext {
 public:
  TDXContext(TDxHost* host, void* mainWindow);
  virtual ~TDXContext();
  TDXContext(const TDXContext&) = delete;
  TDXContext& operator=(const TDXContext&) = delete;

  // flags bit 0 always set; bit 1 = child window.
  bool Create(void* window, bool fullscreen, int32_t width, int32_t height, int32_t bpp, uint32_t flags);
  void SetDesktopMode(int32_t colorTableSize, int32_t width, int32_t height);
  // Re-reads the desktop's colour-table size, width and height.
  void ReadDesktopMode();
  // True unless width < desktop width and height < desktop height.
  bool IsLargerThanDesktop(int32_t width, int32_t height) const;
  // Clears the device viewport: colour 0, depth 1.0, stencil 0.
  TSwResult Clear(uint32_t flags);

  // Presents the back buffer with the cursor drawn into it.
  TSwResult Present();
  // Makes the back buffer hold the last presented frame, without the cursor (full screen).
  TSwResult RestorePreviousFrame();
  void EraseCursor();
  TDisplayPoint DrawCursor(int32_t x, int32_t y, bool fromPresent);
  bool SetCursor(const TDisplayTexturePtr& texture, int32_t hotX, int32_t hotY);
  // The same with the cursor picture's surface given directly.
  bool SetCursorSurface(const TDisplayTexturePtr& texture, const TSwSurfacePtr& surface, int32_t hotX, int32_t hotY);
  void RestoreMouseImage();
  TDisplayPoint GetMousePosition();
  void UpdateWindowBounds();
  bool HideSystemCursor();
  bool HasCursorPicture() const { return mCursorPictureSet && mCursorSurface && mCursorWidth > 0; }

  // Releases the device, the Direct3D object and the display objects.
  void ReleaseObjects();

  CDisplay& GetDisplay() { return mDisplay; }
  TSwDirectDrawPtr GetDirectDraw() const { return mDisplay.GetDirectDraw(); }
  TSwDevicePtr GetDevice() const { return mDevice; }
  bool IsWindowed() const { return mDisplay.IsWindowed(); }
  const TString& GetMutexName() const { return mMutexName; }
  TMouseMutex& GetMouseMutex() { return mMouseMutex; }

  // State read by the set-up (Part of the context's data).
  int32_t mDesktopColors = -1;
  std::atomic<int32_t> mDesktopWidth{0};
  std::atomic<int32_t> mDesktopHeight{0};
  bool mHardwareDeviceFound = false;
  bool mNeeds256Colors = false;
  bool mOutOfVideoMemory = false;
  bool mRenderTargetInVideoMemory = false;
  bool m16BitRenderTargetFailed = false;
  bool mSourceColorKeyBlits = true;
  void* mClipWindow = nullptr;
  TSwDeviceDesc mDeviceDesc;
  TSwGuid mDeviceGuid;
  TSwSurfaceDesc mDisplayMode;
  TSwPixelFormat mZBufferFormat;
  uint32_t mColorKey = 0;

 private:
  void ResetCursorState();
  void RecomputeMousePosition();
  // Cursor rectangle on a target: (target rect, source rect in the picture); false when empty.
  bool CursorRects(int32_t mx, int32_t my, bool toBackBuffer, const TSwRect& area, TSwRect* dst, TSwRect* src) const;
  bool MakeSaveUnders();

  TDxHost* mHost;
  void* mMainWindow;
  CDisplay mDisplay;
  TSwDevicePtr mDevice;
  TString mMutexName;
  TMouseMutex mMouseMutex;

  TSwSurfacePtr mSaveUnder[2];
  int32_t mSaveIndex = 0;
  TSwSurfacePtr mCursorSurface;
  bool mCursorDrawn = false;
  std::atomic<bool> mCursorDisabled{false};
  std::atomic<bool> mRestoreNeeded{false};
  // Read by the cursor thread before it takes the mutex.
  std::atomic<int32_t> mMouseX{-1}, mMouseY{-1};
  int32_t mDrawnX = -1, mDrawnY = -1;
  TSwRect mDrawnRect;  // where the drawn cursor's pixels are, on the surface it was drawn on
  std::atomic<int32_t> mHotX{0}, mHotY{0};  // the negated hot spot
  std::atomic<int32_t> mCursorWidth{0}, mCursorHeight{0};
  TDisplayTexturePtr mCursorTexture;
  bool mCursorPictureSet = false;  // a texture or a surface is the picture
  TTask* mRestoreTask = nullptr;  // owned by the platform's restore list
  std::shared_ptr<TDXContext*> mRestoreTaskSelf;  // cleared when the context goes
  bool mShown = false;
};
