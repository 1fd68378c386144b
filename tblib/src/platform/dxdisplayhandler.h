// TDxDisplayHandler: the display handler over the software DirectDraw/Direct3D device (set-up,
// device loss and restore, frames, viewports, render targets, 2D state, cursor) and its private
// data; TDx3DDisplayHandler (dx3ddisplayhandler.h) adds the 3D operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "displayhandler.h"
#include "platform/dxcontext.h"
#include "platform/os/swdevice.h"
#include "platform/os/swdirectdraw.h"

class TDxHost;

// An entry of the render-target list: the surface drawn into and its full viewport.
struct SRenderTarget {
  TSwSurfacePtr mSurface;
  TSwViewport mViewport;
  TDisplayTexturePtr mTexture;  // keeps a texture target alive; empty for the screen
};

struct TDxDisplayHandlerData {
  explicit TDxDisplayHandlerData(TDxHost* host, void* mainWindow);

  TSwDirectDrawPtr mDirectDraw;  // borrowed from the context; null until a set-up succeeds
  TSwDirectDrawPtr mDirect3D;    // the same object's Direct3D side
  TSwDevicePtr mDevice;
  std::unique_ptr<TDXContext> mDxContext;
  std::list<std::shared_ptr<SRenderTarget>> mRenderTargetData;  // front: being drawn into
  std::vector<TSwViewport> mViewportStack;
  TSwViewport mViewport;
  TSwViewport mDisplayViewport;
  TDisplayTexturePtr mCurrentTexture;
  int32_t mDisplayWidth = 0, mDisplayHeight = 0;  // the screen's canvas size of the last set-up
  bool mFullscreen = false;
  std::atomic<bool> mLost{false};
  bool mFallbackTried = false;
  bool mFatal = false;
  bool mSeparateTextureMemories = false;
  bool mNoSpecular = false;
  bool mSquareTextures = false;
  int32_t mWorkingCount = 0;
  std::atomic<uint32_t> mLossTime{0};
  std::atomic<bool> mForce16Bit{false};
  bool mInDraw = false;
  bool mAlphaDepthFailureLogged = false;
  int32_t mBlendMode = -1;
};

class TDxDisplayHandler : public TDisplayHandler {
 public:
  // The host outlives the handler.
  TDxDisplayHandler(TDxHost* host, void* mainWindow);
  ~TDxDisplayHandler() override;

  bool IntersectTriangle(const TDisplayVector& origin, const TDisplayVector& direction, const TDisplayVector& v0,
                         const TDisplayVector& v1, const TDisplayVector& v2, float* distance,
                         TDisplayVector* hit) override;
  void SetTexture(const TDisplayTexturePtr& texture) override;
  void SetMaterial(const TDisplayMaterial& material) override;
  void SetLight(int32_t index, const TDisplayLight* light) override;
  bool Begin2d() override;
  void End2d() override;
  bool Begin3d() override;
  void End3d() override;
  void SetDisplay(int32_t width, int32_t height, uint8_t fullscreen, uint8_t force, uint8_t quiet,
                  uint8_t childWindow) override;
  void GetDisplaySize(int32_t* width, int32_t* height, bool* fullscreen) override;
  bool SetFullscreen(bool on) override;
  bool IsFullscreen() override;
  bool BeginDraw(uint8_t restorePrevious) override;
  void EndDraw(uint8_t present) override;
  uint32_t PresentRect(const TRect& destination, const TRect& source) override;
  void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TDisplayColor& color,
                const TDisplayTexturePtr& target) override;
  void SetViewport(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void GetViewport(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) override;
  void PushViewport(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void PopViewport() override;
  bool BeginRenderTarget(const TDisplayTexturePtr& texture) override;
  bool EndRenderTarget() override;
  bool IsRenderingToScreen() override;
  bool IsDeviceReady() override;
  bool IsFlipDone() override;
  void ScheduleRestore() override;
  void SetDeviceLost() override;
  void HandleDisplayChange() override;
  void ResetWorkingCount() override;
  void Restore() override;
  void SetShadeMode(int32_t mode) override;
  void SetWorldTransform(const TDisplayMatrix& matrix) override;
  void SetViewTransform(const TDisplayMatrix& matrix) override;
  void SetProjectionTransform(const TDisplayMatrix& matrix) override;
  void SetBlendMode(int32_t mode) override;
  void SetZWrite(bool on) override;
  void SetZEnable(bool on) override;
  void SetLookAt(const TDisplayVector& eye, const TDisplayVector& target, const TDisplayVector& up) override;
  void SetPerspective(float nearZ, float farZ, float fieldOfView, float aspect) override;
  void SetOrtho(float nearZ, float farZ) override;
  void GetWorldTransform(TDisplayMatrix* matrix) override;
  void GetViewTransform(TDisplayMatrix* matrix) override;
  void GetProjectionTransform(TDisplayMatrix* matrix) override;
  void SetCullMode(int32_t mode) override;
  void SetAmbient(const TDisplayColor& color) override;
  void EraseCursor() override;
  TDisplayPoint DrawCursor(int32_t x, int32_t y) override;
  void UpdateWindowBounds() override;
  TDisplayPoint GetMousePosition() override;
  bool HideSystemCursor() override;
  bool SetCursor(const TDisplayTexturePtr& cursor, int32_t hotX, int32_t hotY) override;
  bool NeedsSquareTextures() override;
  TTextureData* CreateTextureData() override;

  // Surface-level forms of the texture operations (the texture forms find the surface).
  bool BeginRenderTargetSurface(const TSwSurfacePtr& surface, uint8_t flags, const TDisplayTexturePtr& keep);
  void FillRectSurface(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TDisplayColor& color,
                       const TSwSurfacePtr& target);
  void SetTextureSurface(const TSwSurfacePtr& surface, const TDisplayTexturePtr& keep);

  TDxDisplayHandlerData* GetData() { return mData.get(); }
  TDxHost* GetHost() { return mHost; }

 protected:
  void ApplyViewport(const TSwViewport& viewport);
  // false when the device refused the new surface (the caller unwinds).
  bool SwitchRenderTarget(const TSwSurfacePtr& oldSurface, const TSwSurfacePtr& newSurface);
  void MarkLost();
  void Recreate(bool quiet);
  void SetDefaultDeviceState();
  bool HasDevice() const { return mData->mDevice != nullptr; }
  // A 3D-only operation on the 2D handler.
  void Refuse3d();

  TDxHost* mHost;
  void* mMainWindow;
  std::unique_ptr<TDxDisplayHandlerData> mData;
};

// Packs a colour as ARGB, each channel clamped to 0..1 and scaled by 255 (truncated).
uint32_t PackColor(const TDisplayColor& color);
