// In-memory surfaces, palettes and clippers of the software device: locking, colour keys,
// colour fills, format-converting blits, flip chains and surface loss.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/swformat.h"
#include "platform/os/swresult.h"

struct TSwRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

struct TSwColorKey {
  uint32_t mLow = 0;
  uint32_t mHigh = 0;
};

// Surface capabilities (the DirectDraw bit values, which the log dumps name).
enum : uint32_t {
  kCapsAlpha = 0x00000002,           // alpha-only surface
  kCapsBackBuffer = 0x00000004,      // back buffer of a flip chain
  kCapsComplex = 0x00000008,         // the root of a chain
  kCapsFlip = 0x00000010,            // part of a flip chain
  kCapsFrontBuffer = 0x00000020,     // front of a flip chain
  kCapsOffscreenPlain = 0x00000040,  // a plain surface
  kCapsPrimarySurface = 0x00000200,  // the visible surface
  kCapsSystemMemory = 0x00000800,    // in system memory: never lost
  kCapsTexture = 0x00001000,         // usable as a texture
  kCaps3dDevice = 0x00002000,        // usable as a render target
  kCapsVideoMemory = 0x00004000,     // in video memory: counts against it, can be lost
  kCapsZBuffer = 0x00020000,         // a depth surface
  kCapsMipMap = 0x00400000,          // a level of a mip chain
  kCapsLocalVidMem = 0x10000000      // local video memory
};

// Which members of a surface description are valid.
enum : uint32_t {
  kDescCaps = 0x00000001,
  kDescHeight = 0x00000002,
  kDescWidth = 0x00000004,
  kDescPitch = 0x00000008,
  kDescBackBufferCount = 0x00000020,
  kDescAlphaBitDepth = 0x00000080,
  kDescLpSurface = 0x00000800,
  kDescPixelFormat = 0x00001000,
  kDescCkDestOverlay = 0x00002000,
  kDescCkDestBlt = 0x00004000,
  kDescCkSrcOverlay = 0x00008000,
  kDescCkSrcBlt = 0x00010000,
  kDescMipMapCount = 0x00020000,
  kDescRefreshRate = 0x00040000,
  kDescLinearSize = 0x00080000,
  kDescTextureStage = 0x00100000
};

// Colour-key kinds of SetColorKey.
enum : uint32_t {
  kColorKeyDestBlt = 0x02,  // destination key for blits
  kColorKeySrcBlt = 0x08    // source key for blits: matching source pixels are not copied
};

// Blit flags.
enum : uint32_t {
  kBltColorFill = 0x00000400,  // fill with the raw value
  kBltKeySrc = 0x00008000,     // skip source pixels within the source's blit key
  kBltWait = 0x01000000        // wait instead of answering "still drawing"
};
enum : uint32_t {
  kBltFastNoColorKey = 0x0,
  kBltFastSrcColorKey = 0x1,  // source blit key
  kBltFastWait = 0x10         // wait
};

struct TSwSurfaceDesc {
  uint32_t mFlags = 0;  // valid members (kDesc...)
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mPitch = 0;
  uint32_t mBackBufferCount = 0;
  uint32_t mAlphaBitDepth = 0;
  void* mSurface = nullptr;
  TSwPixelFormat mFormat;
  uint32_t mCaps = 0;
  uint32_t mCaps2 = 0;
  TSwColorKey mCkDestOverlay, mCkDestBlt, mCkSrcOverlay, mCkSrcBlt;
  uint32_t mMipMapCount = 0;
  uint32_t mRefreshRate = 0;
  uint32_t mLinearSize = 0;
  uint32_t mTextureStage = 0;
};

// 256 entries of four bytes each, stored and returned unchanged. When the device samples a
// palettized surface it reads an entry as a 32-bit ARGB value (bytes B, G, R, A in memory).
class TSwPalette {
 public:
  explicit TSwPalette(const uint32_t* entries);
  TSwResult GetEntries(uint32_t start, uint32_t count, uint32_t* out) const;
  TSwResult SetEntries(uint32_t start, uint32_t count, const uint32_t* in);
  const uint32_t* Entries() const { return mEntries; }

 private:
  uint32_t mEntries[256];
};
typedef std::shared_ptr<TSwPalette> TSwPalettePtr;

// Clips blits to the primary surface to a window's client rectangle (desktop coordinates).
class TSwClipper {
 public:
  void SetWindowRect(const TSwRect& rect);
  TSwRect GetWindowRect() const;

 private:
  mutable std::mutex mMutex;
  TSwRect mRect;
};
typedef std::shared_ptr<TSwClipper> TSwClipperPtr;

class TSwSurface;
typedef std::shared_ptr<TSwSurface> TSwSurfacePtr;

class TSwSurface : public std::enable_shared_from_this<TSwSurface> {
 public:
  // The description needs caps, width, height and (except for the primary) a pixel format.
  static TSwSurfacePtr Make(const TSwSurfaceDesc& desc);
  ~TSwSurface();
  TSwSurface(const TSwSurface&) = delete;
  TSwSurface& operator=(const TSwSurface&) = delete;

  TSwResult Lock(const TSwRect* rect, uint8_t** bits, int32_t* pitch);
  TSwResult Unlock();
  // dst/srcRect null = whole surface; sizes that differ stretch (point sampling).
  TSwResult Blt(const TSwRect* dst, TSwSurface* src, const TSwRect* srcRect, uint32_t flags,
                uint32_t fillValue = 0);
  TSwResult BltFast(int32_t x, int32_t y, TSwSurface* src, const TSwRect* srcRect, uint32_t flags);
  // Front buffer of a chain: exchanges the pixels with the attached back buffer.
  TSwResult Flip();
  TSwResult GetFlipStatus();
  TSwResult IsLost() const;
  TSwResult Restore();
  TSwResult SetColorKey(uint32_t kind, const TSwColorKey* key);
  TSwResult GetColorKey(uint32_t kind, TSwColorKey* key) const;
  TSwResult GetSurfaceDesc(TSwSurfaceDesc* desc) const;
  TSwResult AddAttachedSurface(const TSwSurfacePtr& surface);
  TSwResult DeleteAttachedSurface(const TSwSurfacePtr& surface);
  // The first attached surface whose caps include all of `caps`; null when none.
  TSwSurfacePtr GetAttachedSurface(uint32_t caps) const;
  TSwResult SetPalette(const TSwPalettePtr& palette);
  TSwPalettePtr GetPalette() const;
  TSwResult SetClipper(const TSwClipperPtr& clipper);
  TSwClipperPtr GetClipper() const { return mClipper; }

  // Direct access for the rasteriser and the presenter.
  uint8_t* Bits() { return mBits; }
  const uint8_t* Bits() const { return mBits; }
  int32_t Pitch() const { return mPitch; }
  int32_t Width() const { return mDesc.mWidth; }
  int32_t Height() const { return mDesc.mHeight; }
  uint32_t Caps() const { return mDesc.mCaps; }
  const TSwPixelFormat& Format() const { return mDesc.mFormat; }
  const uint32_t* PaletteEntries() const { return mPalette ? mPalette->Entries() : nullptr; }
  // Counts changes of the pixels (blits, fills, flips, unlocks, drawn scenes).
  uint32_t Version() const { return mVersion.load(std::memory_order_acquire); }
  void Touch() { mVersion.fetch_add(1, std::memory_order_acq_rel); }
  // The primary surface is shared with the cursor thread and the presenter: they hold this.
  std::recursive_mutex& PixelMutex() { return mPixelMutex; }
  // A windowed primary maps desktop coordinates through its clipper's window rectangle.
  void SyncToClipper();
  int32_t OriginX() const { return mOriginX; }
  int32_t OriginY() const { return mOriginY; }
  // Mip chain: the next smaller level, or null.
  TSwSurface* NextMip() const;

 private:
  TSwSurface() = default;
  bool Allocate();
  TSwResult CheckLost() const;
  uint32_t ColorKeyLow() const { return mDesc.mCkSrcBlt.mLow; }

  TSwSurfaceDesc mDesc;
  std::unique_ptr<uint8_t[]> mMemory;
  uint8_t* mBits = nullptr;
  int32_t mPitch = 0;
  size_t mSize = 0;
  int32_t mOriginX = 0, mOriginY = 0;
  uint32_t mEpoch = 0;
  bool mLocked = false;
  TSwPalettePtr mPalette;
  TSwClipperPtr mClipper;
  std::vector<TSwSurfacePtr> mAttached;
  std::weak_ptr<TSwSurface> mFlipFront;  // the chain's front, for a back buffer
  std::atomic<uint32_t> mVersion{0};
  std::recursive_mutex mPixelMutex;
};

// The video memory the live video-memory surfaces occupy.
uint32_t SwVideoMemoryInUse();
