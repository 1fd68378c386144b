// D3DX-shaped utilities of the software device.
#include "platform/os/swd3dx.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "platform/os/swfaults.h"

namespace {

// Builds textures with their mip chains, fills them from memory with format conversion and
// scaling, and makes view and projection matrices. A texture is a chain of surfaces: creation
// attaches each smaller level to the one above it, and the upload walks the same chain with
// NextMip. The matrices are meant for row vectors, with the translation in the last row. The
// counter here tracks initialisation; the texture and matrix functions do not consult it.
std::atomic<int> gD3dxInit{0};

// Gives the smallest power of two not below v, but stops at 32768: 100 gives 128, 0 gives 1 and
// 40000 gives 32768. The bound also ends the loop for values that no 32-bit power of two could
// reach.
uint32_t Pow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < (1u << 15)) p <<= 1;
  return p;
}

void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector stays zero instead of being divided by its length.
void Norm(float* v) {
  float l = std::sqrt(Dot(v, v));
  if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
}

}  // namespace

// Calls are counted, so the library counts as initialised until each call has been matched by
// SwD3dxUninitialize.
TSwResult SwD3dxInitialize() {
  gD3dxInit.fetch_add(1);
  return kSwOk;
}

TSwResult SwD3dxUninitialize() {
  // A surplus call finds the count at zero, leaves it there and still reports success.
  if (gD3dxInit.load() > 0) gD3dxInit.fetch_sub(1);
  return kSwOk;
}

bool SwD3dxIsInitialized() { return gD3dxInit.load() > 0; }

TSwResult SwD3dxCreateTexture(TSwDevice* device, uint32_t flags, uint32_t* width, uint32_t* height,
                              TSwPixelFormat* format, uint32_t* mipLevels, TSwSurfacePtr* out) {
  if (!device || !width || !height || !format || !out) return kSwErrInvalidParams;
  out->reset();
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kCreateTexture)) return r;
  TSwDeviceDesc caps;
  device->GetCaps(&caps);
  uint32_t w = Pow2(std::max<uint32_t>(1, *width)), h = Pow2(std::max<uint32_t>(1, *height));
  // A request for 100 x 30 has become 128 x 32 by now; a square-only device turns that into 128 x
  // 128.
  if (caps.mTriCaps.mTextureCaps & kTexCapsSquareOnly) w = h = std::max(w, h);
  w = std::min(w, caps.mMaxTextureWidth);
  h = std::min(h, caps.mMaxTextureHeight);
  // Formats the device offers; anything else becomes the closest with or without alpha.
  bool known = false;
  // Returning false on a match ends the enumeration early.
  device->EnumTextureFormats([&](const TSwPixelFormat& f) {
    if (f == *format) known = true;
    return !known;
  });
  // The replacement keeps the size class and the alpha of the request: an unlisted 16-bit format
  // with alpha becomes A4R4G4B4, and one above 16 bits without alpha becomes X8R8G8B8.
  if (!known) {
    const bool alpha = (format->mFlags & kPfAlphaPixels) != 0;
    *format = SwMakeFormat(format->mBitCount <= 16 ? (alpha ? kFmtA4R4G4B4 : kFmtR5G6B5)
                                                   : (alpha ? kFmtA8R8G8B8 : kFmtX8R8G8B8));
  }
  uint32_t levels = 1;
  if (!(flags & kD3dxTextureNoMipmap)) {
    // Halving the longer side down to 1 counts the full chain, so 256 x 64 gives 9 levels. A
    // nonzero *mipLevels can shorten the chain but not lengthen it.
    uint32_t m = std::max(w, h);
    while (m > 1) m >>= 1, ++levels;
    if (mipLevels && *mipLevels > 0) levels = std::min(levels, *mipLevels);
  }
  TSwSurfaceDesc d;
  d.mFlags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat | (levels > 1 ? uint32_t(kDescMipMapCount) : 0u);
  d.mCaps = kCapsTexture | kCapsVideoMemory | (levels > 1 ? kCapsMipMap | kCapsComplex : 0);
  d.mWidth = static_cast<int32_t>(w);
  d.mHeight = static_cast<int32_t>(h);
  d.mFormat = *format;
  d.mMipMapCount = levels;
  TSwSurfacePtr s = TSwSurface::Make(d);
  if (!s) return kSwErrOutOfMemory;
  TSwSurface* prev = s.get();
  // Each level is attached to the one before it, not to the top surface. The shorter side stays at
  // 1 while the longer goes on halving: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
  for (uint32_t i = 1; i < levels; ++i) {
    TSwSurfaceDesc md = d;
    md.mWidth = std::max(1, prev->Width() / 2);
    md.mHeight = std::max(1, prev->Height() / 2);
    md.mFlags &= ~kDescMipMapCount;
    md.mCaps = kCapsTexture | kCapsVideoMemory | kCapsMipMap;
    TSwSurfacePtr level = TSwSurface::Make(md);
    // On this exit *out is null and the sizes are as passed in, but *format may already hold the
    // replacement.
    if (!level) return kSwErrOutOfMemory;
    prev->AddAttachedSurface(level);
    prev = level.get();
  }
  *width = w;
  *height = h;
  if (mipLevels) *mipLevels = levels;
  *out = s;
  return kSwOk;
}

// Converts the source to one ARGB image, then scales each chosen level straight from that image
// rather than from the level above. destRect is in pixels of the top level. A mipLevel beyond the
// chain writes nothing and still returns kSwOk.
TSwResult SwD3dxLoadTextureFromMemory(TSwSurface* texture, int32_t mipLevel, const void* data,
                                      const TSwPixelFormat& srcFormat, int32_t srcPitch, int32_t srcWidth,
                                      int32_t srcHeight, const TSwRect* destRect, uint32_t filter) {
  if (!texture || !data || srcWidth <= 0 || srcHeight <= 0 || srcPitch <= 0) return kSwErrInvalidParams;
  if (TSwResult r = texture->IsLost()) return r;
  const TSwConverter sconv(srcFormat);
  const uint8_t* src = static_cast<const uint8_t*>(data);
  // The source as ARGB.
  std::vector<uint32_t> img(static_cast<size_t>(srcWidth) * srcHeight);
  for (int32_t y = 0; y < srcHeight; ++y)
    for (int32_t x = 0; x < srcWidth; ++x)
      img[static_cast<size_t>(y) * srcWidth + x] =
          sconv.ToArgb(sconv.Load(src + static_cast<size_t>(y) * srcPitch + static_cast<size_t>(x) * sconv.Bpp()), nullptr);

  TSwSurface* level = texture;
  int32_t index = 0;
  TSwRect rect = destRect ? *destRect : TSwRect{0, 0, texture->Width(), texture->Height()};
  while (level) {
    if (mipLevel == kD3dxAllLevels || mipLevel == index) {
      // Scale the source into the rectangle of this level.
      const double sx = static_cast<double>(level->Width()) / texture->Width();
      const double sy = static_cast<double>(level->Height()) / texture->Height();
      // The rectangle shrinks with the level: left 64 and right 128 on a 256-wide texture become
      // 16 and 32 on the 64-wide level. The lower limit of 1 keeps a rectangle at the corner from
      // vanishing in the smallest levels.
      TSwRect r{static_cast<int32_t>(rect.left * sx), static_cast<int32_t>(rect.top * sy),
                std::max(1, static_cast<int32_t>(rect.right * sx)), std::max(1, static_cast<int32_t>(rect.bottom * sy))};
      r.right = std::min(r.right, level->Width()), r.bottom = std::min(r.bottom, level->Height());
      const TSwConverter dconv(level->Format());
      const int32_t rw = r.Width(), rh = r.Height();
      for (int32_t y = 0; y < rh; ++y) {
        uint8_t* row = level->Bits() + static_cast<size_t>(y + r.top) * level->Pitch();
        for (int32_t x = 0; x < rw; ++x) {
          uint32_t c;
          if (rw == srcWidth && rh == srcHeight) {
            c = img[static_cast<size_t>(y) * srcWidth + x];
          } else if (filter == kD3dxFilterLinear && (rw < srcWidth || rh < srcHeight)) {
            // Box filter over the source pixels this one covers.
            int32_t x0 = static_cast<int32_t>(static_cast<int64_t>(x) * srcWidth / rw);
            // Reducing 5 columns to 2 averages columns 0 to 1 and then 2 to 4. The max keeps one
            // column in the range when this axis is being enlarged.
            int32_t x1 = std::max(x0 + 1, static_cast<int32_t>(static_cast<int64_t>(x + 1) * srcWidth / rw));
            int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(y) * srcHeight / rh);
            int32_t y1 = std::max(y0 + 1, static_cast<int32_t>(static_cast<int64_t>(y + 1) * srcHeight / rh));
            uint64_t sum[4] = {};
            for (int32_t yy = y0; yy < y1; ++yy)
              for (int32_t xx = x0; xx < x1; ++xx) {
                uint32_t p = img[static_cast<size_t>(yy) * srcWidth + xx];
                for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 0xFF;
              }
            const uint64_t n = static_cast<uint64_t>(x1 - x0) * (y1 - y0);
            c = 0;
            // Adding n / 2 rounds to the nearest value: a sum of 10 over 4 pixels gives 3, not 2.
            for (int k = 0; k < 4; ++k) c |= static_cast<uint32_t>((sum[k] + n / 2) / n) << (8 * k);
          } else {
            // Takes a single source pixel. Enlarging ends up here too, even with the linear
            // filter.
            int32_t sx2 = static_cast<int32_t>(static_cast<int64_t>(x) * srcWidth / rw);
            int32_t sy2 = static_cast<int32_t>(static_cast<int64_t>(y) * srcHeight / rh);
            c = img[static_cast<size_t>(sy2) * srcWidth + sx2];
          }
          dconv.Store(row + static_cast<size_t>(x + r.left) * dconv.Bpp(), dconv.FromArgb(c));
        }
      }
      level->Touch();
    }
    level = level->NextMip();
    ++index;
  }
  return kSwOk;
}

// The axes come from cross products, so up must not be parallel to the viewing direction;
// otherwise x and y collapse to zero.
TSwMatrix SwMatrixLookAtLH(const float eye[3], const float at[3], const float up[3]) {
  float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  Norm(z);
  float x[3];
  Cross(up, z, x);
  Norm(x);
  float y[3];
  Cross(z, x, y);
  TSwMatrix m;
  m.m[0][0] = x[0], m.m[0][1] = y[0], m.m[0][2] = z[0], m.m[0][3] = 0;
  m.m[1][0] = x[1], m.m[1][1] = y[1], m.m[1][2] = z[1], m.m[1][3] = 0;
  m.m[2][0] = x[2], m.m[2][1] = y[2], m.m[2][2] = z[2], m.m[2][3] = 0;
  // This row moves the eye to the origin: an eye at (0, 0, -5) looking along +z gives a z
  // translation of 5.
  m.m[3][0] = -Dot(x, eye), m.m[3][1] = -Dot(y, eye), m.m[3][2] = -Dot(z, eye), m.m[3][3] = 1;
  return m;
}

TSwMatrix SwMatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
  TSwMatrix m;
  const float ys = 1.0f / std::tan(fovY * 0.5f);
  const float xs = aspect != 0 ? ys / aspect : 0;
  m.m[0][0] = xs, m.m[1][1] = ys;
  // After the divide by w, which is the view-space z, depth zn maps to 0 and zf to 1. The two must
  // differ, as both depth terms divide by zf - zn.
  m.m[2][2] = zf / (zf - zn), m.m[2][3] = 1;
  m.m[3][2] = -zn * zf / (zf - zn), m.m[3][3] = 0;
  return m;
}

TSwMatrix SwMatrixOrthoLH(float w, float h, float zn, float zf) {
  TSwMatrix m;
  m.m[0][0] = w != 0 ? 2.0f / w : 0;
  m.m[1][1] = h != 0 ? 2.0f / h : 0;
  // Depth stays linear here: z = zn gives 0 and z = zf gives 1, so zn and zf must differ.
  m.m[2][2] = 1.0f / (zf - zn);
  m.m[3][2] = zn / (zn - zf);
  return m;
}
