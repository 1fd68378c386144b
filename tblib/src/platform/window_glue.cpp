// The platform's calls into the window system, and the canvas through which windows draw.
#include <memory>

#include "debug.h"
#include "platform.h"
#include "platform/display_glue.h"
#include "platform/engine_glue.h"
#include "screen.h"
#include "windowcanvas.h"
#include "windowmanager.h"
#include "windowscript.h"

namespace {
// Forwards the window tree's drawing calls to the display through the platform. Its own viewport
// stack (over the display size) answers while no display device exists yet.
class TPlatformWindowCanvas : public TWindowCanvas {
 public:
  explicit TPlatformWindowCanvas(TPlatformData& data) : mData(data) {
    int w = 800, h = 600;
    DisplayGetViewportSize(mData, w, h);
    SetCanvasSize(w, h);
  }
  // Before the display has a device (the root is made just before it) its viewport is empty.
  TRect GetViewport() override {
    TRect own = TWindowCanvas::GetViewport();
    TRect rect = own;
    if (TPlatform* platform = GetPlatform()) platform->GetViewport(rect);
    return RectIsEmpty(rect) && GetViewportDepth() == 1 ? own : rect;
  }
  void PushViewport(int x1, int y1, int x2, int y2) override {
    TWindowCanvas::PushViewport(x1, y1, x2, y2);
    if (TPlatform* platform = GetPlatform()) platform->PushViewport(x1, y1, x2, y2);
  }
  void PopViewport() override {
    TWindowCanvas::PopViewport();
    if (TPlatform* platform = GetPlatform()) platform->PopViewport();
  }
  // Presenting only the dirty parts needs the previous frame back in the back buffer.
  bool BeginDraw(bool dirtyOnly) override {
    TPlatform* platform = GetPlatform();
    return platform && platform->BeginDraw(dirtyOnly);
  }
  void EndDraw() override {
    if (TPlatform* platform = GetPlatform()) platform->EndDraw(true);
  }
  bool IsFullscreen() override {
    TPlatform* platform = GetPlatform();
    return platform ? platform->IsFullscreen() : DisplayIsFullscreen(mData);
  }
  bool IsFlipDone() override {
    TPlatform* platform = GetPlatform();
    return !platform || platform->IsFlipDone();
  }
  void GetMousePosition(int& x, int& y) override { DisplayGetMousePosition(mData, x, y); }

 private:
  TPlatformData& mData;
};
}  // namespace

void WindowSystemCreate(TPlatformData& data) {
  auto* manager = new TWindowManager;
  manager->SetCanvas(std::make_unique<TPlatformWindowCanvas>(data));
  data.mWindowManager.store(manager);
}

// The window script goes on the platform task list, which owns it and deletes it after the
// window manager.
void WindowSystemInstallScript(TPlatform& platform) {
  TWindowManager* manager = platform.GetWindowManager();
  if (!manager || manager->GetScript()) return;
  manager->SetScript(new TWindowScript);
}

void WindowSystemUseStringTable(TPlatform& platform, bool on) {
  if (TWindowManager* manager = platform.GetWindowManager()) manager->SetUseStringTable(on);
}

bool WindowSystemMoviePlaying(TPlatformData& data) {
  TWindowManager* manager = data.mWindowManager.load();
  return manager && manager->IsMoviePlaying();
}

void WindowSystemCreateRootScreen(TPlatform& platform, int, int) {
  TWindowManager* manager = platform.GetWindowManager();
  if (!manager || manager->HasHadRootWindow()) return;
  manager->SetRootWindow(new TScreen);
}

void WindowSystemDestroy(TPlatformData& data) {
  // Windows forget themselves in the manager while it goes, so the pointer stays until then.
  TWindowManager* manager = data.mWindowManager.load();
  delete manager;
  data.mWindowManager.store(nullptr);
}
