// TDxTextureData: surface creation (plain, alpha, palettized, render target, D3DX), pixel
// upload in the surface's format, locking through a 32-bit copy, clearing and surface sizes.
#include <cstring>

#include "debug.h"
#include "platform/dxdisplayhandler.h"
#include "platform/dxtexturedata.h"
#include "platform/os/swd3dx.h"

namespace {
// Creates, fills, locks and clears the drawing surface behind a texture, taking its formats from
// the current render target and the device. CreateSurface tries the plain path for render target,
// simple and palettized textures, and uses D3DX for the rest and when the plain path fails.
// WritePixels then stores 32-bit source pixels in whatever format resulted. Lock hands out 32-bit
// pixels, directly or through mLockCopy, and Unlock must follow because it writes that copy back.
// The alpha format found by the last search is shared between textures through the two variables
// below.
bool gHaveAlphaFormat = false;
TSwPixelFormat gAlphaFormat;  // chosen by the last search; forgotten at every display set-up

// Rounds up to a power of two, never below 2: 1 gives 2, 128 stays 128 and 300 gives 512.
int32_t PowerOfTwo(int32_t n) {
  int32_t p = 2;
  while (p < n) p *= 2;
  return p;
}

// The innermost pushed render target decides, then the device's own target; with neither, 32-bit
// without alpha is assumed.
TSwPixelFormat DisplayFormat(TDxDisplayHandlerData& data) {
  if (!data.mRenderTargetData.empty() && data.mRenderTargetData.back()->mSurface)
    return data.mRenderTargetData.back()->mSurface->Format();
  if (data.mDevice && data.mDevice->GetRenderTarget()) return data.mDevice->GetRenderTarget()->Format();
  return SwMakeFormat(kFmtX8R8G8B8);
}

TSwSurfaceDesc Desc(int32_t width, int32_t height, uint32_t caps, const TSwPixelFormat& format) {
  TSwSurfaceDesc desc;
  desc.mFlags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
  desc.mWidth = width;
  desc.mHeight = height;
  desc.mCaps = caps;
  desc.mFormat = format;
  return desc;
}

// The device's alpha texture format of the wanted depth with the most alpha bits.
bool FindAlphaFormat(TDxDisplayHandlerData& data, uint32_t bits, TSwPixelFormat& out) {
  // The remembered format answers only for its own depth; a request for the other depth searches
  // again and replaces it.
  if (gHaveAlphaFormat && gAlphaFormat.mBitCount == bits) {
    out = gAlphaFormat;
    return true;
  }
  bool found = false;
  uint32_t bestAlpha = 0;
  if (data.mDevice)
    data.mDevice->EnumTextureFormats([&](const TSwPixelFormat& f) {
      if (!(f.mFlags & kPfAlphaPixels) || !(f.mFlags & kPfRgb)) return true;
      if (f.mBitCount != bits) return true;
      uint32_t alphaBits = SwChannel(f.mAMask).mBits;
      // A tie keeps the earlier format. At 16 bits, a format with 4 alpha bits replaces one with
      // 1.
      if (!found || alphaBits > bestAlpha) {
        out = f;
        bestAlpha = alphaBits;
        found = true;
      }
      return true;
    });
  if (found) {
    gAlphaFormat = out;
    gHaveAlphaFormat = true;
  }
  return found;
}
}  // namespace

// Clearing the flag is enough, since gAlphaFormat is not read while it is false.
void TDxTextureData::ForgetAlphaFormat() { gHaveAlphaFormat = false; }

void TDxTextureData::ReadSurfaceSize() {
  mSurfaceWidth = mSurface ? mSurface->Width() : 0;
  mSurfaceHeight = mSurface ? mSurface->Height() : 0;
}

bool TDxTextureData::CreateSurface(int32_t width, int32_t height) {
  TDxDisplayHandler* handler = DxHandler();
  TDxDisplayHandlerData* data = DxHandlerData();
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
  // Devices that need square textures get both sides raised to one power of two, so 300 by 200
  // becomes 512 by 512. Simple surfaces keep their shape.
  if (!(mFlags & kSimple) && handler && handler->NeedsSquareTextures() && width != height) {
    int32_t side = PowerOfTwo(std::max(width, height));
    width = height = side;
  }
  if (!data || !data->mDirectDraw || !data->mDevice) return false;
  // The old surface goes before the new one is requested, so a failed creation from here on leaves
  // the texture without one; the earlier returns leave it untouched.
  mSurface.reset();
  mMadeByD3dx = false;
  mMipLevels = 0;

  bool ok = false;
  if (mFlags & (kRenderTarget | kSimple | kPalettized)) ok = CreatePlainSurface(width, height);
  if (!ok) ok = CreateD3dxSurface(width, height);
  if (!ok) return false;
  // mWidth and mHeight take the size asked for after squaring, while ReadSurfaceSize has stored
  // what the surface itself reports.
  mPaddingX = mPaddingY = 0;
  mWidth = width;
  mHeight = height;
  return true;
}

// Uses the handler data unchecked, so CreateSurface must have tested it and its devices first.
bool TDxTextureData::CreatePlainSurface(int32_t width, int32_t height) {
  TDxDisplayHandlerData& data = *DxHandlerData();
  TSwPixelFormat display = DisplayFormat(data);
  uint32_t caps = (mFlags & kSimple) ? kCapsOffscreenPlain : kCapsTexture;
  if (mFlags & kRenderTarget) caps |= kCaps3dDevice;
  // Only a simple surface that is also marked slow starts in system memory; the others ask for
  // video memory.
  bool system = (mFlags & kSimple) && (mFlags & kSlow);
  uint32_t memory = system ? uint32_t{kCapsSystemMemory} : uint32_t{kCapsVideoMemory};
  if (!system) {
    uint32_t total = 0, free = 0;
    data.mDirectDraw->GetAvailableVidMem(kCapsTexture, &total, &free);
    // Bits per pixel times area, over 8, gives bytes: 1024 by 1024 at 32 bits is 4194304.
    uint32_t request = display.mBitCount * static_cast<uint32_t>(width) * static_cast<uint32_t>(height) / 8;
    LogPrintf("TDxTextureData::CreateSurface: Requesting %u, %u available.", request, free);
    // A free figure of 0 does not count as a shortage. A real one marks the device lost, but
    // creation still goes on below.
    if (free != 0 && free <= request && display.mBitCount == 32) {
      LogPrintf("TDxTextureData::CreateSurface: Out of Memory in 32 bit mode. Tagging to restart.");
      if (TDxDisplayHandler* handler = DxHandler()) handler->SetDeviceLost();
    }
  }

  // Palettized pixels stay in an offscreen system memory surface, whatever memory was chosen
  // above.
  if (mFlags & kPalettized) {
    TSwPixelFormat p8 = SwMakeFormat(kFmtP8);
    if (SwFailed(data.mDirectDraw->CreateSurface(Desc(width, height, kCapsOffscreenPlain | kCapsSystemMemory, p8), &mSurface))) {
      LogPrintf("SURFACE request FAILED for palettized texture format.");
      mSurface.reset();
      return false;
    }
  } else if (mFlags & kAlpha) {
    if (!CreateAlphaSurface(width, height, caps | memory)) return false;
  } else {
    if (SwFailed(data.mDirectDraw->CreateSurface(Desc(width, height, caps | memory, display), &mSurface))) {
      // The second attempt swaps the memory kind and keeps the format and the other capabilities.
      uint32_t other = system ? uint32_t{kCapsVideoMemory} : uint32_t{kCapsSystemMemory};
      if (SwFailed(data.mDirectDraw->CreateSurface(Desc(width, height, caps | other, display), &mSurface))) {
        mSurface.reset();
        return false;
      }
    }
  }
  // The sizes must be read before the depth buffer is described, because it is made to match them.
  ReadSurfaceSize();
  mSurface->Blt(nullptr, nullptr, nullptr, kBltColorFill | kBltWait, 0);

  // A render target gets a depth buffer like the screen's.
  if ((mFlags & kRenderTarget) && data.mDevice->GetRenderTarget()) {
    // Failure to make or attach the depth buffer is only logged; the colour surface is still kept.
    if (TSwSurfacePtr z = data.mDevice->GetRenderTarget()->GetAttachedSurface(kCapsZBuffer)) {
      TSwSurfacePtr depth;
      if (SwFailed(data.mDirectDraw->CreateSurface(Desc(mSurfaceWidth, mSurfaceHeight, z->Caps(), z->Format()), &depth)))
        LogPrintf("FAILED to create z-buffer for render surface!");
      else if (SwFailed(mSurface->AddAttachedSurface(depth)))
        LogPrintf("FAILED to attach z-buffer for render surface!");
    }
  }
  return true;
}

// Works down a list: the device's best alpha format, a fixed alpha format, that format in video
// memory, the same texture without its render target role, and last a plain texture in the
// display's format.
bool TDxTextureData::CreateAlphaSurface(int32_t width, int32_t height, uint32_t caps) {
  TDxDisplayHandlerData& data = *DxHandlerData();
  TSwPixelFormat display = DisplayFormat(data);
  uint32_t bits = display.mBitCount == 16 ? 16 : 32;
  TSwPixelFormat format;
  if (FindAlphaFormat(data, bits, format)) {
    if (!SwFailed(data.mDirectDraw->CreateSurface(Desc(width, height, caps, format), &mSurface))) return true;
    LogPrintf("SURFACE request FAILED for enumerated alpha format.");
  }
  LogPrintf("First alpha texture failed. Trying backups.");
  format = bits == 16 ? SwMakeFormat(kFmtA4R4G4B4) : SwMakeFormat(kFmtA8R8G8B8);
  if (!SwFailed(data.mDirectDraw->CreateSurface(Desc(width, height, caps, format), &mSurface))) return true;
  uint32_t video = (caps & ~kCapsSystemMemory) | kCapsVideoMemory;
  if (!SwFailed(data.mDirectDraw->CreateSurface(Desc(width, height, video, format), &mSurface))) return true;
  LogPrintf("ALPHA SURFACE request FAILED.");
  mSurface.reset();
  if (mFlags & kRenderTarget) {
    // Clearing the flag before calling back ends the recursion, as the second pass cannot enter
    // this branch. It also keeps the outer CreatePlainSurface from adding a depth buffer.
    mFlags &= static_cast<uint8_t>(~kRenderTarget);
    return CreatePlainSurface(width, height);
  }
  return !SwFailed(data.mDirectDraw->CreateSurface(Desc(width, height, kCapsTexture, display), &mSurface));
}

bool TDxTextureData::CreateD3dxSurface(int32_t width, int32_t height) {
  TDxDisplayHandlerData& data = *DxHandlerData();
  TSwPixelFormat display = DisplayFormat(data);
  bool sixteen = display.mBitCount == 16;
  TSwPixelFormat format = SwMakeFormat(IsAlpha() ? (sixteen ? kFmtA4R4G4B4 : kFmtA8R8G8B8)
                                                 : (sixteen ? kFmtR5G6B5 : kFmtX8R8G8B8));
  uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height), levels = 0;
  bool mip = (mFlags & kMipmaps) != 0;
  // The call receives the format by address and may change it, so the request is kept for the
  // comparison below.
  TSwPixelFormat asked = format;
  if (SwFailed(SwD3dxCreateTexture(data.mDevice.get(), mip ? 0u : uint32_t{kD3dxTextureNoMipmap}, &w, &h, &format, &levels,
                                   &mSurface))) {
    mSurface.reset();
    return false;
  }
  if (!sixteen && format.mBitCount != asked.mBitCount) {
    LogPrintf("D3DXCreateTexture::CreateSurface: Created a 16 bit texture when requesting 32 bits. Switching to 16 bit mode");
    if (TDxDisplayHandler* handler = DxHandler()) handler->SetDeviceLost();
  }
  // WritePixels passes this value on to the D3DX loader.
  mMipLevels = mip ? -1 : 0;
  mMadeByD3dx = true;
  ReadSurfaceSize();
  return true;
}

bool TDxTextureData::WritePixels(const uint8_t* bgra, int32_t rowPixels, int32_t width, int32_t height,
                                 bool allowD3dx) {
  if (!mSurface) return false;
  // Clipping to the surface keeps the direct loop inside the locked memory when the source is
  // larger.
  width = std::min(width, mSurface->Width());
  height = std::min(height, mSurface->Height());
  if (mMadeByD3dx && allowD3dx) {
    TSwRect dest{0, 0, std::min(rowPixels, mSurface->Width()), std::min(height, mSurface->Height())};
    return !SwFailed(SwD3dxLoadTextureFromMemory(mSurface.get(), mMipLevels, bgra, SwMakeFormat(kFmtA8R8G8B8),
                                                 rowPixels * 4, rowPixels, height, &dest, kD3dxFilterLinear));
  }
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (SwFailed(mSurface->Lock(nullptr, &bits, &pitch))) return false;
  TSwConverter converter(mSurface->Format());
  uint32_t bpp = converter.Bpp();
  // Store is used only for pixels of two, three or four bytes; for other sizes the lock must be
  // released before giving up.
  if (bpp != 2 && bpp != 3 && bpp != 4) {
    LogPrintf("ASSERT(%s) FAILED!! %s, %d", "0", __FILE__, __LINE__);
    mSurface->Unlock();
    return false;
  }
  bool alpha = IsAlpha();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = bgra + static_cast<size_t>(y) * static_cast<size_t>(rowPixels) * 4;
    // Rows start at multiples of the pitch, which can exceed the width times the pixel size.
    uint8_t* dst = bits + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t a = alpha ? src[3] : 255u;
      // Source bytes 10 20 30 FF in hex become 0xFF302010. Textures without alpha get FF on top
      // whatever the source holds.
      uint32_t argb = a << 24 | static_cast<uint32_t>(src[2]) << 16 | static_cast<uint32_t>(src[1]) << 8 | src[0];
      converter.Store(dst, converter.FromArgb(argb));
      src += 4;
      dst += bpp;
    }
  }
  mSurface->Unlock();
  return true;
}

bool TDxTextureData::Lock(uint32_t** pixels, int32_t* width, int32_t* height, int32_t* pitch) {
  if (!mSurface) return false;
  const TSwPixelFormat& f = mSurface->Format();
  // Only this exact layout can be handed out directly. A 32-bit surface without an alpha mask
  // takes the copy, so that its alpha reads as FF.
  if (f.mBitCount == 32 && f.mRMask == 0xFF0000 && f.mGMask == 0xFF00 && f.mBMask == 0xFF && f.mAMask == 0xFF000000) {
    uint8_t* bits = nullptr;
    int32_t p = 0;
    if (SwFailed(mSurface->Lock(nullptr, &bits, &p))) return false;
    *pixels = reinterpret_cast<uint32_t*>(bits);
    *width = mSurface->Width();
    *height = mSurface->Height();
    *pitch = p;
    mLockedThroughCopy = false;
    return true;
  }
  uint8_t* bits = nullptr;
  int32_t p = 0;
  if (SwFailed(mSurface->Lock(nullptr, &bits, &p))) return false;
  int32_t w = mSurface->Width(), h = mSurface->Height();
  mLockCopy.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  TSwConverter converter(f);
  const uint32_t* palette = mSurface->PaletteEntries();
  bool hasAlpha = f.mAMask != 0 || (f.mFlags & kPfPalette8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t argb = converter.ToArgb(converter.Load(bits + static_cast<size_t>(y) * static_cast<size_t>(p) +
                                                      static_cast<size_t>(x) * converter.Bpp()),
                                       palette);
      // A pixel read as 0x00112233 is handed out as 0xFF112233.
      if (!hasAlpha) argb |= 0xFF000000u;  // surfaces without alpha read as opaque
      mLockCopy[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = argb;
    }
  // The surface is already unlocked when the caller gets the copy, so changes reach it only
  // through Unlock. The pointer dies there too.
  mSurface->Unlock();
  mLockedThroughCopy = true;
  *pixels = mLockCopy.data();
  *width = w;
  *height = h;
  *pitch = w * 4;
  return true;
}

void TDxTextureData::Unlock() {
  if (!mSurface) return;
  if (!mLockedThroughCopy) {
    mSurface->Unlock();
    return;
  }
  // The final false in the call below forces the direct write even for a surface made by D3DX.
  mLockedThroughCopy = false;
  // The copy's bytes are blue, green, red, alpha in memory: the upload's input format.
  WritePixels(reinterpret_cast<const uint8_t*>(mLockCopy.data()), mSurface->Width(), mSurface->Width(),
              mSurface->Height(), false);
  mLockCopy.clear();
  // Clearing alone would keep the capacity, so this asks for the memory back.
  mLockCopy.shrink_to_fit();
}

// Adds the padding on both sides and rounds up to even: width 101 with padding 2 gives 106. Either
// pointer may be null.
void TDxTextureData::GetSurfaceSize(int32_t* width, int32_t* height) {
  if (width) *width = (mWidth + 2 * mPaddingX + 1) & ~1;
  if (height) *height = (mHeight + 2 * mPaddingY + 1) & ~1;
}

void TDxTextureData::Clear() {
  if (!mSurface) return;
  // A lost surface is restored and filled once more; the second result is not checked.
  if (mSurface->Blt(nullptr, nullptr, nullptr, kBltColorFill | kBltWait, 0) == kSwErrSurfaceLost) {
    mSurface->Restore();
    mSurface->Blt(nullptr, nullptr, nullptr, kBltColorFill | kBltWait, 0);
  }
}
