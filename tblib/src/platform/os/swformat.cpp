// Pixel-format tables and mask conversion of the software device.
#include "platform/os/swformat.h"

// Builds and recognises pixel formats by their bit masks and converts raw pixels to and from ARGB.
// SwClassify is the inverse of SwMakeFormat for the listed layouts. TSwConverter splits the masks
// into shift and width once, on construction, so that ToArgb and FromArgb need no mask scanning
// per pixel; Load and Store handle the bytes, lowest first.
bool operator==(const TSwPixelFormat& a, const TSwPixelFormat& b) {
  return a.mFlags == b.mFlags && a.mBitCount == b.mBitCount && a.mRMask == b.mRMask &&
         a.mGMask == b.mGMask && a.mBMask == b.mBMask && a.mAMask == b.mAMask;
}

TSwPixelFormat SwMakeFormat(TSwFormatKind kind) {
  TSwPixelFormat f;
  switch (kind) {
    case kFmtX8R8G8B8: f = {kPfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0}; break;
    case kFmtA8R8G8B8: f = {kPfRgb | kPfAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u}; break;
    case kFmtR5G6B5: f = {kPfRgb, 16, 0xF800, 0x07E0, 0x001F, 0}; break;
    case kFmtA4R4G4B4: f = {kPfRgb | kPfAlphaPixels, 16, 0x0F00, 0x00F0, 0x000F, 0xF000}; break;
    case kFmtX1R5G5B5: f = {kPfRgb, 16, 0x7C00, 0x03E0, 0x001F, 0}; break;
    case kFmtA1R5G5B5: f = {kPfRgb | kPfAlphaPixels, 16, 0x7C00, 0x03E0, 0x001F, 0x8000}; break;
    case kFmtR8G8B8: f = {kPfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0}; break;
    case kFmtP8: f = {kPfRgb | kPfPalette8, 8, 0, 0, 0, 0}; break;
    case kFmtZ16: f = {kPfZBuffer, 16, 0xFFFF, 0, 0, 0}; break;
    case kFmtZ32: f = {kPfZBuffer, 32, 0xFFFFFFFFu, 0, 0, 0}; break;
    case kFmtGeneric: break;
  }
  return f;
}

TSwFormatKind SwClassify(const TSwPixelFormat& f) {
  // Depth is tested before colour because a depth format keeps its depth mask in mRMask.
  if (f.mFlags & kPfZBuffer) return f.mBitCount == 16 ? kFmtZ16 : f.mBitCount == 32 ? kFmtZ32 : kFmtGeneric;
  if (f.mFlags & kPfPalette8) return f.mBitCount == 8 ? kFmtP8 : kFmtGeneric;
  // Without the alpha flag a leftover alpha mask is ignored, so such a 32-bit format still
  // classifies as X8R8G8B8.
  uint32_t a = (f.mFlags & kPfAlphaPixels) ? f.mAMask : 0;
  auto is = [&](uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t am) {
    return f.mBitCount == bits && f.mRMask == r && f.mGMask == g && f.mBMask == b && a == am;
  };
  if (is(32, 0xFF0000, 0xFF00, 0xFF, 0)) return kFmtX8R8G8B8;
  if (is(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u)) return kFmtA8R8G8B8;
  if (is(16, 0xF800, 0x07E0, 0x001F, 0)) return kFmtR5G6B5;
  if (is(16, 0x0F00, 0x00F0, 0x000F, 0xF000)) return kFmtA4R4G4B4;
  if (is(16, 0x7C00, 0x03E0, 0x001F, 0)) return kFmtX1R5G5B5;
  if (is(16, 0x7C00, 0x03E0, 0x001F, 0x8000)) return kFmtA1R5G5B5;
  if (is(24, 0xFF0000, 0xFF00, 0xFF, 0)) return kFmtR8G8B8;
  return kFmtGeneric;
}

TSwChannel SwChannel(uint32_t mask) {
  TSwChannel c;
  c.mMask = mask;
  // A zero mask has no lowest set bit for the first loop to stop at. For 0x07E0 the loops give
  // shift 5 and 6 bits; a mask with gaps counts just its lowest run of ones.
  if (!mask) return c;
  while (!((mask >> c.mShift) & 1)) ++c.mShift;
  while (c.mShift + c.mBits < 32 && ((mask >> (c.mShift + c.mBits)) & 1)) ++c.mBits;
  return c;
}

TSwConverter::TSwConverter(const TSwPixelFormat& format)
    : mKind(SwClassify(format)),
      mBpp(SwBytesPerPixel(format)),
      mPalette((format.mFlags & kPfPalette8) != 0),
      mR(SwChannel(format.mRMask)),
      mG(SwChannel(format.mGMask)),
      mB(SwChannel(format.mBMask)),
      mA(SwChannel((format.mFlags & kPfAlphaPixels) ? format.mAMask : 0)) {}

uint32_t TSwConverter::ToArgb(uint32_t pixel, const uint32_t* palette) const {
  // Without a palette the index becomes an opaque grey: 0x40 reads as 0xFF404040.
  if (mPalette) return palette ? palette[pixel & 0xFF] : 0xFF000000u | (pixel & 0xFF) * 0x010101u;
  auto ch = [pixel](const TSwChannel& c) { return SwWiden((pixel & c.mMask) >> c.mShift, c.mBits); };
  uint32_t a = mA.mBits ? ch(mA) : 255;
  return (a << 24) | (ch(mR) << 16) | (ch(mG) << 8) | ch(mB);
}

uint32_t TSwConverter::FromArgb(uint32_t argb) const {
  auto put = [](uint32_t v8, const TSwChannel& c) -> uint32_t {
    if (!c.mBits) return 0;
    // Narrow channels drop their low bits without rounding: 0x9C in five bits is 0x13, which at
    // shift 11 is stored as 0x9800.
    uint32_t v = c.mBits >= 8 ? v8 << (c.mBits - 8) : v8 >> (8 - c.mBits);
    return (v << c.mShift) & c.mMask;
  };
  return put((argb >> 16) & 0xFF, mR) | put((argb >> 8) & 0xFF, mG) | put(argb & 0xFF, mB) |
         put(argb >> 24, mA);
}

uint32_t TSwConverter::Load(const uint8_t* p) const {
  switch (mBpp) {
    case 1: return p[0];
    case 2: return p[0] | (p[1] << 8);
    case 3: return p[0] | (p[1] << 8) | (p[2] << 16);
    // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
    default: return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
}

void TSwConverter::Store(uint8_t* p, uint32_t v) const {
  p[0] = static_cast<uint8_t>(v);
  if (mBpp > 1) p[1] = static_cast<uint8_t>(v >> 8);
  if (mBpp > 2) p[2] = static_cast<uint8_t>(v >> 16);
  if (mBpp > 3) p[3] = static_cast<uint8_t>(v >> 24);
}
