// The software device's environment (desktop, display devices, video memory, capability profile)
// and its fault-injection interface, so that every set-up and recovery path can be driven headless.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/os/swresult.h"

// Device calls that can be made to fail.
enum class TSwCall : uint8_t {
  kDirectDrawCreate,       // creating the DirectDraw object of a display device
  kSetCooperativeLevel,    // normal or exclusive cooperation
  kTestCooperativeLevel,   // asking whether the surfaces can be used
  kSetDisplayMode,         // switching the display mode
  kCreatePrimary,          // the primary (front) surface or flip chain
  kCreateBackBuffer,       // an off-screen 3D back buffer
  kCreateZBuffer,          // a depth surface
  kCreateOffscreen,        // a plain off-screen surface
  kCreateTexture,          // a texture surface (also through D3DX)
  kCreateClipper,          // the windowed clipper
  kCreateDevice,           // the Direct3D device
  kCreatePalette,          // a palette
  kRestoreAllSurfaces,     // restoring every surface of the object
  kRestore,                // restoring one surface
  kBlt,                    // a blit or colour fill
  kBltFast,                // a fast blit
  kFlip,                   // a flip of the chain
  kGetFlipStatus,          // asking whether the last flip finished
  kLock,                   // locking a surface
  kSetColorKey,            // setting a colour key
  kBeginScene,             // opening a scene
  kEndScene,               // closing a scene
  kSetRenderTarget,        // changing the device's render target
  kSetViewport,            // setting the device viewport
  kClear,                  // clearing the viewport
  kDrawPrimitive,          // drawing a batch
  kCount
};

// Capability profiles of the device.
enum class TSwProfile : uint8_t {
  kDefault,  // hardware rasterisation and T&L, 1024 x 1024 textures, specular, colour-key blits
  kTest      // square textures only, at most 512, no specular, little video memory
};

struct TSwEnvironment {
  int32_t mDesktopWidth = 1920;
  int32_t mDesktopHeight = 1080;
  int32_t mDesktopBits = 32;            // 8 or less: a palettized desktop
  int32_t mDisplayDevices = 1;          // display devices the enumeration reports
  uint32_t mVideoMemoryTotal = 256u << 20;
  uint32_t mVideoMemoryFree = 256u << 20;
  TSwProfile mProfile = TSwProfile::kDefault;
  int32_t mMaxTextureSize = 1024;       // overrides the profile's limit when not 0
};

// Process-wide, guarded; tests reset it between cases.
class TSwFaults {
 public:
  static TSwFaults& Get();

  // After `skip` successful calls, the next `count` calls of `call` answer `result` (count -1: always).
  void Inject(TSwCall call, TSwResult result, int count = 1, int skip = 0);
  void Clear(TSwCall call);
  // Marks every live surface lost (as a mode change by another program would).
  void LoseSurfaces();
  // Clears every rule, restores the default environment and the call counters.
  void Reset();
  // 0 or the injected result; counts the call.
  TSwResult Check(TSwCall call);
  int CallCount(TSwCall call);

  TSwEnvironment GetEnvironment();
  void SetEnvironment(const TSwEnvironment& environment);
  // The colour-table size a desktop of this depth reports: -1 above 8 bits per pixel.
  static int32_t ColorTableSize(int32_t bits) { return bits > 8 ? -1 : bits >= 8 ? 256 : 1 << bits; }

  // Incremented by LoseSurfaces; a surface made before the current epoch reads as lost.
  uint32_t LossEpoch() const { return mLossEpoch.load(std::memory_order_acquire); }

 private:
  struct TRule {
    TSwCall mCall;
    TSwResult mResult;
    int mCount;
    int mSkip;
  };
  std::mutex mMutex;
  std::vector<TRule> mRules;
  int mCalls[static_cast<int>(TSwCall::kCount)] = {};
  TSwEnvironment mEnvironment;
  std::atomic<uint32_t> mLossEpoch{0};
};
