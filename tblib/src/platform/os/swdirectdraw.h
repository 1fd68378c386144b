// The DirectDraw-7-shaped object of the software device: display devices, cooperation, display
// modes, surface, palette and clipper creation, video memory, restore; and its Direct3D side.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/swcaps.h"
#include "platform/os/swdevice.h"
#include "platform/os/swsurface.h"

// Cooperative levels.
enum : uint32_t {
  kCoopNormal = 0x08,     // windowed
  kCoopFullscreen = 0x01, // full screen (with exclusive)
  kCoopExclusive = 0x10   // exclusive
};

// Palette creation flags.
enum : uint32_t {
  kPalette8Bit = 0x04,     // 256 entries
  kPaletteAllow256 = 0x40  // all 256 entries may be set
};

class TSwDirectDraw;
typedef std::shared_ptr<TSwDirectDraw> TSwDirectDrawPtr;

// A display device as the enumeration reports it; the first (the default) has no GUID.
struct TSwDisplayDevice {
  bool mHasGuid = false;
  TSwGuid mGuid;
  std::string mDescription;
  std::string mName;
};

std::vector<TSwDisplayDevice> SwEnumerateDisplayDevices();
// guid null = the default device.
TSwResult SwDirectDrawCreate(const TSwGuid* guid, TSwDirectDrawPtr* out);

// The capability record of the device the current profile describes.
TSwDeviceDesc SwDeviceDescForProfile();

class TSwDirectDraw {
 public:
  explicit TSwDirectDraw(int deviceIndex);
  ~TSwDirectDraw();
  TSwDirectDraw(const TSwDirectDraw&) = delete;
  TSwDirectDraw& operator=(const TSwDirectDraw&) = delete;

  TSwResult SetCooperativeLevel(void* window, uint32_t flags);
  TSwResult TestCooperativeLevel();
  TSwResult SetDisplayMode(int32_t width, int32_t height, int32_t bits);
  TSwResult RestoreDisplayMode();
  // Modes of this size (0 = any), in enumeration order.
  TSwResult EnumDisplayModes(int32_t width, int32_t height,
                             const std::function<bool(const TSwSurfaceDesc&)>& callback) const;
  TSwResult GetDisplayMode(TSwSurfaceDesc* desc) const;
  TSwResult GetCaps(TSwDriverCaps* driver) const;
  // Total and free video memory.
  TSwResult GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free) const;
  TSwResult GetDeviceIdentifier(TSwDeviceIdentifier* id) const;
  // A primary with kDescBackBufferCount makes a flip chain; kCapsMipMap with a count a mip chain.
  TSwResult CreateSurface(const TSwSurfaceDesc& desc, TSwSurfacePtr* out);
  TSwResult CreatePalette(uint32_t flags, const uint32_t* entries, TSwPalettePtr* out);
  TSwResult CreateClipper(TSwClipperPtr* out);
  TSwResult RestoreAllSurfaces();
  int DeviceIndex() const { return mDeviceIndex; }
  bool IsExclusive() const { return mExclusive; }

  // Direct3D side.
  TSwResult EnumDevices(const std::function<bool(const std::string& description, const std::string& name,
                                                 const TSwDeviceDesc& desc)>& callback) const;
  TSwResult EnumZBufferFormats(const TSwGuid& device, const std::function<bool(const TSwPixelFormat&)>& callback) const;
  TSwResult CreateDevice(const TSwGuid& device, const TSwSurfacePtr& renderTarget, TSwDevicePtr* out);

 private:
  TSwPixelFormat ModeFormat() const;

  int mDeviceIndex;
  bool mExclusive = false;
  bool mModeSet = false;
  int32_t mModeWidth = 0, mModeHeight = 0, mModeBits = 0;
  mutable std::mutex mMutex;
  std::vector<std::weak_ptr<TSwSurface>> mSurfaces;
};
