// TDxDisplayHandler: construction, the refusing 3D operations, device state, cursor forwarding.
#include "platform/dxdisplayhandler.h"

#include <algorithm>

#include "debug.h"
#include "platform/directx.h"
#include "platform/dxhost.h"
#include "platform/dxtexturelink.h"
#include "platform/os/swd3dx.h"

// Owns the device data from construction to destruction and keeps the lost flag that gates
// drawing. MarkLost sets mLost and stamps mLossTime; it is reached from IsDeviceReady when an
// interface is missing, from SetDeviceLost on a shortage of video memory and from ScheduleRestore.
// The 3D operations here end in the failing assertion of Refuse3d. Cursor, mouse and window calls
// pass straight on to the TDXContext. PackColor truncates, so a channel of 0.5 becomes 127.
uint32_t PackColor(const TDisplayColor& c) {
  auto ch = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return (ch(c.a) << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

TDxDisplayHandlerData::TDxDisplayHandlerData(TDxHost* host, void* mainWindow)
    : mDxContext(new TDXContext(host, mainWindow)) {}

TDxDisplayHandler::TDxDisplayHandler(TDxHost* host, void* mainWindow)
    : mHost(host), mMainWindow(mainWindow) {
  SwD3dxInitialize();
  mData.reset(new TDxDisplayHandlerData(host, mainWindow));
  // Registered under this as the key, which the destructor uses to remove it. The callback
  // captures only the host, so a shortage of video memory is reported through the host and not
  // directly to this object.
  DxSetOutOfVideoMemoryHandler(this, [host] { host->SetDeviceLost(); });
}

TDxDisplayHandler::~TDxDisplayHandler() {
  DxClearOutOfVideoMemoryHandler(this);
  // The explicit order matters: textures and targets go before the device, and the device before
  // the context that lends the DirectDraw pointers. Left to the members' reverse declaration
  // order, the context would be destroyed before the device.
  mData->mCurrentTexture.reset();
  mData->mRenderTargetData.clear();
  mData->mViewportStack.clear();
  mData->mDevice.reset();
  mData->mDirect3D.reset();
  mData->mDirectDraw.reset();
  mData->mDxContext.reset();
  mData.reset();
  SwD3dxUninitialize();
}

void TDxDisplayHandler::Refuse3d() { ASSERT_AS(false, "false&&\"No 3d display handler!\""); }

// Reports no hit and leaves the distance and the hit point unwritten.
bool TDxDisplayHandler::IntersectTriangle(const TDisplayVector&, const TDisplayVector&, const TDisplayVector&,
                                          const TDisplayVector&, const TDisplayVector&, float*, TDisplayVector*) {
  Refuse3d();
  return false;
}
void TDxDisplayHandler::SetMaterial(const TDisplayMaterial&) { Refuse3d(); }
void TDxDisplayHandler::SetLight(int32_t, const TDisplayLight*) { Refuse3d(); }
bool TDxDisplayHandler::Begin3d() {
  Refuse3d();
  return false;
}
void TDxDisplayHandler::End3d() { Refuse3d(); }
void TDxDisplayHandler::SetWorldTransform(const TDisplayMatrix&) { Refuse3d(); }
void TDxDisplayHandler::SetViewTransform(const TDisplayMatrix&) { Refuse3d(); }
void TDxDisplayHandler::SetProjectionTransform(const TDisplayMatrix&) { Refuse3d(); }
void TDxDisplayHandler::SetLookAt(const TDisplayVector&, const TDisplayVector&, const TDisplayVector&) { Refuse3d(); }
void TDxDisplayHandler::SetPerspective(float, float, float, float) { Refuse3d(); }
void TDxDisplayHandler::SetOrtho(float, float) { Refuse3d(); }
// The three matrix getters leave the caller's matrix as it was.
void TDxDisplayHandler::GetWorldTransform(TDisplayMatrix*) { Refuse3d(); }
void TDxDisplayHandler::GetViewTransform(TDisplayMatrix*) { Refuse3d(); }
void TDxDisplayHandler::GetProjectionTransform(TDisplayMatrix*) { Refuse3d(); }
void TDxDisplayHandler::SetCullMode(int32_t) { Refuse3d(); }
void TDxDisplayHandler::SetAmbient(const TDisplayColor&) { Refuse3d(); }

void TDxDisplayHandler::MarkLost() {
  mData->mLost = true;
  mData->mLossTime = mHost->Now();
}

bool TDxDisplayHandler::IsDeviceReady() {
  if (mData->mLost.load()) return false;
  if (mData->mDirectDraw && mData->mDirect3D && mData->mDevice) return true;
  // A missing interface counts as a loss, so this query can change state. Later calls stop at the
  // lost flag and do not move the loss time.
  MarkLost();
  return false;
}

void TDxDisplayHandler::SetDeviceLost() {
  // The first shortage of video memory of a run re-creates the display at 16 bits.
  bool expected = false;
  // The atomic exchange lets one caller through, even if several report at once; later shortages
  // neither mark a loss nor restamp its time.
  if (mData->mForce16Bit.compare_exchange_strong(expected, true)) MarkLost();
}

void TDxDisplayHandler::ScheduleRestore() { MarkLost(); }

void TDxDisplayHandler::ResetWorkingCount() { mData->mWorkingCount = 0; }

void TDxDisplayHandler::HandleDisplayChange() { mData->mDxContext->ReadDesktopMode(); }

// The size comes from mDisplayViewport, which SwitchRenderTarget replaces, so during a texture
// target it is that target's size. Each pointer may be null.
void TDxDisplayHandler::GetDisplaySize(int32_t* width, int32_t* height, bool* fullscreen) {
  if (width) *width = static_cast<int32_t>(mData->mDisplayViewport.mWidth);
  if (height) *height = static_cast<int32_t>(mData->mDisplayViewport.mHeight);
  if (fullscreen) *fullscreen = mData->mFullscreen;
}

bool TDxDisplayHandler::IsFullscreen() { return mData->mFullscreen; }

// Mode 2 is Gouraud and every other value is flat. Without a device the request is dropped, not
// remembered.
void TDxDisplayHandler::SetShadeMode(int32_t mode) {
  if (!HasDevice()) return;
  DXCHECK(mData->mDevice->SetRenderState(kRsShadeMode, mode == 2 ? kShadeGouraud : kShadeFlat));
}

bool TDxDisplayHandler::NeedsSquareTextures() { return mData->mSquareTextures; }

TTextureData* TDxDisplayHandler::CreateTextureData() { return DxCreateTextureData(); }

void TDxDisplayHandler::EraseCursor() { mData->mDxContext->EraseCursor(); }

TDisplayPoint TDxDisplayHandler::DrawCursor(int32_t x, int32_t y) { return mData->mDxContext->DrawCursor(x, y, false); }

void TDxDisplayHandler::UpdateWindowBounds() { mData->mDxContext->UpdateWindowBounds(); }

TDisplayPoint TDxDisplayHandler::GetMousePosition() { return mData->mDxContext->GetMousePosition(); }

bool TDxDisplayHandler::HideSystemCursor() { return mData->mDxContext->HideSystemCursor(); }

bool TDxDisplayHandler::SetCursor(const TDisplayTexturePtr& cursor, int32_t hotX, int32_t hotY) {
  return mData->mDxContext->SetCursor(cursor, hotX, hotY);
}
