// The platform's side of the display handler's host: program state from the platform data, the
// main window through SDL, presentation through the presenter.
#pragma once

#include <memory>

#include "platform/dxhost.h"

class TPlatformData;
class TSdlPresenter;

class TPlatformDisplayHost : public TDxHost {
 public:
  explicit TPlatformDisplayHost(TPlatformData* data);
  ~TPlatformDisplayHost() override;

  bool IsActive() override;
  bool IsForeground() override;
  bool IsDrevoMode() override;
  bool IsHosted() override;
  bool HasHostWindow() override;
  bool HostWindowIsWindow() override;
  float HostScale() override;
  uint32_t Now() override;
  void Sleep(uint32_t ms) override;
  void CreateGuid(uint32_t words[4]) override;
  void ReleaseAssets() override;
  void RestoreAssets() override;
  bool HasAssets() override;
  bool HasWindowManager() override;
  bool MoviePlaying() override;
  bool In2d() override;
  void SetDisplayResetPending() override;
  void RequestFullRedraw() override;
  void AddRestoreTask(TTask* task) override;
  void SetDeviceLost() override;
  void MessageBox(const char* text, int32_t icon) override;
  void PostQuit() override;
  [[noreturn]] void Exit(int32_t code) override;
  void SetWindowStyle(TDxWindowStyle style, bool topmost) override;
  void AttachToHost(bool attach) override;
  void SizeWindowClient(int32_t width, int32_t height) override;
  void GetWindowOrigin(int32_t* x, int32_t* y) override;
  void CenterWindowOnMonitor(int32_t flags) override;
  void ShowWindow(bool activate) override;
  void GetMouseCanvas(int32_t* x, int32_t* y) override;
  void ShowSystemCursor(bool show) override;
  void PresentFront(TSwSurface& front) override;

  // Window pixels to canvas pixels of the presented picture.
  void WindowToCanvas(int32_t wx, int32_t wy, int32_t* cx, int32_t* cy);
  // Idle pass: shows the front surface again when the cursor thread changed it.
  void PresentIfChanged();
  void* NativeWindow();

 private:
  TSdlPresenter* Presenter();

  TPlatformData* mData;
  std::unique_ptr<TSdlPresenter> mPresenter;
  TSwSurface* mFront = nullptr;
  std::weak_ptr<TSwSurface> mFrontRef;
};
