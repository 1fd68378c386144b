// What the display handler needs from the platform and the main window: program state, asset
// release and restore, message boxes, process exit and window placement. The platform supplies
// the real one; tests supply a recording fake.
#pragma once

#include <cstdint>

#include "platform/os/swsurface.h"

class TTask;

// Message-box icons.
enum : int32_t {
  kDxIconExclamation = 0x30,  // warning
  kDxIconStop = 0x10          // fatal
};

// The main window's styles of the set-up steps.
enum class TDxWindowStyle : uint8_t {
  kPopup,     // full screen: popup (topmost unless hosted)
  kCaptioned, // window: caption, system menu, sizing border, minimise box
  kChild      // child of the host window, visible
};

class TDxHost {
 public:
  virtual ~TDxHost() = default;

  // Program state.
  virtual bool IsActive() = 0;
  virtual bool IsForeground() = 0;  // the main window is the foreground window
  virtual bool IsDrevoMode() = 0;   // second host-portal mode
  virtual bool IsHosted() = 0;
  virtual bool HasHostWindow() = 0;     // hosted with a host window handle
  virtual bool HostWindowIsWindow() = 0;
  virtual float HostScale() = 0;        // 1.0 unless hosted
  virtual uint32_t Now() = 0;           // engine time in ms
  virtual void Sleep(uint32_t ms) = 0;
  virtual void CreateGuid(uint32_t words[4]) = 0;

  // Assets and frames.
  virtual void ReleaseAssets() = 0;
  virtual void RestoreAssets() = 0;
  virtual bool HasAssets() = 0;
  virtual bool HasWindowManager() = 0;
  virtual bool MoviePlaying() = 0;
  virtual bool In2d() = 0;
  virtual void SetDisplayResetPending() = 0;
  virtual void RequestFullRedraw() = 0;
  virtual void AddRestoreTask(TTask* task) = 0;
  // TPlatform::SetDeviceLost (every out-of-video-memory result goes there).
  virtual void SetDeviceLost() = 0;

  // Messages and ending.
  virtual void MessageBox(const char* text, int32_t icon) = 0;  // caption "Error"
  virtual void PostQuit() = 0;
  // Ends the process with the code; the log is flushed first. Does not return.
  [[noreturn]] virtual void Exit(int32_t code) = 0;

  // Main window.
  virtual void SetWindowStyle(TDxWindowStyle style, bool topmost) = 0;
  virtual void AttachToHost(bool attach) = 0;  // child of the host window, sized to its client area
  // The client area becomes width x height (window frame around it); keeps it in the work area.
  virtual void SizeWindowClient(int32_t width, int32_t height) = 0;
  // The client area's top-left corner on the desktop.
  virtual void GetWindowOrigin(int32_t* x, int32_t* y) = 0;
  virtual void CenterWindowOnMonitor(int32_t flags) = 0;
  virtual void ShowWindow(bool activate) = 0;
  // The mouse in canvas pixels of the presented picture (scaled windows mapped back).
  virtual void GetMouseCanvas(int32_t* x, int32_t* y) = 0;
  virtual void ShowSystemCursor(bool show) = 0;
  // Shows the front surface in the window.
  virtual void PresentFront(TSwSurface& front) = 0;
};
