// A text device over the engine's software display device, for headless pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/os/swdevice.h"
#include "platform/os/swdirectdraw.h"
#include "platform/os/swsurface.h"
#include "vecrasterizer.h"

namespace texttest {

// Renders text lines into software surfaces whose pixels a test can read back as 32-bit values.
// The screen device lives as long as the object, while each calibration pass gets a fresh target
// and a fresh device, and mCurrent decides which of the two DrawLines reaches. The calls go begin,
// draw, end, lock: the lock copies the target, so a line drawn after it is missing from the copy.
inline TSwSurfacePtr MakeTarget(int w, int h) {
  TSwSurfaceDesc d;
  d.mFlags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
  d.mCaps = kCaps3dDevice | kCapsSystemMemory;
  d.mWidth = w;
  d.mHeight = h;
  d.mFormat = SwMakeFormat(kFmtX8R8G8B8);
  return TSwSurface::Make(d);
}

// Lines go to a screen surface of the given size; calibration draws into a 1024 x 512 target.
// Both devices get the engine's 2D state: alpha blending, no culling, no lighting.
class SwTextDevice : public TTextDevice {
public:
  SwTextDevice(int width, int height) : mScreen(MakeTarget(width, height)) {
    mScreenDevice = MakeDevice(mScreen);
    mCurrent = mScreenDevice;
  }
  void DrawLines(const TTextVertex* v, int count) override { mCurrent->DrawPrimitive(2, 452, v, uint32_t(count)); }
  bool BeginCalibrationTarget() override {
    mTarget = MakeTarget(1024, 512);
    // Opaque black goes in before any line is drawn, so blending in this strip starts from a known
    // colour.
    Fill(mTarget, 0, 0, 800, 4, 0xFF000000u);
    mCurrent = MakeDevice(mTarget);
    return true;
  }
  void EndCalibrationTarget() override { mCurrent = mScreenDevice; }
  bool LockCalibrationTarget(const uint32_t** pixels, int* pitch) override {
    // The copy sits in a member so that the returned pointer outlives the call; the next lock
    // replaces it. Its rows are packed, so the pitch handed out is a count of pixels, not bytes.
    mPixels = Read(mTarget);
    *pixels = mPixels.data();
    *pitch = mTarget->Width();
    return true;
  }

  // The right and bottom edges are exclusive and nothing is clipped, so the rectangle must lie
  // inside the surface. Pitch counts bytes, hence the byte step to the row before the cast.
  static void Fill(const TSwSurfacePtr& s, int x1, int y1, int x2, int y2, uint32_t argb) {
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x)
        reinterpret_cast<uint32_t*>(s->Bits() + size_t(y) * size_t(s->Pitch()))[x] = argb;
  }
  static std::vector<uint32_t> Read(const TSwSurfacePtr& s) {
    std::vector<uint32_t> out(size_t(s->Width() * s->Height()));
    for (int y = 0; y < s->Height(); ++y)
      for (int x = 0; x < s->Width(); ++x)
        out[size_t(y * s->Width() + x)] = reinterpret_cast<const uint32_t*>(s->Bits() + size_t(y) * size_t(s->Pitch()))[x];
    return out;
  }

  TSwSurfacePtr mScreen;

private:
  static TSwDevicePtr MakeDevice(const TSwSurfacePtr& target) {
    auto d = std::make_shared<TSwDevice>(SwDeviceDescForProfile(), target);
    d->SetRenderState(kRsCullMode, kCullNone);
    d->SetRenderState(kRsLighting, 0);
    d->SetRenderState(kRsAlphaBlendEnable, 1);
    d->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    d->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    // The vertex alpha has to enter the stage's result, because the source-alpha blend above
    // weighs each line by it.
    d->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
    d->SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
    return d;
  }

  TSwDevicePtr mScreenDevice, mCurrent;
  TSwSurfacePtr mTarget;
  std::vector<uint32_t> mPixels;
};

}  // namespace texttest
