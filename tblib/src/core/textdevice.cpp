// The text rasteriser's device over the platform: line batches through the display forwarders,
// and a render-target texture for the calibration.
#include <memory>

#include "debug.h"
#include "displayhandler.h"
#include "platform.h"
#include "rect.h"
#include "texture.h"
#include "vecrasterizer.h"
#include "vertexset.h"

namespace {

// Lets the text rasteriser draw through the platform and measure its own output. Lines go out as
// one line-list batch. For calibration the calls come in the order Begin, drawing, End, Lock,
// Unlock: Begin creates and clears a texture and makes it the target, Lock exposes its pixels, and
// Unlock releases it. mTarget carries the texture between these steps, and without it End and Lock
// do nothing.
class TPlatformTextDevice : public TTextDevice {
public:
  void UnbindTexture() override {
    if (TPlatform* platform = GetPlatform()) platform->SetTexture(nullptr);
  }
  void DrawLines(const TTextVertex* vertices, int count) override {
    TPlatform* platform = GetPlatform();
    if (!platform || count <= 0) return;
    TVertexSet set(const_cast<TTextVertex*>(vertices), count);
    platform->DrawVertices(kPrimLineList, set);
  }
  bool BeginCalibrationTarget() override {
    TPlatform* platform = GetPlatform();
    if (!platform) return false;
    mTarget = TTexture::CreateRenderTarget(1024, 512);
    if (!mTarget) return false;
    // Clears the strip of 800 by 4 pixels to opaque black; LockCalibrationTarget later insists on
    // at least this size.
    platform->FillRect(TRect(0, 0, 800, 4), TDisplayColor{0, 0, 0, 1}, mTarget);
    if (!platform->BeginRenderTarget(mTarget)) {
      // Dropping the texture makes the later End and Lock calls see that there is no target.
      mTarget.reset();
      return false;
    }
    // Remembered so that End2d is called only if Begin2d succeeded.
    mIn2d = platform->Begin2d();
    return true;
  }
  void EndCalibrationTarget() override {
    TPlatform* platform = GetPlatform();
    if (!platform || !mTarget) return;
    if (mIn2d) platform->End2d();
    mIn2d = false;
    platform->EndRenderTarget();
  }
  // The pitch is handed out in 32-bit pixels, not bytes: 4096 bytes per row become 1024.
  bool LockCalibrationTarget(const uint32_t** pixels, int* pitch) override {
    uint32_t* bits = nullptr;
    int32_t width = 0, height = 0, bytes = 0;
    if (!mTarget || !mTarget->Lock(&bits, &width, &height, &bytes)) return false;
    if (width < 800 || height < 4) {
      mTarget->Unlock();
      return false;
    }
    *pixels = bits;
    *pitch = bytes / 4;
    mLocked = true;
    return true;
  }
  void UnlockCalibrationTarget() override {
    // Unlocks only after a successful lock, but the texture is released either way.
    if (mTarget && mLocked) mTarget->Unlock();
    mLocked = false;
    mTarget.reset();
  }

private:
  TTexturePtr mTarget;
  bool mIn2d = false, mLocked = false;
};

}  // namespace

TVecRasterizer* CreatePlatformTextRasterizer() {
  return new TVecRasterizer(std::make_unique<TPlatformTextDevice>());
}
