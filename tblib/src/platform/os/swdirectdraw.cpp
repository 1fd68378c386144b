// The software device's DirectDraw object and its Direct3D device creation.
#include "platform/os/swdirectdraw.h"

#include <algorithm>

#include "platform/os/swfaults.h"

namespace {

// Just the last word varies with the index, so the GUIDs differ between displays and the same
// index gives the same GUID in enumeration and in GetDeviceIdentifier.
TSwGuid DeviceGuidFor(int index) { return TSwGuid{{0x5357444Du, 0x44495350u, 0x4C415900u, static_cast<uint32_t>(index)}}; }
// Reported as mDeviceGuid in the device description and compared in CreateDevice; the two must
// agree or no device can be created.
const TSwGuid kHardwareDeviceGuid{{0x53574433u, 0x44484157u, 0x48414C00u, 1}};

// Maps a surface's capability bits to one fault point. The first match wins, so a render-target
// texture (kCapsTexture | kCaps3dDevice) is checked as a texture, not as a back buffer; with none
// of the four bits it counts as offscreen.
TSwResult CreateCheck(uint32_t caps) {
  TSwCall call = TSwCall::kCreateOffscreen;
  if (caps & kCapsPrimarySurface)
    call = TSwCall::kCreatePrimary;
  else if (caps & kCapsZBuffer)
    call = TSwCall::kCreateZBuffer;
  else if (caps & kCapsTexture)
    call = TSwCall::kCreateTexture;
  else if (caps & kCaps3dDevice)
    call = TSwCall::kCreateBackBuffer;
  return TSwFaults::Get().Check(call);
}

}  // namespace

std::vector<TSwDisplayDevice> SwEnumerateDisplayDevices() {
  std::vector<TSwDisplayDevice> list;
  // At least one display is listed even if the environment asks for zero or fewer.
  const int n = std::max(1, TSwFaults::Get().GetEnvironment().mDisplayDevices);
  for (int i = 0; i < n; ++i) {
    TSwDisplayDevice d;
    // The primary is flagged as having no GUID although mGuid is filled in. SwDirectDrawCreate
    // tests the flag, so display 0 is reached by passing a null guid.
    d.mHasGuid = i > 0;
    d.mGuid = DeviceGuidFor(i);
    d.mDescription = i == 0 ? "Primary Display Driver" : "Secondary Display " + std::to_string(i);
    // Names count from 1 but descriptions use the index: index 1 is "display2" and "Secondary
    // Display 1".
    d.mName = i == 0 ? "display" : "display" + std::to_string(i + 1);
    list.push_back(d);
  }
  return list;
}

TSwResult SwDirectDrawCreate(const TSwGuid* guid, TSwDirectDrawPtr* out) {
  if (!out) return kSwErrInvalidParams;
  // Cleared before anything can fail, so an error leaves the caller with null rather than an old
  // object.
  out->reset();
  // A non-zero result means failure here and throughout these methods; the pattern relies on kSwOk
  // being zero.
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kDirectDrawCreate)) return r;
  int index = 0;
  if (guid) {
    auto devices = SwEnumerateDisplayDevices();
    // -1 marks "not found", so an unknown GUID is an error and does not fall back to the primary
    // display.
    index = -1;
    for (size_t i = 0; i < devices.size(); ++i)
      if (devices[i].mHasGuid && devices[i].mGuid == *guid) index = static_cast<int>(i);
    if (index < 0) return kSwErrInvalidParams;
  }
  *out = std::make_shared<TSwDirectDraw>(index);
  return kSwOk;
}

// Builds the capabilities afresh from the current environment. The test profile is narrower: no
// specular shading, square textures only and a smaller default texture limit, so callers' fallback
// paths can be exercised.
TSwDeviceDesc SwDeviceDescForProfile() {
  const TSwEnvironment env = TSwFaults::Get().GetEnvironment();
  const bool test = env.mProfile == TSwProfile::kTest;
  TSwDeviceDesc d;
  d.mDevCaps = kDevCapsFloatTlVertex | kDevCapsExecuteSystemMemory | kDevCapsTlVertexSystemMemory |
               kDevCapsTextureSystemMemory | kDevCapsTextureVideoMemory | kDevCapsDrawPrimTlVertex |
               kDevCapsCanRenderAfterFlip | kDevCapsDrawPrimitives2 | kDevCapsDrawPrimitives2Ex |
               kDevCapsHwTransformAndLight | kDevCapsHwRasterization;
  TSwPrimCaps p;
  p.mMiscCaps = 0x2 | 0x10 | 0x20 | 0x40;  // mask z, cull none, cull cw, cull ccw
  p.mRasterCaps = 0x1 | 0x10 | 0x400;      // dither, z test, subpixel
  // Eight bits for the eight comparison functions; the blend masks below likewise have ten bits
  // for ten factors.
  p.mZCmpCaps = 0xFF;
  p.mSrcBlendCaps = 0x3FF;
  p.mDestBlendCaps = 0x3FF;
  p.mAlphaCmpCaps = 0xFF;
  p.mShadeCaps = kShadeColorFlatRgb | kShadeColorGouraudRgb | kShadeAlphaFlatBlend | kShadeAlphaGouraudBlend |
                 (test ? 0u : kShadeSpecularFlatRgb | kShadeSpecularGouraudRgb);
  p.mTextureCaps = kTexCapsPerspective | kTexCapsPow2 | kTexCapsAlpha | kTexCapsAlphaPalette |
                   (test ? kTexCapsSquareOnly : 0u);
  p.mTextureFilterCaps = 0x1 | 0x2 | 0x4 | 0x200 | 0x100;  // nearest, linear, mip nearest, point/linear
  p.mTextureBlendCaps = 0x1 | 0x2 | 0x4 | 0x8;
  p.mTextureAddressCaps = 0x1 | 0x2 | 0x4;  // wrap, mirror, clamp
  d.mLineCaps = p;
  d.mTriCaps = p;
  d.mRenderBitDepth = kBitDepth16 | kBitDepth32;
  d.mZBufferBitDepth = kBitDepth16 | kBitDepth32;
  // A positive size in the environment overrides both profiles; otherwise the limit is 512 for the
  // test profile and 1024 for the rest.
  const uint32_t maxSize = env.mMaxTextureSize > 0 ? static_cast<uint32_t>(env.mMaxTextureSize) : test ? 512u : 1024u;
  d.mMinTextureWidth = d.mMinTextureHeight = 1;
  d.mMaxTextureWidth = d.mMaxTextureHeight = maxSize;
  d.mMaxTextureRepeat = 8192;
  // Must agree with the square-only flag above: ratio 1 in the test profile, otherwise as wide as
  // the size limit permits, such as 1024 by 1.
  d.mMaxTextureAspectRatio = test ? 1 : maxSize;
  d.mMaxAnisotropy = 1;
  d.mGuardBandLeft = d.mGuardBandTop = -16384.0f;
  d.mGuardBandRight = d.mGuardBandBottom = 16383.0f;
  d.mExtentsAdjust = 0;
  d.mMaxTextureBlendStages = 1;
  d.mMaxSimultaneousTextures = 1;
  d.mMaxActiveLights = 8;
  d.mDeviceGuid = kHardwareDeviceGuid;
  return d;
}

TSwDirectDraw::TSwDirectDraw(int deviceIndex) : mDeviceIndex(deviceIndex) {}
TSwDirectDraw::~TSwDirectDraw() = default;

// The window argument is ignored. Each successful call replaces the exclusive state, so calling
// without kCoopExclusive leaves exclusive mode.
TSwResult TSwDirectDraw::SetCooperativeLevel(void*, uint32_t flags) {
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kSetCooperativeLevel)) return r;
  mExclusive = (flags & kCoopExclusive) != 0;
  return kSwOk;
}

TSwResult TSwDirectDraw::TestCooperativeLevel() { return TSwFaults::Get().Check(TSwCall::kTestCooperativeLevel); }

TSwResult TSwDirectDraw::SetDisplayMode(int32_t width, int32_t height, int32_t bits) {
  // The fault check runs before the arguments are validated, so an injected failure is returned
  // even for a bad mode. Nothing is stored until every check has passed.
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kSetDisplayMode)) return r;
  if (bits != 16 && bits != 32 && bits != 24 && bits != 8) return kSwErrInvalidParams;
  if (width <= 0 || height <= 0) return kSwErrInvalidParams;
  mModeSet = true;
  mModeWidth = width, mModeHeight = height, mModeBits = bits;
  return kSwOk;
}

TSwResult TSwDirectDraw::RestoreDisplayMode() {
  // The old mode numbers stay in place but are ignored, since ModeFormat and GetDisplayMode read
  // them only while mModeSet is true.
  mModeSet = false;
  return kSwOk;
}

TSwResult TSwDirectDraw::EnumDisplayModes(int32_t width, int32_t height,
                                          const std::function<bool(const TSwSurfaceDesc&)>& callback) const {
  const TSwEnvironment env = TSwFaults::Get().GetEnvironment();
  // Desktop full screen: every common size is offered, scaled to the desktop when presented.
  std::vector<std::pair<int32_t, int32_t>> sizes = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  // The desktop size is added only when missing, so a 1024 by 768 desktop is not offered twice.
  if (std::find(sizes.begin(), sizes.end(), std::make_pair(env.mDesktopWidth, env.mDesktopHeight)) == sizes.end())
    sizes.emplace_back(env.mDesktopWidth, env.mDesktopHeight);
  for (const auto& s : sizes) {
    // Zero in width or height matches anything: 800 and 0 select 800 by 600, plus the desktop size
    // if it is also 800 wide.
    if ((width && s.first != width) || (height && s.second != height)) continue;
    for (int bits : {8, 16, 32}) {
      TSwSurfaceDesc d;
      d.mFlags = kDescWidth | kDescHeight | kDescPixelFormat | kDescPitch | kDescRefreshRate;
      d.mWidth = s.first;
      d.mHeight = s.second;
      d.mFormat = SwMakeFormat(bits == 8 ? kFmtP8 : bits == 16 ? kFmtR5G6B5 : kFmtX8R8G8B8);
      // Bytes per row without padding: 640 pixels at 16 bits give 640 * 16 / 8 = 1280.
      d.mPitch = s.first * bits / 8;
      d.mRefreshRate = 60;
      // A false return from the callback ends the whole enumeration, not just this size, and still
      // counts as success.
      if (!callback(d)) return kSwOk;
    }
  }
  return kSwOk;
}

// Picks the format from the set mode, or from the desktop depth if none is set. Depths round up to
// the next format, so 15 bits gives R5G6B5; exactly 24 gives the packed format and other depths
// above 16 give X8R8G8B8.
TSwPixelFormat TSwDirectDraw::ModeFormat() const {
  int bits = mModeSet ? mModeBits : TSwFaults::Get().GetEnvironment().mDesktopBits;
  if (bits <= 8) return SwMakeFormat(kFmtP8);
  if (bits <= 16) return SwMakeFormat(kFmtR5G6B5);
  if (bits == 24) return SwMakeFormat(kFmtR8G8B8);
  return SwMakeFormat(kFmtX8R8G8B8);
}

TSwResult TSwDirectDraw::GetDisplayMode(TSwSurfaceDesc* desc) const {
  if (!desc) return kSwErrInvalidParams;
  const TSwEnvironment env = TSwFaults::Get().GetEnvironment();
  *desc = TSwSurfaceDesc();
  desc->mFlags = kDescWidth | kDescHeight | kDescPixelFormat | kDescPitch | kDescRefreshRate;
  desc->mWidth = mModeSet ? mModeWidth : env.mDesktopWidth;
  desc->mHeight = mModeSet ? mModeHeight : env.mDesktopHeight;
  desc->mFormat = ModeFormat();
  // Needs mFormat, so it must follow the line that sets it. A width of 1024 at 4 bytes per pixel
  // gives 4096.
  desc->mPitch = desc->mWidth * static_cast<int32_t>(SwBytesPerPixel(desc->mFormat));
  desc->mRefreshRate = 60;
  return kSwOk;
}

TSwResult TSwDirectDraw::GetCaps(TSwDriverCaps* driver) const {
  if (!driver) return kSwErrInvalidParams;
  *driver = TSwDriverCaps();
  driver->mCaps = kDdCaps3d | kDdCapsBlt | kDdCapsBltStretch | kDdCapsColorKey | kDdCapsBltColorFill;
  driver->mCaps2 = kDdCaps2NoPageLockRequired | kDdCaps2CanRenderWindowed;
  driver->mCKeyCaps = kCKeyCapsSrcBlt;
  driver->mFxCaps = kFxCapsBltStretchX | kFxCapsBltStretchY;
  driver->mSvbCKeyCaps = driver->mVsbCKeyCaps = driver->mSsbCKeyCaps = kCKeyCapsSrcBlt;
  GetAvailableVidMem(kCapsVideoMemory, &driver->mVidMemTotal, &driver->mVidMemFree);
  return kSwOk;
}

// The capability argument is ignored, so every kind of memory reports the same figures. Either
// output pointer may be null.
TSwResult TSwDirectDraw::GetAvailableVidMem(uint32_t, uint32_t* total, uint32_t* free) const {
  const TSwEnvironment env = TSwFaults::Get().GetEnvironment();
  const uint32_t used = SwVideoMemoryInUse();
  if (total) *total = env.mVideoMemoryTotal;
  // Clamped at zero because the values are unsigned: with 8 MB configured and 10 MB in use, the
  // subtraction would wrap to a huge number.
  if (free) *free = env.mVideoMemoryFree > used ? env.mVideoMemoryFree - used : 0;
  return kSwOk;
}

TSwResult TSwDirectDraw::GetDeviceIdentifier(TSwDeviceIdentifier* id) const {
  if (!id) return kSwErrInvalidParams;
  *id = TSwDeviceIdentifier();
  id->mDriver = "swdisplay";
  id->mDescription = "Software display device";
  id->mDriverVersionHigh = 0x00010000;
  id->mDriverVersionLow = 0x00000001;
  id->mVendorId = 0x5357;
  id->mDeviceId = 0x0007;
  id->mDeviceIdentifier = DeviceGuidFor(mDeviceIndex);
  return kSwOk;
}

// Works on a copy of the description: fill in size, format and memory pool, check the video memory
// budget, then build the surface with its back buffer or mip levels and register it. The caller's
// pointer is set at the very end, so a failure at any step leaves it null.
TSwResult TSwDirectDraw::CreateSurface(const TSwSurfaceDesc& in, TSwSurfacePtr* out) {
  if (!out) return kSwErrInvalidParams;
  out->reset();
  TSwSurfaceDesc desc = in;
  if (TSwResult r = CreateCheck(desc.mCaps)) return r;
  const TSwEnvironment env = TSwFaults::Get().GetEnvironment();
  const bool primary = (desc.mCaps & kCapsPrimarySurface) != 0;
  // A primary surface takes its size and format from the display mode, replacing whatever the
  // caller gave.
  if (primary) {
    TSwSurfaceDesc mode;
    GetDisplayMode(&mode);
    desc.mWidth = mode.mWidth;
    desc.mHeight = mode.mHeight;
    desc.mFormat = mode.mFormat;
  } else if (!(desc.mFlags & kDescPixelFormat)) {
    desc.mFormat = ModeFormat();
  }
  // With no pool named the surface goes to video memory. This must come before the budget check,
  // which system-memory surfaces skip.
  if (!(desc.mCaps & (kCapsSystemMemory | kCapsVideoMemory))) desc.mCaps |= kCapsVideoMemory | kCapsLocalVidMem;
  const bool chain = primary && (desc.mFlags & kDescBackBufferCount) && desc.mBackBufferCount > 0;
  const uint32_t bpp = SwBytesPerPixel(desc.mFormat);
  // The cast comes first so that the product is computed in 64 bits. A 640 by 480 primary at 2
  // bytes needs 614400 bytes, doubled to 1228800 with its back buffer.
  uint64_t need = static_cast<uint64_t>(desc.mWidth) * desc.mHeight * bpp * (chain ? 2 : 1);
  // Each mip level has a quarter of the pixels of the one above, so a full chain approaches 4/3 of
  // the base: 131072 bytes become 174762.
  if ((desc.mCaps & kCapsMipMap) && (desc.mFlags & kDescMipMapCount)) need = need * 4 / 3;
  if (desc.mCaps & kCapsVideoMemory) {
    uint32_t freeMem = 0;
    GetAvailableVidMem(desc.mCaps, nullptr, &freeMem);
    if (need > freeMem) return kSwErrOutOfVideoMemory;
  }
  (void)env;
  if (chain) desc.mCaps |= kCapsFrontBuffer | kCapsFlip | kCapsComplex;
  TSwSurfacePtr s = TSwSurface::Make(desc);
  if (!s) return kSwErrOutOfMemory;
  if (chain) {
    TSwSurfaceDesc bd = desc;
    // The back buffer inherits the front's description minus the bits that mark a front surface.
    // kCaps3dDevice is added because CreateDevice refuses a target without it.
    bd.mCaps = (desc.mCaps & ~(kCapsPrimarySurface | kCapsFrontBuffer | kCapsComplex)) | kCapsBackBuffer | kCaps3dDevice;
    // The back buffer must not itself ask for further back buffers.
    bd.mFlags &= ~kDescBackBufferCount;
    TSwSurfacePtr back = TSwSurface::Make(bd);
    if (!back) return kSwErrOutOfMemory;
    s->AddAttachedSurface(back);
  }
  if ((desc.mCaps & kCapsMipMap) && (desc.mFlags & kDescMipMapCount) && desc.mMipMapCount > 1) {
    TSwSurface* prev = s.get();
    int32_t w = desc.mWidth, h = desc.mHeight;
    // Stops at 1 by 1 even if more levels were requested: an 8 by 2 base with a count of 10 gets 4
    // by 1, 2 by 1 and 1 by 1.
    for (uint32_t i = 1; i < desc.mMipMapCount && (w > 1 || h > 1); ++i) {
      w = std::max(1, w / 2), h = std::max(1, h / 2);
      TSwSurfaceDesc md = desc;
      md.mWidth = w, md.mHeight = h;
      md.mMipMapCount = 0;
      TSwSurfacePtr level = TSwSurface::Make(md);
      if (!level) return kSwErrOutOfMemory;
      // Levels form a linked chain, each attached to the one before it and not all to the base, so
      // reaching level 3 means stepping through 1 and 2.
      prev->AddAttachedSurface(level);
      prev = level.get();
    }
  }
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Dropping dead entries on each creation keeps the list from growing as surfaces come and go.
    std::erase_if(mSurfaces, [](const std::weak_ptr<TSwSurface>& w) { return w.expired(); });
    // The list holds weak references, so it does not keep surfaces alive. Just the top surface is
    // entered, not its back buffer or mip levels.
    mSurfaces.push_back(s);
  }
  *out = s;
  return kSwOk;
}

// Palettes must be 8-bit. The output is written only on success.
TSwResult TSwDirectDraw::CreatePalette(uint32_t flags, const uint32_t* entries, TSwPalettePtr* out) {
  if (!out) return kSwErrInvalidParams;
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kCreatePalette)) return r;
  if (!(flags & kPalette8Bit)) return kSwErrInvalidParams;
  *out = std::make_shared<TSwPalette>(entries);
  return kSwOk;
}

TSwResult TSwDirectDraw::CreateClipper(TSwClipperPtr* out) {
  if (!out) return kSwErrInvalidParams;
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kCreateClipper)) return r;
  *out = std::make_shared<TSwClipper>();
  return kSwOk;
}

TSwResult TSwDirectDraw::RestoreAllSurfaces() {
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kRestoreAllSurfaces)) return r;
  // Strong pointers are collected under the lock and restored after it is released: the surfaces
  // cannot disappear midway, and Restore does not run while mMutex is held.
  std::vector<TSwSurfacePtr> live;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& w : mSurfaces)
      if (auto s = w.lock()) live.push_back(s);
  }
  // The first failure ends the loop, leaving later surfaces not yet restored; the caller gets that
  // error.
  for (auto& s : live)
    if (TSwResult r = s->Restore()) return r;
  return kSwOk;
}

TSwResult TSwDirectDraw::EnumDevices(
    const std::function<bool(const std::string&, const std::string&, const TSwDeviceDesc&)>& callback) const {
  // There is a single device, so the callback's return value has nothing to stop and is ignored.
  callback("Software rasteriser presented as a hardware device", "swdisplay HAL", SwDeviceDescForProfile());
  return kSwOk;
}

TSwResult TSwDirectDraw::EnumZBufferFormats(const TSwGuid&, const std::function<bool(const TSwPixelFormat&)>& callback) const {
  // Offers 16-bit depth first and 32-bit only if the callback returns true to continue. The device
  // GUID does not affect the list.
  if (callback(SwMakeFormat(kFmtZ16))) callback(SwMakeFormat(kFmtZ32));
  return kSwOk;
}

TSwResult TSwDirectDraw::CreateDevice(const TSwGuid& device, const TSwSurfacePtr& target, TSwDevicePtr* out) {
  if (!out || !target) return kSwErrInvalidParams;
  out->reset();
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kCreateDevice)) return r;
  // Back buffers made by CreateSurface pass this test; any other target must have been created
  // with kCaps3dDevice.
  if (!(target->Caps() & kCaps3dDevice)) return kSwErrInvalidParams;
  // Palettised targets are refused, so in an 8-bit display mode a back buffer cannot carry a
  // device.
  if (target->Format().mFlags & kPfPalette8) return kSwErrNoPaletteAttached;
  // The capabilities follow the environment's profile at this moment and are handed to the new
  // device.
  TSwDeviceDesc desc = SwDeviceDescForProfile();
  if (!(device == desc.mDeviceGuid)) return kSwErrInvalidParams;
  *out = std::make_shared<TSwDevice>(desc, target);
  return kSwOk;
}
