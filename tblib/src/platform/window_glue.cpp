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
// Forwards the window tree's drawing calls to the display. The viewport stack is also kept
// here over the display size, so that the tree's clipping works before a display exists.
class TPlatformWindowCanvas : public TWindowCanvas {
 public:
  explicit TPlatformWindowCanvas(TPlatformData& data) : mData(data) {
    int w = 800, h = 600;
    DisplayGetViewportSize(mData, w, h);
    SetCanvasSize(w, h);
  }
  void PushViewport(int x1, int y1, int x2, int y2) override {
    TWindowCanvas::PushViewport(x1, y1, x2, y2);
    if (TPlatform* platform = Platform()) platform->PushViewport(x1, y1, x2, y2);
  }
  void PopViewport() override {
    TWindowCanvas::PopViewport();
    if (TPlatform* platform = Platform()) platform->PopViewport();
  }
  bool BeginDraw(bool dirtyOnly) override {
    TPlatform* platform = Platform();
    return platform && platform->BeginDraw(dirtyOnly);
  }
  void EndDraw() override {
    if (TPlatform* platform = Platform()) platform->EndDraw(true);
  }
  bool IsFlipDone() override {
    TPlatform* platform = Platform();
    return !platform || platform->IsFlipDone();
  }
  bool IsFullscreen() override { return DisplayIsFullscreen(mData); }
  void GetMousePosition(int& x, int& y) override { DisplayGetMousePosition(mData, x, y); }

 private:
  // The platform once it exists and has a display handler.
  TPlatform* Platform() const {
    TPlatform* platform = GetPlatform();
    return platform && platform->GetDisplayHandler() ? platform : nullptr;
  }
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
