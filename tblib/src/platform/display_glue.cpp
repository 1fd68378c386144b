// The platform's calls into the display handler. Without a handler the window is its own
// canvas: positions pass through and the device is always ready.
#include "platform/display_glue.h"

#include "displayhandler.h"
#include "platform.h"
#include "platform/display_host.h"
#include "platform/dx3ddisplayhandler.h"
#include "platform/dxdisplayhandler.h"
#include "platform/engine_glue.h"
#include "platform/os/osmessage.h"
#include "platform/os/sdldisplay.h"
#include "platform/os/swfaults.h"
#include "vecrasterizer.h"

namespace {

// The host of the installed handler; it lives as long as the handler.
TPlatformDisplayHost* gHost = nullptr;

// Loads the pointer afresh on each call, so once DisplayDestroy has swapped it to null the
// functions here take their no-handler path.
TDisplayHandler* Handler(TPlatformData& data) { return data.mDisplayHandler.load(); }

// The desktop the software device reports follows the real one.
void ReadDesktop() {
  int32_t bits = 32, width = 0, height = 0;
  // When the desktop mode can't be read, the environment keeps the values it had; the 32-bit, 0 by
  // 0 defaults above are not written.
  if (!OsDisplayDesktopMode(&bits, &width, &height)) return;
  // Copy, change three fields, write back: the other environment settings must survive a desktop
  // change.
  TSwEnvironment env = TSwFaults::Get().GetEnvironment();
  env.mDesktopBits = bits;
  env.mDesktopWidth = width;
  env.mDesktopHeight = height;
  TSwFaults::Get().SetEnvironment(env);
}

}  // namespace

bool DisplayIsDeviceReady(TPlatformData& data) {
  TDisplayHandler* h = Handler(data);
  return !h || h->IsDeviceReady();
}

bool DisplayRestore(TPlatformData& data) {
  TDisplayHandler* h = Handler(data);
  if (!h) return true;
  // Restore's outcome is read back from the handler, so true means the device is ready now, not
  // merely that a restore was tried.
  h->Restore();
  return h->IsDeviceReady();
}

void DisplayResetWorkingCount(TPlatformData& data) {
  if (TDisplayHandler* h = Handler(data)) h->ResetWorkingCount();
}

void DisplayGetMousePosition(TPlatformData& data, int& x, int& y) {
  if (TDisplayHandler* h = Handler(data)) {
    TDisplayPoint p = h->GetMousePosition();
    x = p.x;
    y = p.y;
    return;
  }
  // With no handler there is no canvas mapping, so the message source's position is used as it is,
  // and the position kept in the platform data comes last.
  if (TOsMessageSource* source = data.GetMessageSource()) {
    source->GetMouse(x, y);
    return;
  }
  x = data.mMouseX;
  y = data.mMouseY;
}

bool DisplayIsFullscreen(TPlatformData& data) {
  TDisplayHandler* h = Handler(data);
  return h && h->IsFullscreen();
}

void DisplaySetFullscreen(TPlatformData& data, bool on) {
  if (TDisplayHandler* h = Handler(data)) h->SetFullscreen(on);
}

void DisplayDrawCursor(TPlatformData& data, int& x, int& y) {
  TDisplayHandler* h = Handler(data);
  // Without a handler or host, x and y stay as the caller passed them.
  if (!h || !gHost) return;
  int32_t cx = x, cy = y;
  gHost->WindowToCanvas(x, y, &cx, &cy);
  TDisplayPoint p = h->DrawCursor(cx, cy);
  x = p.x;
  y = p.y;
}

void DisplayEraseCursor(TPlatformData& data) {
  if (TDisplayHandler* h = Handler(data)) h->EraseCursor();
}

void DisplayUpdateWindowBounds(TPlatformData& data) {
  if (TDisplayHandler* h = Handler(data)) h->UpdateWindowBounds();
}

bool DisplayHideSystemCursor(TPlatformData& data) {
  TDisplayHandler* h = Handler(data);
  return h && h->HideSystemCursor();
}

void DisplayHandleDisplayChange(TPlatformData& data, int, int, int) {
  // The mode passed in is ignored and the desktop read again, before the handler reacts, so that
  // the environment is already up to date when it does.
  ReadDesktop();
  if (TDisplayHandler* h = Handler(data)) h->HandleDisplayChange();
}

void DisplayGetViewportSize(TPlatformData& data, int& width, int& height) {
  if (TDisplayHandler* h = Handler(data)) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    h->GetViewport(&x1, &y1, &x2, &y2);
    // The handler reports corners, so the size is their difference: (0, 0) to (640, 480) gives 640
    // by 480.
    width = x2 - x1;
    height = y2 - y1;
    return;
  }
  width = 800;
  height = 600;
}

int DisplayCursorThreadStep(TPlatformData& data) {
  TDisplayHandler* h = Handler(data);
  // Passes -1, -1 straight to the handler, with no window-to-canvas mapping as in
  // DisplayDrawCursor.
  return h ? h->DrawCursor(-1, -1).x : -1;
}

void DisplayIdle(TPlatformData&) {
  if (gHost) gHost->PresentIfChanged();
}

void DisplayDestroy(TPlatformData& data) {
  // The pointer is cleared before the handler is deleted, and the host goes last because the
  // handler was built on it. A second call finds both null and does nothing.
  delete data.mDisplayHandler.exchange(nullptr);
  delete gHost;
  gHost = nullptr;
}

void DisplayInstallHandler(TPlatform& platform) {
  ReadDesktop();
  // An existing host is kept and shared by later handlers, along with the presenter it has already
  // made.
  if (!gHost) gHost = new TPlatformDisplayHost(platform.GetData());
  platform.SetDisplayHandler(new TDx3DDisplayHandler(gHost, gHost->NativeWindow()));
}

bool DisplaySetDisplay(TPlatform& platform, int width, int height, bool fullscreen, bool hosted) {
  TDisplayHandler* h = platform.GetDisplayHandler();
  if (!h) return false;
  // Force and quiet are 0, so an inactive program skips the set-up; the result then tells the
  // state of the device as it already was.
  h->SetDisplay(width, height, fullscreen ? 1 : 0, 0, 0, hosted ? 1 : 0);
  return h->IsDeviceReady();
}

// Made at the first display set-up and calibrated against the device's line rule.
void DisplayCreateTextRasterizer(TPlatform& platform) {
  TPlatformData& data = *platform.GetData();
  // One rasterizer serves until DisplayDestroyTextRasterizer clears it. If creation gave null, the
  // next call tries again.
  if (data.mTextRasterizer) return;
  data.mTextRasterizer = CreatePlatformTextRasterizer();
  if (data.mTextRasterizer) data.mTextRasterizer->CalibrateText();
}

void DisplayDestroyTextRasterizer(TPlatformData& data) {
  delete data.mTextRasterizer;
  data.mTextRasterizer = nullptr;
}

TDisplayHandler* CreateDx3DDisplayHandler() {
  // Handlers need the shared host, so this gives null before DisplayInstallHandler has run and
  // after DisplayDestroy. The caller receives a new handler that is not installed here.
  if (!gHost) return nullptr;
  return new TDx3DDisplayHandler(gHost, gHost->NativeWindow());
}
