// The display handler's host over the platform data, SDL and the presenter.
#include "platform/display_host.h"

#include <unistd.h>


#include "asset.h"
#include "debug.h"
#include "displayhandler.h"
#include "hostcommands.h"
#include "platform.h"
#include "platform/engine_glue.h"
#include "platformservices.h"
#include "platform/os/osmessage.h"
#include "platform/os/ostime.h"
#include "platform/os/sdldisplay.h"
#include "platform/os/sdlpresenter.h"
#include "platform/os/sdlwindow.h"

// Answers the display handler's questions about the program from the platform data and carries out
// its window requests through the system layer. The window is looked up through the message source
// at each use, while the presenter is made on first need and then kept. Pictures arrive through
// PresentFront, which remembers the surface so that PresentIfChanged can show it again from the
// idle pass. Mouse positions go the other way, from window pixels through the presenter to canvas
// pixels. The platform data is borrowed and must outlive the host.
TPlatformDisplayHost::TPlatformDisplayHost(TPlatformData* data) : mData(data) {}
TPlatformDisplayHost::~TPlatformDisplayHost() = default;

void* TPlatformDisplayHost::NativeWindow() {
  TOsMessageSource* source = mData->GetMessageSource();
  // Null until there is a message source.
  return source ? source->NativeWindow() : nullptr;
}

TSdlPresenter* TPlatformDisplayHost::Presenter() {
  if (!mPresenter) {
    void* window = NativeWindow();
    // Nothing is stored when the window is missing, so a later call can still make the presenter.
    // Once made, it stays tied to the window it was given.
    if (!window) return nullptr;
    mPresenter.reset(new TSdlPresenter(static_cast<SDL_Window*>(window)));
  }
  return mPresenter.get();
}

bool TPlatformDisplayHost::IsActive() { return mData->mActive; }
bool TPlatformDisplayHost::IsForeground() {
  TOsMessageSource* source = mData->GetMessageSource();
  // Without a message source the program counts as being in the foreground.
  return source ? source->IsForeground() : true;
}
bool TPlatformDisplayHost::IsDrevoMode() { return IsDrevoHostMode(); }
bool TPlatformDisplayHost::IsHosted() { return mData->mHosted; }
// Both are needed: hosted mode alone, with a parent of 0, does not count as having a host window.
bool TPlatformDisplayHost::HasHostWindow() { return mData->mHosted && mData->mExternalWindowParent != 0; }
bool TPlatformDisplayHost::HostWindowIsWindow() { return ::HostWindowIsWindow(mData->mExternalWindowParent); }
float TPlatformDisplayHost::HostScale() { return mData->mHostScale; }
uint32_t TPlatformDisplayHost::Now() { return TPlatform::GetTime(); }
void TPlatformDisplayHost::Sleep(uint32_t ms) { OsSleep(ms); }

void TPlatformDisplayHost::CreateGuid(uint32_t words[4]) {
  uint8_t g[16];
  ::CreateGuid(g);
  // Packs four bytes into each word, lowest byte first, whatever the machine's byte order: 78 56
  // 34 12 becomes 0x12345678.
  for (int i = 0; i < 4; ++i)
    words[i] = uint32_t{g[4 * i]} | (uint32_t{g[4 * i + 1]} << 8) | (uint32_t{g[4 * i + 2]} << 16) |
               (uint32_t{g[4 * i + 3]} << 24);
}

void TPlatformDisplayHost::ReleaseAssets() { mData->ReleaseAssets(); }

void TPlatformDisplayHost::RestoreAssets() {
  if (TPlatform* platform = GetPlatform()) platform->RestoreAssets();
}

bool TPlatformDisplayHost::HasAssets() { return mData->mAssetRegistry && mData->mAssetRegistry->Size() > 0; }
bool TPlatformDisplayHost::HasWindowManager() { return mData->mWindowManager.load() != nullptr; }
bool TPlatformDisplayHost::MoviePlaying() { return WindowSystemMoviePlaying(*mData); }
bool TPlatformDisplayHost::In2d() { return mData->mIn2d; }
void TPlatformDisplayHost::SetDisplayResetPending() { mData->mDisplayResetPending = true; }
void TPlatformDisplayHost::RequestFullRedraw() { mData->mFullRedrawRequested = true; }
void TPlatformDisplayHost::AddRestoreTask(TTask* task) { mData->mRestoreTasks.Add(task); }

void TPlatformDisplayHost::SetDeviceLost() {
  // Goes back to the installed handler. While DisplayDestroy deletes the handler the pointer is
  // already null, so a call from there is dropped.
  if (TDisplayHandler* handler = mData->mDisplayHandler.load()) handler->SetDeviceLost();
}

void TPlatformDisplayHost::MessageBox(const char* text, int32_t) { OsMessageBox("Error", text); }

void TPlatformDisplayHost::PostQuit() {
  if (TOsMessageSource* source = mData->GetMessageSource()) source->PostQuit(0);
}

// Does not return. Just the low byte of the code is kept: -1 ends the process with 255, and 256
// with 0.
void TPlatformDisplayHost::Exit(int32_t code) {
  // The cursor and sound threads still run: no static destructors (every log line is written at once).
  _exit(code & 0xFF);
}

void TPlatformDisplayHost::SetWindowStyle(TDxWindowStyle style, bool) {
  if (style == TDxWindowStyle::kChild) return;  // hosted windows keep their parent's frame
  // A popup style means fullscreen; any style other than popup and child means a normal window.
  // The topmost flag is not used.
  OsDisplaySetFullscreen(NativeWindow(), style == TDxWindowStyle::kPopup);
}

void TPlatformDisplayHost::AttachToHost(bool) {}  // hosting is out of reach of this window system

void TPlatformDisplayHost::SizeWindowClient(int32_t width, int32_t height) {
  OsDisplaySizeClient(NativeWindow(), width, height);
}

void TPlatformDisplayHost::GetWindowOrigin(int32_t* x, int32_t* y) { OsDisplayWindowOrigin(NativeWindow(), x, y); }

void TPlatformDisplayHost::CenterWindowOnMonitor(int32_t flags) { OsDisplayCenter(NativeWindow(), flags); }

void TPlatformDisplayHost::ShowWindow(bool activate) { OsDisplayShow(NativeWindow(), activate); }

// Until a presenter can be made, window and canvas pixels are taken as the same.
void TPlatformDisplayHost::WindowToCanvas(int32_t wx, int32_t wy, int32_t* cx, int32_t* cy) {
  if (TSdlPresenter* p = Presenter()) {
    p->WindowToCanvas(wx, wy, cx, cy);
  } else {
    *cx = wx;
    *cy = wy;
  }
}

void TPlatformDisplayHost::GetMouseCanvas(int32_t* x, int32_t* y) {
  int wx = 0, wy = 0;
  // With no message source the position stays 0, 0 and is still mapped to the canvas.
  if (TOsMessageSource* source = mData->GetMessageSource()) source->GetMouse(wx, wy);
  WindowToCanvas(wx, wy, x, y);
}

void TPlatformDisplayHost::ShowSystemCursor(bool show) { OsDisplayShowCursor(show); }

void TPlatformDisplayHost::PresentFront(TSwSurface& front) {
  mFront = &front;
  // A weak reference, so the host does not keep a replaced surface alive. It is empty if no shared
  // pointer owns the surface, and PresentIfChanged then does nothing. It is recorded even when
  // there is no presenter yet.
  mFrontRef = front.weak_from_this();
  if (TSdlPresenter* p = Presenter()) p->Present(front);
}

void TPlatformDisplayHost::PresentIfChanged() {
  // The lock holds the surface for the length of the call, so its last owner can't free it halfway
  // through presenting.
  std::shared_ptr<TSwSurface> front = mFrontRef.lock();
  if (!front) return;
  if (TSdlPresenter* p = Presenter()) p->PresentIfChanged(*front);
}
