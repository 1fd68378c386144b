// Pixel formats of the software device: bit masks, classification and conversion to and from ARGB.
#pragma once

#include <cstdint>

// Pixel-format flags.
enum : uint32_t {
  kPfAlphaPixels = 0x00000001,  // the alpha mask is meaningful
  kPfPalette8 = 0x00000020,     // 8-bit indices into a 256-entry palette
  kPfRgb = 0x00000040,          // red, green and blue masks are meaningful
  kPfZBuffer = 0x00000400       // a depth format; mZMask holds the depth bits
};

// A pixel format: 32-bit ARGB values are read and written through the masks.
struct TSwPixelFormat {
  uint32_t mFlags = 0;
  uint32_t mBitCount = 0;
  uint32_t mRMask = 0;  // for a depth format: the depth mask
  uint32_t mGMask = 0;
  uint32_t mBMask = 0;
  uint32_t mAMask = 0;
};

bool operator==(const TSwPixelFormat& a, const TSwPixelFormat& b);

// The formats the rasteriser has direct paths for.
enum TSwFormatKind : uint8_t {
  kFmtGeneric,   // any other mask layout (read and written through the masks)
  kFmtX8R8G8B8,  // 32 bits, no alpha
  kFmtA8R8G8B8,  // 32 bits with alpha in the top byte
  kFmtR5G6B5,    // 16 bits, 0xF800 0x07E0 0x001F
  kFmtA4R4G4B4,  // 16 bits, 0xF000 alpha, 0x0F00 0x00F0 0x000F
  kFmtX1R5G5B5,  // 16 bits, 0x7C00 0x03E0 0x001F, no alpha
  kFmtA1R5G5B5,  // 16 bits with alpha 0x8000
  kFmtR8G8B8,    // 24 bits, bytes B, G, R
  kFmtP8,        // 8-bit palette indices
  kFmtZ16,       // 16-bit depth
  kFmtZ32        // 32-bit depth
};

TSwPixelFormat SwMakeFormat(TSwFormatKind kind);
TSwFormatKind SwClassify(const TSwPixelFormat& format);
inline uint32_t SwBytesPerPixel(const TSwPixelFormat& format) { return (format.mBitCount + 7) / 8; }

// Channel layout of a mask: shift of its lowest bit and number of bits.
struct TSwChannel {
  uint32_t mMask = 0;
  uint8_t mShift = 0;
  uint8_t mBits = 0;
};
TSwChannel SwChannel(uint32_t mask);

// Fast conversion through the masks; palette entries are 32-bit ARGB values in memory order.
class TSwConverter {
 public:
  TSwConverter() : TSwConverter(TSwPixelFormat{}) {}
  explicit TSwConverter(const TSwPixelFormat& format);
  // A raw pixel value (up to 32 bits) to ARGB; channels widen by bit replication; no alpha = 255.
  uint32_t ToArgb(uint32_t pixel, const uint32_t* palette) const;
  // ARGB to a raw pixel value: each channel keeps its top bits.
  uint32_t FromArgb(uint32_t argb) const;
  // Reads the pixel at p (bytes per pixel of the format).
  uint32_t Load(const uint8_t* p) const;
  void Store(uint8_t* p, uint32_t pixel) const;
  TSwFormatKind Kind() const { return mKind; }
  uint32_t Bpp() const { return mBpp; }

 private:
  TSwFormatKind mKind;
  uint32_t mBpp;
  bool mPalette;
  TSwChannel mR, mG, mB, mA;
};

// Widens an n-bit value to 8 bits by replicating its top bits.
inline uint32_t SwWiden(uint32_t v, uint32_t bits) {
  if (bits >= 8) return v >> (bits - 8);
  if (bits == 0) return 0;
  uint32_t r = v << (8 - bits);
  for (uint32_t s = bits; s < 8; s += bits) r |= r >> s;
  return r & 0xFF;
}

// Exact rounding of a * b / 255 for 8-bit a and b.
inline uint32_t SwMul8(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

inline uint32_t Rgb565ToArgb(uint32_t p) {
  uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
  return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}
inline uint32_t ArgbToRgb565(uint32_t c) {
  return ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F);
}
inline uint32_t Argb4444ToArgb(uint32_t p) {
  uint32_t a = (p >> 12) & 15, r = (p >> 8) & 15, g = (p >> 4) & 15, b = p & 15;
  return ((a * 17) << 24) | ((r * 17) << 16) | ((g * 17) << 8) | (b * 17);
}
inline uint32_t ArgbToArgb4444(uint32_t c) {
  return ((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F);
}
