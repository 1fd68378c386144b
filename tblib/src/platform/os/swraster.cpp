// The span rasteriser: exact fixed-point coverage, plane-equation attributes, a generic pixel
// pipeline and fast span loops for flat fills and point-sampled 32-bit textures into 32-bit targets.
#include "platform/os/swraster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Draws triangles, lines, points and axis-aligned rectangles into the target that TSwRasterState
// describes. A primitive becomes a TSetup of attribute planes; ChooseSpan then folds what stays
// constant and picks one of three span loops, which the draw function calls with row runs already
// clipped to the scissor. Triangle and rectangle coverage is worked out in integers, 16 steps per
// pixel, while attributes come from floating-point planes. Plain horizontal lines skip the setup
// and go straight to FlatRun. Nothing is kept between calls except the pixels and depth values
// written.
constexpr int kSub = 16;  // sub-pixel steps per pixel for coverage

// floor() without the library call (values stay far inside the 64-bit range).
inline int64_t FastFloor(double x) {
  // The cast truncates towards zero, so negative fractions need one step down: -1.25 becomes -1
  // and then -2, while -2.0 stays -2.
  const int64_t i = static_cast<int64_t>(x);
  return x < static_cast<double>(i) ? i - 1 : i;
}

// Rounds t / 255 to the nearest integer without a division, for a product of two bytes: 255 * 128
// = 32640 gives 128.
inline uint32_t Div255(uint32_t t) {
  t += 128;
  return (t + (t >> 8)) >> 8;
}

inline uint32_t Byte(float f) {
  // Written as a negated comparison so that a NaN also ends up as 0 instead of reaching the cast.
  if (!(f > 0.0f)) return 0;
  if (f >= 255.0f) return 255;
  return static_cast<uint32_t>(f + 0.5f);
}

inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
inline uint32_t A(uint32_t c) { return c >> 24; }
inline uint32_t R(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t G(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t B(uint32_t c) { return c & 0xFF; }

inline uint32_t Modulate(uint32_t x, uint32_t y) {
  return Pack(SwMul8(A(x), A(y)), SwMul8(R(x), R(y)), SwMul8(G(x), G(y)), SwMul8(B(x), B(y)));
}

// Shift 1 doubles and shift 2 quadruples, saturating per channel: 200 doubled is 400 and is stored
// as 255. Alpha is scaled along with the colours.
inline uint32_t Scale(uint32_t x, uint32_t shift) {
  auto s = [shift](uint32_t v) { return std::min<uint32_t>(255, v << shift); };
  return Pack(s(A(x)), s(R(x)), s(G(x)), s(B(x)));
}

inline uint32_t AddSat(uint32_t x, uint32_t y) {
  auto s = [](uint32_t a, uint32_t b) { return std::min<uint32_t>(255, a + b); };
  return Pack(s(A(x), A(y)), s(R(x), R(y)), s(G(x), G(y)), s(B(x), B(y)));
}

// The codes follow the Direct3D comparison functions, from 1 (never) to 8 (always). The new value
// is on the left and the stored or reference value on the right; a code outside the list passes.
inline bool Compare(uint32_t func, uint32_t value, uint32_t ref) {
  switch (func) {
    case 1: return false;
    case 2: return value < ref;
    case 3: return value == ref;
    case 4: return value <= ref;
    case 5: return value > ref;
    case 6: return value != ref;
    case 7: return value >= ref;
    default: return true;
  }
}

inline int32_t Wrap(int32_t i, int32_t n, bool clamp) {
  // Clamping repeats the edge texel: with n = 4, index -1 reads 0 and index 6 reads 3.
  if (clamp) return i < 0 ? 0 : i >= n ? n - 1 : i;
  // For a power of two the mask also wraps negative indices: with n = 4, -1 & 3 is 3. Other sizes
  // need the remainder and a correction, since % keeps the sign: with n = 6, -1 becomes 5.
  if ((n & (n - 1)) == 0) return i & (n - 1);
  i %= n;
  return i < 0 ? i + n : i;
}

// Does no bounds check: x and y must already have been brought inside the level by Wrap or by the
// caller. The result is ARGB whatever the texel layout, with alpha 255 where the texel has none.
inline uint32_t Fetch(const TSwTexLevel& t, int32_t x, int32_t y) {
  const uint8_t* row = t.mBits + static_cast<size_t>(y) * t.mPitch;
  switch (t.mKind) {
    case kFmtA8R8G8B8: return reinterpret_cast<const uint32_t*>(row)[x];
    case kFmtX8R8G8B8: return reinterpret_cast<const uint32_t*>(row)[x] | 0xFF000000u;
    case kFmtR5G6B5: return Rgb565ToArgb(reinterpret_cast<const uint16_t*>(row)[x]);
    case kFmtA4R4G4B4: return Argb4444ToArgb(reinterpret_cast<const uint16_t*>(row)[x]);
    case kFmtP8: return t.mPalette ? t.mPalette[row[x]] : 0xFF000000u | row[x] * 0x010101u;
    default: return t.mConv.ToArgb(t.mConv.Load(row + static_cast<size_t>(x) * t.mConv.Bpp()), t.mPalette);
  }
}

// w runs from 0 to 256, so both ends give an input back unchanged. The result is truncated:
// halfway between 0 and 255 is 127.
inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t w) { return (a * (256 - w) + b * w) >> 8; }

inline uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    uint32_t top = Lerp8((c00 >> s) & 0xFF, (c10 >> s) & 0xFF, fx);
    uint32_t bottom = Lerp8((c01 >> s) & 0xFF, (c11 >> s) & 0xFF, fx);
    out |= Lerp8(top, bottom, fy) << s;
  }
  return out;
}

// u, v in texels of the level.
inline uint32_t Sample(const TSwRasterState& rs, const TSwTexLevel& t, float u, float v, bool linear) {
  if (!linear) {
    int32_t x = Wrap(static_cast<int32_t>(FastFloor(u)), t.mWidth, rs.mClampU);
    int32_t y = Wrap(static_cast<int32_t>(FastFloor(v)), t.mHeight, rs.mClampV);
    return Fetch(t, x, y);
  }
  // Texel centres lie at half coordinates, so half a texel is taken off before splitting into
  // index and weight. u = 2.5 reads texel 2 alone, while u = 2.0 mixes texels 1 and 2 equally.
  float fu = u - 0.5f, fv = v - 0.5f;
  float iu = static_cast<float>(FastFloor(fu)), iv = static_cast<float>(FastFloor(fv));
  // Just below a texel centre the float subtraction may round the fraction up to 1. The weight is
  // then 256, which Lerp8 accepts.
  uint32_t wx = static_cast<uint32_t>((fu - iu) * 256.0f), wy = static_cast<uint32_t>((fv - iv) * 256.0f);
  int32_t x0 = Wrap(static_cast<int32_t>(iu), t.mWidth, rs.mClampU);
  // The right neighbour is wrapped on its own. On the last column it is therefore column 0 when
  // repeating, and the same column again when clamping.
  int32_t x1 = Wrap(static_cast<int32_t>(iu) + 1, t.mWidth, rs.mClampU);
  int32_t y0 = Wrap(static_cast<int32_t>(iv), t.mHeight, rs.mClampV);
  int32_t y1 = Wrap(static_cast<int32_t>(iv) + 1, t.mHeight, rs.mClampV);
  return Bilinear(Fetch(t, x0, y0), Fetch(t, x1, y0), Fetch(t, x0, y1), Fetch(t, x1, y1), wx, wy);
}

inline uint32_t Arg(uint32_t arg, uint32_t tex, uint32_t diffuse, uint32_t spec, uint32_t tfactor) {
  uint32_t v;
  // The low four bits select the source and bit 0x10 asks for its complement, as in the Direct3D
  // texture arguments.
  switch (arg & 0x0F) {
    case 0: case 1: v = diffuse; break;  // diffuse; current is the diffuse colour at stage 0
    case 2: v = tex; break;
    case 3: v = tfactor; break;
    case 4: v = spec; break;
    default: v = diffuse; break;
  }
  // Inverts all four bytes, so alpha is complemented too and each channel v becomes 255 - v.
  return (arg & 0x10) ? ~v : v;
}

// Works on all four channels at once; Combine later keeps the part it needs. The codes are the
// Direct3D texture operations, and one that is not listed gives the fallback, which Combine sets
// to the diffuse colour.
inline uint32_t Op(uint32_t op, uint32_t a1, uint32_t a2, uint32_t fallback) {
  switch (op) {
    case 2: return a1;
    case 3: return a2;
    case 4: return Modulate(a1, a2);
    case 5: return Scale(Modulate(a1, a2), 1);
    case 6: return Scale(Modulate(a1, a2), 2);
    case 7: return AddSat(a1, a2);
    default: return fallback;  // disabled
  }
}

// The stage-0 combiner and the specular add.
inline uint32_t Combine(const TSwRasterState& rs, uint32_t tex, uint32_t diffuse, uint32_t spec) {
  uint32_t c = Op(rs.mColorOp, Arg(rs.mColorArg1, tex, diffuse, spec, rs.mTextureFactor),
                  Arg(rs.mColorArg2, tex, diffuse, spec, rs.mTextureFactor), diffuse);
  uint32_t a = Op(rs.mAlphaOp, Arg(rs.mAlphaArg1, tex, diffuse, spec, rs.mTextureFactor),
                  Arg(rs.mAlphaArg2, tex, diffuse, spec, rs.mTextureFactor), diffuse);
  // Colour and alpha have separate operations, so the colour bytes of one result are joined with
  // the alpha byte of the other.
  c = (c & 0x00FFFFFFu) | (a & 0xFF000000u);
  // The specular alpha is masked off first, so the saturating add leaves the combined alpha as it
  // was.
  if (rs.mSpecular) c = AddSat(c, spec & 0x00FFFFFFu);
  return c;
}

// The codes are the Direct3D blend factors. channel is a bit position (0, 8, 16 or 24) rather than
// an index; an unlisted code acts as factor one.
inline uint32_t Factor(uint32_t f, uint32_t src, uint32_t dst, int channel) {
  auto ch = [channel](uint32_t c) { return (c >> channel) & 0xFF; };
  switch (f) {
    case 1: return 0;
    case 2: return 255;
    case 3: return ch(src);
    case 4: return 255 - ch(src);
    case 5: return A(src);
    case 6: return 255 - A(src);
    case 7: return A(dst);
    case 8: return 255 - A(dst);
    case 9: return ch(dst);
    case 10: return 255 - ch(dst);
    default: return 255;
  }
}

inline uint32_t Blend(const TSwRasterState& rs, uint32_t src, uint32_t dst) {
  // Source alpha with inverse source alpha is the usual transparency blend, so it skips the factor
  // lookup. Source 200 with alpha 128 over 100 gives 38300 / 255, rounded to 150. The stored alpha
  // is blended in the same way.
  if (rs.mSrcBlend == 5 && rs.mDestBlend == 6) {
    uint32_t a = A(src), ia = 255 - a;
    return Pack(Div255(A(src) * a + A(dst) * ia), Div255(R(src) * a + R(dst) * ia),
                Div255(G(src) * a + G(dst) * ia), Div255(B(src) * a + B(dst) * ia));
  }
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    uint32_t v = Div255(((src >> s) & 0xFF) * Factor(rs.mSrcBlend, src, dst, s) +
                        ((dst >> s) & 0xFF) * Factor(rs.mDestBlend, src, dst, s));
    // The two weights may add up to more than one: with both factors one, 255 + 255 gives 510,
    // which must be cut to 255 before it spills into the next channel.
    out |= std::min<uint32_t>(255, v) << s;
  }
  return out;
}

// Source-over of one pixel with exact rounding, two channels at a time.
inline uint32_t BlendOver(uint32_t s, uint32_t d, uint32_t a) {
  const uint32_t ia = 255 - a;
  // Red and blue share one word in separate 16-bit lanes. The weights add up to 255, so a lane
  // reaches at most 65025 + 128 = 65153 and cannot carry into its neighbour.
  uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((s >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
  // Alpha and green were shifted down for the multiplication. Their results already sit in the
  // upper byte of each lane, where the packed pixel wants them, so the final shift is left out.
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// A target without alpha reads as alpha 255, so blend factors based on destination alpha treat it
// as opaque.
inline uint32_t LoadTarget(const TSwRasterState& rs, const uint8_t* p) {
  switch (rs.mTargetKind) {
    case kFmtA8R8G8B8: return *reinterpret_cast<const uint32_t*>(p);
    case kFmtX8R8G8B8: return *reinterpret_cast<const uint32_t*>(p) | 0xFF000000u;
    case kFmtR5G6B5: return Rgb565ToArgb(*reinterpret_cast<const uint16_t*>(p));
    case kFmtA4R4G4B4: return Argb4444ToArgb(*reinterpret_cast<const uint16_t*>(p));
    default: return rs.mTargetConv.ToArgb(rs.mTargetConv.Load(p), nullptr);
  }
}

// For X8R8G8B8 the unused top byte takes whatever alpha c carries. LoadTarget overrides that byte
// when it reads the pixel back.
inline void StoreTarget(const TSwRasterState& rs, uint8_t* p, uint32_t c) {
  switch (rs.mTargetKind) {
    case kFmtA8R8G8B8: case kFmtX8R8G8B8: *reinterpret_cast<uint32_t*>(p) = c; break;
    case kFmtR5G6B5: *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(ArgbToRgb565(c)); break;
    case kFmtA4R4G4B4: *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(ArgbToArgb4444(c)); break;
    default: rs.mTargetConv.Store(p, rs.mTargetConv.FromArgb(c)); break;
  }
}

inline uint32_t TargetBpp(const TSwRasterState& rs) { return rs.mTargetConv.Bpp(); }

// a(x, y) = mA + mDx * x + mDy * y
struct TPlane {
  double mA = 0, mDx = 0, mDy = 0;
  double At(double x, double y) const { return mA + mDx * x + mDy * y; }
  bool Constant() const { return mDx == 0 && mDy == 0; }
};

// The order matters: the setup code treats indices from kAttrR upwards as colours, for flat
// shading and for the constant-colour check. An attribute that is not a colour has to go before
// kAttrR.
enum { kAttrZ, kAttrQ, kAttrU, kAttrV, kAttrR, kAttrG, kAttrB, kAttrA, kAttrSR, kAttrSG, kAttrSB, kAttrCount };

// Filled in a fixed order: the mip level first, because the u and v planes are in texels of that
// level, then the planes and mFlatColor, and last ChooseSpan, which derives the fast-span fields
// from them.
struct TSetup {
  TPlane mP[kAttrCount];
  bool mPerspective = false;  // u, v planes hold u*q, v*q
  int mLevel = 0;
  bool mLinear = false;
  bool mFlatColor = false;    // colours constant over the primitive
  // Worked out once per primitive for the fast spans.
  uint32_t mDiffuse = 0;      // constant diffuse colour
  uint32_t mSource = 0;       // flat spans: the combined source colour
  bool mSourcePasses = true;  // flat spans: the source passes the alpha test
  int64_t mDu = 0, mDv = 0;   // texel steps per pixel, 16.16
};

inline float VertexAttr(const TSwRasterVertex& v, int i, const TSwTexLevel* lvl, bool persp) {
  switch (i) {
    case kAttrZ: return v.z;
    case kAttrQ: return v.rhw;
    // Texture coordinates are scaled to texels: u = 0.5 on a level 64 wide is 32. With perspective
    // they are multiplied by rhw as well, because u * rhw changes linearly across the screen where
    // u itself does not.
    case kAttrU: return lvl ? v.u * lvl->mWidth * (persp ? v.rhw : 1.0f) : 0.0f;
    case kAttrV: return lvl ? v.v * lvl->mHeight * (persp ? v.rhw : 1.0f) : 0.0f;
    case kAttrR: return v.r;
    case kAttrG: return v.g;
    case kAttrB: return v.b;
    case kAttrA: return v.a;
    case kAttrSR: return v.sr;
    case kAttrSG: return v.sg;
    default: return v.sb;
  }
}

// ---- span loops -------------------------------------------------------------------------------

void SpanGeneric(const TSwRasterState& rs, const TSetup& su, int32_t y, int32_t x0, int32_t x1) {
  // The planes are evaluated once at the start of the run, at whole pixel coordinates, and then
  // stepped by their x slopes.
  const double px = x0, py = y;
  float at[kAttrCount], dx[kAttrCount];
  for (int i = 0; i < kAttrCount; ++i) {
    at[i] = static_cast<float>(su.mP[i].At(px, py));
    dx[i] = static_cast<float>(su.mP[i].mDx);
  }
  const bool textured = rs.mLevelCount > 0;
  const TSwTexLevel& lvl = rs.mLevels[su.mLevel];
  const uint32_t bpp = TargetBpp(rs);
  uint8_t* p = rs.mBits + static_cast<size_t>(y) * rs.mPitch + static_cast<size_t>(x0) * bpp;
  uint8_t* zrow = rs.mZBits ? rs.mZBits + static_cast<size_t>(y) * rs.mZPitch : nullptr;
  // Depth is also needed when the test is off but writing is on.
  const bool zUse = zrow && (rs.mZEnable || rs.mZWrite);
  for (int32_t x = x0; x < x1; ++x, p += bpp) {
    uint32_t zv = 0;
    if (zUse) {
      float z = std::clamp(at[kAttrZ], 0.0f, 1.0f);
      // The 32-bit scale goes through double because a float would round 4294967295 up to 2^32,
      // and z = 1 would then overflow the cast. For 16 bits, z = 0.5 gives 32768.
      zv = rs.mZ32 ? static_cast<uint32_t>(static_cast<double>(z) * 4294967295.0)
                   : static_cast<uint32_t>(z * 65535.0f + 0.5f);
      if (rs.mZEnable) {
        uint32_t stored = rs.mZ32 ? reinterpret_cast<uint32_t*>(zrow)[x] : reinterpret_cast<uint16_t*>(zrow)[x];
        // Rejected before the texture is sampled. The jump goes to the stepping code, as a plain
        // continue would leave the attributes one pixel behind for the rest of the run.
        if (!Compare(rs.mZFunc, zv, stored)) goto next;
      }
    }
    {
      // White stands in for a missing texture, so modulating with it returns the other colour
      // unchanged.
      uint32_t tex = 0xFFFFFFFFu;
      if (textured) {
        float u = at[kAttrU], v = at[kAttrV];
        if (su.mPerspective) {
          // The planes hold u * q and v * q, so dividing by the interpolated q recovers u and v. A
          // q of 0 gives texel coordinate 0 instead of an infinity.
          float w = at[kAttrQ] != 0.0f ? 1.0f / at[kAttrQ] : 0.0f;
          u *= w, v *= w;
        }
        tex = Sample(rs, lvl, u, v, su.mLinear);
      }
      uint32_t diffuse = Pack(Byte(at[kAttrA]), Byte(at[kAttrR]), Byte(at[kAttrG]), Byte(at[kAttrB]));
      uint32_t spec = Pack(0, Byte(at[kAttrSR]), Byte(at[kAttrSG]), Byte(at[kAttrSB]));
      uint32_t c = Combine(rs, tex, diffuse, spec);
      // A failed alpha test skips the depth write below as well as the colour, so cut-out texels
      // do not hide what is drawn behind them later.
      if (rs.mAlphaTest && !Compare(rs.mAlphaFunc, A(c), rs.mAlphaRef)) goto next;
      if (rs.mBlend) c = Blend(rs, c, LoadTarget(rs, p));
      StoreTarget(rs, p, c);
      if (zUse && rs.mZWrite) {
        if (rs.mZ32)
          reinterpret_cast<uint32_t*>(zrow)[x] = zv;
        else
          reinterpret_cast<uint16_t*>(zrow)[x] = static_cast<uint16_t>(zv);
      }
    }
  next:
    for (int i = 0; i < kAttrCount; ++i) at[i] += dx[i];
  }
}

// Constant source colour, no texture, no depth.
// One constant source colour over a run of a row: fill, or source-over (four pixels at a time).
void FlatRun(const TSwRasterState& rs, int32_t y, int32_t x0, int32_t x1, uint32_t c) {
  const uint32_t bpp = TargetBpp(rs);
  uint8_t* p = rs.mBits + static_cast<size_t>(y) * rs.mPitch + static_cast<size_t>(x0) * bpp;
  const int32_t n = x1 - x0;
  const bool is32 = rs.mTargetKind == kFmtX8R8G8B8 || rs.mTargetKind == kFmtA8R8G8B8;
  // Three cases overwrite the target without reading it: blending off, source-over with alpha 255,
  // and factors one and zero.
  const bool opaque = !rs.mBlend || (rs.mSrcBlend == 5 && rs.mDestBlend == 6 && A(c) == 255) ||
                      (rs.mSrcBlend == 2 && rs.mDestBlend == 1);
  if (opaque) {
    if (is32) {
      std::fill_n(reinterpret_cast<uint32_t*>(p), n, c);
    } else {
      for (int32_t i = 0; i < n; ++i, p += bpp) StoreTarget(rs, p, c);
    }
    return;
  }
  if (is32 && rs.mSrcBlend == 5 && rs.mDestBlend == 6) {
    const uint32_t a = A(c);
    // At alpha 0 source-over would give the destination back exactly, so the run can be left
    // alone.
    if (a == 0) return;
    uint32_t* q = reinterpret_cast<uint32_t*>(p);
    int32_t i = 0;
#if defined(__SSE2__)
    // s * a + 128 per channel is the same for every pixel; only d * (255 - a) varies.
    const __m128i zero = _mm_setzero_si128();
    // Channels are widened to 16-bit lanes. s * a + d * (255 - a) + 128 is at most 65153, so it
    // fits an unsigned lane and the low half of the product is enough.
    const __m128i ia = _mm_set1_epi16(static_cast<int16_t>(255 - a));
    const __m128i src = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(c)), zero);
    const __m128i sa = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi64(src, src), _mm_set1_epi16(static_cast<int16_t>(a))),
                                     _mm_set1_epi16(128));
    for (; i + 4 <= n; i += 4) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
      __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ia), sa);
      __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ia), sa);
      lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
      hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
      // The lanes hold 0 to 255 by now, so the saturating pack just narrows them. The unaligned
      // store is needed because a run may start at any pixel.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), _mm_packus_epi16(lo, hi));
    }
#endif
    // Finishes the last one to three pixels, or the whole run without SSE2. BlendOver rounds as
    // the vector code does, so no seam shows between the two.
    for (; i < n; ++i) q[i] = BlendOver(c, q[i], a);
    return;
  }
  for (int32_t i = 0; i < n; ++i, p += bpp) StoreTarget(rs, p, Blend(rs, c, LoadTarget(rs, p)));
}

// Constant source colour, no texture, no depth.
void SpanFlat(const TSwRasterState& rs, const TSetup& su, int32_t y, int32_t x0, int32_t x1) {
  // The source alpha is the same across the primitive, so ChooseSpan has already settled the alpha
  // test for all its pixels.
  if (su.mSourcePasses) FlatRun(rs, y, x0, x1, su.mSource);
}

#if defined(__SSE2__)
// Four pixels of source-over (or of the alpha-tested copy) at once; the same exact rounding as
// BlendOver: a failed test weighs the source 0, a full alpha 255, which give the destination or
// the source unchanged.
template <bool kBlend, bool kTest>
inline void RowLoop4(uint32_t* q, const uint32_t* t, int32_t n, uint32_t ref) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i c128 = _mm_set1_epi16(128);
  // SSE2 compares signed 32-bit values with greater-than but has no greater-or-equal, so a >= ref
  // is written as a > ref - 1: a reference of 128 compares against 127.
  const __m128i refMinus1 = _mm_set1_epi32(static_cast<int32_t>(ref) - 1);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
    __m128i a = _mm_srli_epi32(s, 24);
    if (kTest) a = _mm_and_si128(a, _mm_cmpgt_epi32(a, refMinus1));
    if (!kBlend) {
      // Copy where the test passed.
      const __m128i pass = _mm_cmpgt_epi32(a, _mm_setzero_si128());
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), _mm_or_si128(_mm_and_si128(pass, s), _mm_andnot_si128(pass, d)));
      continue;
    }
    // Copies each alpha into both halves of its 32-bit lane; the unpacks below double that again.
    // This gives four 16-bit weights per pixel, with pixels 0 and 1 in alo and 2 and 3 in ahi,
    // matching the byte unpacks of s and d.
    const __m128i a16 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i alo = _mm_unpacklo_epi32(a16, a16), ahi = _mm_unpackhi_epi32(a16, a16);
    const __m128i ialo = _mm_sub_epi16(c255, alo), iahi = _mm_sub_epi16(c255, ahi);
    __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), alo),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ialo)), c128);
    __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), ahi),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), iahi)), c128);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) {
    const uint32_t c = t[i];
    const uint32_t a = c >> 24;
    if (kTest && a < ref) continue;
    if (!kBlend || a == 255)
      q[i] = c;
    else if (a != 0)
      q[i] = BlendOver(c, q[i], a);
  }
}
#endif

// One texture row, unit steps, white diffuse: the opaque copy and the alpha-blended sprite.
template <bool kOpaque, bool kBlend, bool kTest>
inline void RowLoop(uint32_t* q, const uint32_t* t, int32_t n, uint32_t orAlpha, uint32_t ref) {
  // The opaque form ignores the test and blend parameters, so its caller must have settled the
  // alpha test beforehand.
  if (kOpaque) {
    if (orAlpha) {
      for (int32_t i = 0; i < n; ++i) q[i] = t[i] | orAlpha;
    } else {
      std::memcpy(q, t, static_cast<size_t>(n) * 4);
    }
    return;
  }
#if defined(__SSE2__)
  // With neither blending nor a test the scalar loop below runs instead, and there it copies every
  // texel with its own alpha.
  if (kBlend || kTest) {
    RowLoop4<kBlend, kTest>(q, t, n, ref);
    return;
  }
#endif
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = t[i];
    const uint32_t a = c >> 24;
    if (kTest && a < ref) continue;
    if (!kBlend || a == 255) {
      q[i] = c;
    } else if (a != 0) {
      q[i] = BlendOver(c, q[i], a);
    }
  }
}

// Point-sampled 32-bit texture, constant colours, affine coordinates, 32-bit target, no depth.
void SpanTex32(const TSwRasterState& rs, const TSetup& su, int32_t y, int32_t x0, int32_t x1) {
  const TSwTexLevel& t = rs.mLevels[su.mLevel];
  const double px = x0, py = y;
  // Coordinates become 16.16 fixed point, rounded down so that u >> 16 is the texel index on both
  // sides of zero: -0.5 is stored as -32768 and shifts to texel -1.
  int64_t u = FastFloor(su.mP[kAttrU].At(px, py) * 65536.0);
  int64_t v = FastFloor(su.mP[kAttrV].At(px, py) * 65536.0);
  const int64_t du = su.mDu, dv = su.mDv;
  const uint32_t diffuse = su.mDiffuse;
  // An X8R8G8B8 texel reads with alpha 255; an X8R8G8B8 target ignores that byte anyway.
  const uint32_t orAlpha = t.mKind == kFmtX8R8G8B8 && rs.mTargetKind == kFmtA8R8G8B8 ? 0xFF000000u : 0;
  const bool opaqueKind = t.mKind == kFmtX8R8G8B8;
  // Masking can replace Wrap just when both sizes are powers of two and both axes repeat.
  const bool pow2 = ((t.mWidth & (t.mWidth - 1)) == 0) && ((t.mHeight & (t.mHeight - 1)) == 0) && !rs.mClampU && !rs.mClampV;
  const bool white = diffuse == 0xFFFFFFFFu;
  // Which stage set-up: colour = tex or tex x diffuse; alpha = tex, tex x diffuse, diffuse or factor.
  const bool colorMod = rs.mColorOp == 4;
  enum { kAlphaTex, kAlphaTexMod, kAlphaConst } alphaMode;
  uint32_t constAlpha = 255;
  if (rs.mAlphaOp == 4) {
    alphaMode = kAlphaTexMod;
  } else if (rs.mAlphaOp == 2 && (rs.mAlphaArg1 & 0xF) == 2) {
    alphaMode = kAlphaTex;
  } else {
    alphaMode = kAlphaConst;
    // ChooseSpanFor lets through selecting argument 1 or argument 2 here, so the operation tells
    // which argument to read. What remains is the texture factor or the diffuse colour, both
    // constant over the primitive.
    uint32_t arg = rs.mAlphaOp == 2 ? rs.mAlphaArg1 : rs.mAlphaArg2;
    constAlpha = (arg & 0xF) == 3 ? A(rs.mTextureFactor) : A(diffuse);
  }
  uint32_t* q = reinterpret_cast<uint32_t*>(rs.mBits + static_cast<size_t>(y) * rs.mPitch) + x0;
  const bool blendSa = rs.mBlend && rs.mSrcBlend == 5 && rs.mDestBlend == 6;
  const bool blendOther = rs.mBlend && !blendSa;
  const int32_t n = x1 - x0;

  // The common cases: one texture row read left to right, one texel per pixel.
  const int64_t tx0 = u >> 16, ty0 = v >> 16;
  // The row loops know the test as greater-or-equal (7) or always (8). Other functions take the
  // per-pixel loop, which calls Compare.
  const bool testOk = !rs.mAlphaTest || rs.mAlphaFunc == 7 || rs.mAlphaFunc == 8;
  // The row shortcut needs exactly one texel per pixel along one row, with the whole run inside
  // the level, since nothing is wrapped there. On a level 64 wide, a run starting at texel 60
  // qualifies with 4 pixels but not with 5. A modulated colour or alpha qualifies when the diffuse
  // is white, because it then equals the texel.
  if (dv == 0 && du == 65536 && tx0 >= 0 && tx0 + n <= t.mWidth && ty0 >= 0 && ty0 < t.mHeight && !blendOther &&
      testOk && (!colorMod || white) && (alphaMode != kAlphaTexMod || white)) {
    const uint32_t* trow = reinterpret_cast<const uint32_t*>(t.mBits + static_cast<size_t>(ty0) * t.mPitch) + tx0;
    const bool test = rs.mAlphaTest && rs.mAlphaFunc == 7;
    const uint32_t ref = rs.mAlphaRef;
    const bool opaqueTexels = opaqueKind || alphaMode == kAlphaConst;
    if (opaqueTexels) {
      const uint32_t a = alphaMode == kAlphaConst ? constAlpha : 255;
      // One alpha holds for the whole run here, so a failed test drops the run at once.
      if (test && a < ref) return;
      if (a == 255 || !rs.mBlend) {
        if (alphaMode == kAlphaConst && a != 255) {
          for (int32_t i = 0; i < n; ++i) q[i] = (trow[i] & 0x00FFFFFFu) | (a << 24);
        } else {
          RowLoop<true, false, false>(q, trow, n, orAlpha, ref);
        }
      } else {
        for (int32_t i = 0; i < n; ++i) q[i] = BlendOver((trow[i] & 0x00FFFFFFu) | (a << 24), q[i], a);
      }
      return;
    }
    if (blendSa) {
      if (test)
        RowLoop<false, true, true>(q, trow, n, 0, ref);
      else
        RowLoop<false, true, false>(q, trow, n, 0, ref);
    } else {
      if (test)
        RowLoop<false, false, true>(q, trow, n, 0, ref);
      else
        RowLoop<false, false, false>(q, trow, n, 0, ref);
    }
    return;
  }

  const uint32_t wm = static_cast<uint32_t>(t.mWidth - 1), hm = static_cast<uint32_t>(t.mHeight - 1);
  for (int32_t i = 0; i < n; ++i, u += du, v += dv) {
    int32_t tx, ty;
    if (pow2) {
      // The unsigned mask wraps negative texels as well: -1 on a level 64 wide becomes 63.
      tx = static_cast<int32_t>(static_cast<uint32_t>(u >> 16) & wm);
      ty = static_cast<int32_t>(static_cast<uint32_t>(v >> 16) & hm);
    } else {
      tx = Wrap(static_cast<int32_t>(u >> 16), t.mWidth, rs.mClampU);
      ty = Wrap(static_cast<int32_t>(v >> 16), t.mHeight, rs.mClampV);
    }
    uint32_t tex = reinterpret_cast<const uint32_t*>(t.mBits + static_cast<size_t>(ty) * t.mPitch)[tx] |
                   (opaqueKind ? 0xFF000000u : 0u);
    uint32_t c = tex;
    if (!white && colorMod) c = Modulate(tex, diffuse);
    uint32_t a = alphaMode == kAlphaTex ? A(tex) : alphaMode == kAlphaTexMod ? (white ? A(tex) : SwMul8(A(tex), A(diffuse))) : constAlpha;
    // Modulate has multiplied the alpha byte too, so the alpha chosen by alphaMode replaces it
    // here, before the test and the blend use it.
    c = (c & 0x00FFFFFFu) | (a << 24);
    if (rs.mAlphaTest && !Compare(rs.mAlphaFunc, a, rs.mAlphaRef)) continue;
    if (blendSa) {
      if (a == 255) {
        q[i] = c;
      } else if (a != 0) {
        q[i] = BlendOver(c, q[i], a);
      }
    } else if (blendOther) {
      q[i] = Blend(rs, c, q[i]);
    } else {
      q[i] = c;
    }
  }
}

typedef void (*TSpanFn)(const TSwRasterState&, const TSetup&, int32_t, int32_t, int32_t);

// The second argument does not count when the operation selects argument 1. Codes 0 and 1 match
// each other there, because Arg gives the diffuse colour for both.
bool IsOp(uint32_t op, uint32_t a1, uint32_t a2, uint32_t wantOp, uint32_t w1, uint32_t w2) {
  return op == wantOp && a1 == w1 && (wantOp == 2 || a2 == w2 || (w2 <= 1 && a2 <= 1));
}

TSpanFn ChooseSpanFor(const TSwRasterState& rs, const TSetup& su);

// Chooses the span loop and works out what stays constant over the primitive.
TSpanFn ChooseSpan(const TSwRasterState& rs, TSetup& su) {
  // With constant colours the slopes are zero, so mA alone is the value at any pixel.
  if (su.mFlatColor) {
    su.mDiffuse = Pack(Byte(static_cast<float>(su.mP[kAttrA].mA)), Byte(static_cast<float>(su.mP[kAttrR].mA)),
                       Byte(static_cast<float>(su.mP[kAttrG].mA)), Byte(static_cast<float>(su.mP[kAttrB].mA)));
    const uint32_t spec = Pack(0, Byte(static_cast<float>(su.mP[kAttrSR].mA)), Byte(static_cast<float>(su.mP[kAttrSG].mA)),
                               Byte(static_cast<float>(su.mP[kAttrSB].mA)));
    // White takes the place of the texture, as in SpanGeneric. SpanFlat uses this result for
    // untextured primitives; SpanTex32 works from mDiffuse instead.
    su.mSource = Combine(rs, 0xFFFFFFFFu, su.mDiffuse, spec);
    su.mSourcePasses = !rs.mAlphaTest || Compare(rs.mAlphaFunc, A(su.mSource), rs.mAlphaRef);
  }
  // Rounding to the nearest step matters: a 1:1 mapping that comes out as 0.999999 still becomes
  // 65536, the exact value the row shortcut of SpanTex32 looks for.
  su.mDu = static_cast<int64_t>(std::llround(su.mP[kAttrU].mDx * 65536.0));
  su.mDv = static_cast<int64_t>(std::llround(su.mP[kAttrV].mDx * 65536.0));
  return ChooseSpanFor(rs, su);
}

TSpanFn ChooseSpanFor(const TSwRasterState& rs, const TSetup& su) {
  const bool noDepth = !rs.mZBits || (!rs.mZEnable && !rs.mZWrite);
  const bool is32 = rs.mTargetKind == kFmtX8R8G8B8 || rs.mTargetKind == kFmtA8R8G8B8;
  // The fast loops neither read nor write depth and take one colour for the whole primitive, so
  // anything else goes to the generic loop.
  if (!noDepth || !su.mFlatColor) return SpanGeneric;
  if (rs.mLevelCount == 0) return SpanFlat;
  const TSwTexLevel& t = rs.mLevels[su.mLevel];
  // SpanTex32 does no filtering, no perspective division and no specular add, and it stores 32-bit
  // pixels directly. A new case must not be let through here unless that loop handles it.
  if (!is32 || su.mLinear || su.mPerspective || rs.mSpecular) return SpanGeneric;
  if (t.mKind != kFmtA8R8G8B8 && t.mKind != kFmtX8R8G8B8) return SpanGeneric;
  const bool colorOk = IsOp(rs.mColorOp, rs.mColorArg1, rs.mColorArg2, 4, 2, 1) ||
                       IsOp(rs.mColorOp, rs.mColorArg1, rs.mColorArg2, 2, 2, 0);
  // The mask keeps the complement bit 0x10, so a complemented argument matches none of the cases
  // below and falls back to SpanGeneric.
  const uint32_t a1 = rs.mAlphaArg1 & 0x1F, a2 = rs.mAlphaArg2 & 0x1F;
  const bool alphaOk = (rs.mAlphaOp == 4 && a1 == 2 && a2 <= 1) || (rs.mAlphaOp == 2 && (a1 == 2 || a1 == 3 || a1 <= 1)) ||
                       (rs.mAlphaOp == 3 && a2 <= 1);
  return colorOk && alphaOk ? SpanTex32 : SpanGeneric;
}

void ChooseLevel(const TSwRasterState& rs, TSetup& su, double dudx, double dvdx, double dudy, double dvdy) {
  su.mLevel = 0;
  su.mLinear = rs.mMagLinear;
  if (rs.mLevelCount == 0) return;
  // rho is the number of level-0 texels passed per pixel, taken along the screen direction where
  // it is larger.
  const double rho = std::max(std::hypot(dudx, dvdx), std::hypot(dudy, dvdy));
  // The small margin keeps a 1:1 mapping with rounding noise on the magnification filter and on
  // level 0.
  if (rho > 1.0 + 1e-6) {
    su.mLinear = rs.mMinLinear;
    if (rs.mMipmapped && rs.mLevelCount > 1) {
      // Rounds log2(rho) to the nearest level: 2.5 texels per pixel gives level 1 and 3 gives
      // level 2. The clamp below stops at the smallest level there is.
      int level = static_cast<int>(std::floor(std::log2(rho) + 0.5));
      su.mLevel = std::clamp(level, 0, rs.mLevelCount - 1);
    }
  }
}

// C++ division truncates towards zero, so a negative quotient with a remainder goes down by one:
// -7 / 16 becomes -1. CeilDiv builds on this and turns 17 / 16 into 2.
inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Rounds to the nearest sixteenth: 10.3 becomes 165. The clamp to 2^20 pixels keeps snapped values
// within 2^24, so the products of coordinates in the edge and area sums fit 64 bits.
inline int64_t Snap(float v) {
  float c = std::clamp(v, -1048576.0f, 1048576.0f);
  return static_cast<int64_t>(std::llround(static_cast<double>(c) * kSub));
}

struct TEdge {
  int64_t x0, y0, x1, y1;  // snapped, y0 < y1
  // First pixel column whose centre is at or right of the edge on row y.
  int64_t CeilX(int64_t y) const {
    const int64_t dy = y1 - y0;
    // Keeps x as an exact fraction over dy, so rounding happens once, in CeilDiv. For an edge from
    // (0, 0) to (160, 320) in snapped units, row 5 gives 12800 / 5120 = 2.5, so the first column
    // is 3.
    const int64_t num = x0 * dy + (y * kSub - y0) * (x1 - x0);
    return CeilDiv(num, dy * kSub);
  }
};

// Rejects triangles that draw nothing, then chooses the mip level, fills the attribute planes and
// picks the span loop. On false the outputs may be only partly set and must not be used. The
// planes use the unsnapped positions, while sx and sy hold the snapped ones for coverage.
bool BuildSetup(const TSwRasterState& rs, const TSwRasterVertex& a, const TSwRasterVertex& b, const TSwRasterVertex& c,
                TSetup& su, int64_t sx[3], int64_t sy[3], TSpanFn* spanOut) {
  const double area = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                      (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
  // This also turns away NaN and infinite coordinates before Snap would convert them to integers.
  if (area == 0.0 || !std::isfinite(area)) return false;
  if (rs.mCull == 2 && area > 0) return false;  // clockwise on screen (y down)
  if (rs.mCull == 3 && area < 0) return false;

  const TSwRasterVertex* v[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) sx[i] = Snap(v[i]->x), sy[i] = Snap(v[i]->y);
  const int64_t sarea = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
  // A sliver with some area in floating point can still collapse to a line once its corners are
  // snapped.
  if (sarea == 0) return false;

  // Plane equations of every attribute.
  const bool textured = rs.mLevelCount > 0;
  // When the three rhw values agree to about one part in a million, dividing by q would change
  // nothing. Treating the triangle as affine then leaves it open to SpanTex32.
  su.mPerspective = textured && (std::fabs(a.rhw - b.rhw) > 1e-6f * std::fabs(a.rhw) ||
                                 std::fabs(a.rhw - c.rhw) > 1e-6f * std::fabs(a.rhw));
  const double x0 = a.x, y0 = a.y, e1x = b.x - x0, e1y = b.y - y0, e2x = c.x - x0, e2y = c.y - y0;
  const double det = e1x * e2y - e2x * e1y;
  auto plane = [&](float f0, float f1, float f2) {
    TPlane p;
    const double d1 = f1 - f0, d2 = f2 - f0;
    // Equal values get slopes of exactly zero. Constant compares with zero, so rounding noise here
    // would push one-colour triangles onto the generic loop.
    if (d1 == 0 && d2 == 0) {
      p.mA = f0;
      return p;
    }
    // Solves for the slopes from the differences along the two edges that leave a. With b 10
    // pixels to the right, c 10 below and values 0, 5, 0, this gives 5 * 10 / 100 = 0.5 per pixel
    // in x and 0 in y. det cannot be zero here, because the area was checked above.
    p.mDx = (d1 * e2y - d2 * e1y) / det;
    p.mDy = (d2 * e1x - d1 * e2x) / det;
    p.mA = f0 - p.mDx * x0 - p.mDy * y0;
    return p;
  };
  // Level 0 derivatives choose the mip level and the filter.
  if (textured) {
    const TSwTexLevel& l0 = rs.mLevels[0];
    // Uses plain u and v even for a perspective triangle, so one level and one filter serve the
    // whole triangle.
    TPlane pu = plane(a.u * l0.mWidth, b.u * l0.mWidth, c.u * l0.mWidth);
    TPlane pv = plane(a.v * l0.mHeight, b.v * l0.mHeight, c.v * l0.mHeight);
    ChooseLevel(rs, su, pu.mDx, pv.mDx, pu.mDy, pv.mDy);
  }
  const TSwTexLevel* lvl = textured ? &rs.mLevels[su.mLevel] : nullptr;
  const TSwRasterVertex& flat = a;
  for (int i = 0; i < kAttrCount; ++i) {
    const bool color = i >= kAttrR;
    // With flat shading the first vertex gives the colour. The plane slopes keep their default of
    // zero, so the triangle counts as one-coloured below.
    if (color && !rs.mGouraud) {
      su.mP[i].mA = VertexAttr(flat, i, lvl, su.mPerspective);
      continue;
    }
    su.mP[i] = plane(VertexAttr(a, i, lvl, su.mPerspective), VertexAttr(b, i, lvl, su.mPerspective),
                     VertexAttr(c, i, lvl, su.mPerspective));
  }
  su.mFlatColor = true;
  for (int i = kAttrR; i < kAttrCount; ++i) su.mFlatColor = su.mFlatColor && su.mP[i].Constant();
  *spanOut = ChooseSpan(rs, su);
  return true;
}


}  // namespace

// Sorts the corners from top to bottom and, row by row, fills between the long edge and whichever
// short edge the row crosses. Left and top limits are included, right and bottom ones are not, so
// two triangles sharing an edge neither leave a gap nor draw a pixel twice along it.
void SwDrawTriangle(const TSwRasterState& rs, const TSwRasterVertex& a, const TSwRasterVertex& b,
                    const TSwRasterVertex& c) {
  TSetup su;
  int64_t sx[3], sy[3];
  TSpanFn span = nullptr;
  if (!BuildSetup(rs, a, b, c, su, sx, sy, &span)) return;
  // Sort by y and walk the rows: pixel row y is covered when top <= y < bottom.
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int i, int j) { return sy[i] < sy[j] || (sy[i] == sy[j] && sx[i] < sx[j]); });
  const int i0 = order[0], i1 = order[1], i2 = order[2];
  const TEdge longEdge{sx[i0], sy[i0], sx[i2], sy[i2]};
  const TEdge topEdge{sx[i0], sy[i0], sx[i1], sy[i1]};
  const TEdge bottomEdge{sx[i1], sy[i1], sx[i2], sy[i2]};
  // Middle vertex right of the long edge: the long edge is on the left.
  const int64_t cross = (sx[i2] - sx[i0]) * (sy[i1] - sy[i0]) - (sx[i1] - sx[i0]) * (sy[i2] - sy[i0]);
  const bool longLeft = cross < 0;

  // Pixel centres lie on whole coordinates: a triangle from y = 0 to y = 10 covers rows 0 to 9.
  int64_t yStart = CeilDiv(sy[i0], kSub), yEnd = CeilDiv(sy[i2], kSub);
  yStart = std::max<int64_t>(yStart, rs.mScissor.top);
  yEnd = std::min<int64_t>(yEnd, rs.mScissor.bottom);
  for (int64_t y = yStart; y < yEnd; ++y) {
    const int64_t yc = y * kSub;
    // A row exactly at the middle vertex belongs to the lower edge.
    const TEdge& shortEdge = yc < sy[i1] ? topEdge : bottomEdge;
    // CeilX divides by the height of the edge, so a horizontal edge must not reach it.
    if (shortEdge.y1 == shortEdge.y0) continue;
    int64_t xl = longLeft ? longEdge.CeilX(y) : shortEdge.CeilX(y);
    int64_t xr = longLeft ? shortEdge.CeilX(y) : longEdge.CeilX(y);
    xl = std::max<int64_t>(xl, rs.mScissor.left);
    xr = std::min<int64_t>(xr, rs.mScissor.right);
    if (xl < xr) span(rs, su, static_cast<int32_t>(y), static_cast<int32_t>(xl), static_cast<int32_t>(xr));
  }
}

// Draws one pixel per step along the longer axis, from the rounded-up lower end to just before the
// rounded-up higher end, whichever way the line runs. Connected segments therefore do not draw
// their joint twice when they continue in the same direction.
void SwDrawLine(const TSwRasterState& rs, const TSwRasterVertex& a, const TSwRasterVertex& b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  // Turning away zero length here also keeps the divisions by len, dx and dy below from dividing
  // by zero.
  if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return;
  // The glyph span: horizontal, untextured, one colour, no depth.
  if (dy == 0 && rs.mLevelCount == 0 && (!rs.mZBits || (!rs.mZEnable && !rs.mZWrite)) &&
      (!rs.mGouraud || (a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a && a.sr == b.sr && a.sg == b.sg && a.sb == b.sb))) {
    const int64_t row = FastFloor(a.y + 0.5);
    if (row < rs.mScissor.top || row >= rs.mScissor.bottom) return;
    const double lo = std::min<double>(a.x, b.x), hi = std::max<double>(a.x, b.x);
    // The double negation rounds up, so the run is half-open: from x = 2 to x = 5 it covers
    // columns 2, 3 and 4.
    const int64_t i0 = std::max<int64_t>(-FastFloor(-lo), rs.mScissor.left);
    const int64_t i1 = std::min<int64_t>(-FastFloor(-hi), rs.mScissor.right);
    if (i0 >= i1) return;
    const uint32_t diffuse = Pack(Byte(a.a), Byte(a.r), Byte(a.g), Byte(a.b));
    const uint32_t spec = Pack(0, Byte(a.sr), Byte(a.sg), Byte(a.sb));
    const uint32_t c = Combine(rs, 0xFFFFFFFFu, diffuse, spec);
    if (rs.mAlphaTest && !Compare(rs.mAlphaFunc, A(c), rs.mAlphaRef)) return;
    FlatRun(rs, static_cast<int32_t>(row), static_cast<int32_t>(i0), static_cast<int32_t>(i1), c);
    return;
  }
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  // Keeps its sign, so a line drawn right to left or upwards still gets slopes that point from a
  // to b.
  const double len = xMajor ? dx : dy;
  TSetup su;
  const bool textured = rs.mLevelCount > 0;
  if (textured) {
    const TSwTexLevel& l0 = rs.mLevels[0];
    const double du = (b.u - a.u) * l0.mWidth / std::fabs(len), dv = (b.v - a.v) * l0.mHeight / std::fabs(len);
    ChooseLevel(rs, su, du, dv, 0, 0);
  }
  const TSwTexLevel* lvl = textured ? &rs.mLevels[su.mLevel] : nullptr;
  // Attributes vary along the major axis only.
  const double origin = xMajor ? a.x : a.y;
  for (int i = 0; i < kAttrCount; ++i) {
    // Lines are textured without perspective: the attributes are taken undivided, and mPerspective
    // stays false to match.
    const double f0 = VertexAttr(a, i, lvl, false);
    double slope = (VertexAttr(b, i, lvl, false) - f0) / len;
    if (i >= kAttrR && !rs.mGouraud) slope = 0;
    if (i == kAttrQ) slope = 0;
    TPlane& p = su.mP[i];
    // Shifts the plane so that it gives f0 exactly where a lies on the major axis, up to rounding.
    p.mA = f0 - slope * origin;
    (xMajor ? p.mDx : p.mDy) = slope;
  }
  su.mFlatColor = true;
  for (int i = kAttrR; i < kAttrCount; ++i) su.mFlatColor = su.mFlatColor && su.mP[i].Constant();
  const TSpanFn span = ChooseSpan(rs, su);
  const TSwRect& sc = rs.mScissor;

  if (xMajor) {
    const double lo = std::min<double>(a.x, b.x), hi = std::max<double>(a.x, b.x);
    int64_t i0 = static_cast<int64_t>(std::ceil(lo)), i1 = static_cast<int64_t>(std::ceil(hi));
    i0 = std::max<int64_t>(i0, sc.left);
    i1 = std::min<int64_t>(i1, sc.right);
    const double slope = dy / dx;
    if (dy == 0) {
      const int64_t row = FastFloor(a.y + 0.5);
      if (i0 < i1 && row >= sc.top && row < sc.bottom)
        span(rs, su, static_cast<int32_t>(row), static_cast<int32_t>(i0), static_cast<int32_t>(i1));
      return;
    }
    int64_t runStart = i0, runRow = 0;
    bool inRun = false;
    // Neighbouring pixels on the same row are gathered into one span. A line from (0, 0) to (4, 2)
    // has rows 0, 1, 1, 2 and is drawn as three runs. The extra step at i1 draws no pixel of its
    // own; it closes the last run.
    for (int64_t i = i0; i <= i1; ++i) {
      int64_t row = 0;
      if (i < i1) row = FastFloor(a.y + (static_cast<double>(i) - a.x) * slope + 0.5);
      if (inRun && (i == i1 || row != runRow)) {
        // The columns were clipped beforehand, but the row changes along the line, so it is
        // checked for each run.
        if (runRow >= sc.top && runRow < sc.bottom)
          span(rs, su, static_cast<int32_t>(runRow), static_cast<int32_t>(runStart), static_cast<int32_t>(i));
        inRun = false;
      }
      if (i < i1 && !inRun) inRun = true, runStart = i, runRow = row;
    }
  } else {
    const double lo = std::min<double>(a.y, b.y), hi = std::max<double>(a.y, b.y);
    int64_t j0 = static_cast<int64_t>(std::ceil(lo)), j1 = static_cast<int64_t>(std::ceil(hi));
    j0 = std::max<int64_t>(j0, sc.top);
    j1 = std::min<int64_t>(j1, sc.bottom);
    const double slope = dx / dy;
    // A steep line moves to a new row with each pixel, so the spans here are one pixel wide and
    // clipped by column one at a time.
    for (int64_t j = j0; j < j1; ++j) {
      int64_t col = FastFloor(a.x + (static_cast<double>(j) - a.y) * slope + 0.5);
      if (col >= sc.left && col < sc.right)
        span(rs, su, static_cast<int32_t>(j), static_cast<int32_t>(col), static_cast<int32_t>(col + 1));
    }
  }
}

void SwDrawPoint(const TSwRasterState& rs, const TSwRasterVertex& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  // Rounds to the nearest pixel, with halves going up: 2.5 lands on column 3.
  const int64_t x = static_cast<int64_t>(std::floor(p.x + 0.5)), y = static_cast<int64_t>(std::floor(p.y + 0.5));
  if (x < rs.mScissor.left || x >= rs.mScissor.right || y < rs.mScissor.top || y >= rs.mScissor.bottom) return;
  TSetup su;
  // A single pixel has no texture gradient to choose a level by, so level 0 and the magnification
  // filter are used.
  const TSwTexLevel* lvl = rs.mLevelCount > 0 ? &rs.mLevels[0] : nullptr;
  su.mLinear = rs.mMagLinear;
  for (int i = 0; i < kAttrCount; ++i) su.mP[i].mA = VertexAttr(p, i, lvl, false);
  su.mFlatColor = true;
  // ChooseSpan has to run even for one pixel, since the fast loops read the constant colour and
  // test result it stores in su.
  ChooseSpan(rs, su)(rs, su, static_cast<int32_t>(y), static_cast<int32_t>(x), static_cast<int32_t>(x + 1));
}

// Returns false, with nothing drawn, when the four corners do not form a plain rectangle and the
// caller must draw them in another way. True means the rectangle has been dealt with, even if no
// pixel was covered.
bool SwDrawRectangle(const TSwRasterState& rs, const TSwRasterVertex* v) {
  // Corners in the order (x1,y1) (x2,y1) (x2,y2) (x1,y2); u follows x and v follows y; one
  // colour. Then both triangles share their planes and the rectangle covers exactly their union.
  const TSwRasterVertex &a = v[0], &b = v[1], &c = v[2], &d = v[3];
  // The comparisons are exact on purpose: a corner that is off by the smallest amount would make
  // the two triangles cover something other than this rectangle.
  if (!(a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x)) return false;
  if (!(a.u == d.u && b.u == c.u && a.v == b.v && c.v == d.v)) return false;
  for (int i = 1; i < 4; ++i) {
    const TSwRasterVertex& w = v[i];
    // Equal z, rhw and colours make those planes constant, so the setup from corners a, b and c
    // holds for d as well.
    if (w.z != a.z || w.rhw != a.rhw || w.r != a.r || w.g != a.g || w.b != a.b || w.a != a.a || w.sr != a.sr ||
        w.sg != a.sg || w.sb != a.sb)
      return false;
  }
  TSetup su;
  int64_t sx[3], sy[3];
  TSpanFn span = nullptr;
  if (!BuildSetup(rs, a, b, c, su, sx, sy, &span)) return true;  // degenerate or culled: nothing to draw
  // a and c are opposite corners, and min and max allow for mirrored rectangles.
  const int64_t X1 = std::min(Snap(a.x), Snap(c.x)), X2 = std::max(Snap(a.x), Snap(c.x));
  const int64_t Y1 = std::min(Snap(a.y), Snap(c.y)), Y2 = std::max(Snap(a.y), Snap(c.y));
  // The same snapping and rounding up as for triangles, so a rectangle meets neighbouring
  // triangles without a gap or an overlap.
  int64_t x0 = CeilDiv(X1, kSub), x1 = CeilDiv(X2, kSub);
  int64_t y0 = CeilDiv(Y1, kSub), y1 = CeilDiv(Y2, kSub);
  x0 = std::max<int64_t>(x0, rs.mScissor.left);
  x1 = std::min<int64_t>(x1, rs.mScissor.right);
  y0 = std::max<int64_t>(y0, rs.mScissor.top);
  y1 = std::min<int64_t>(y1, rs.mScissor.bottom);
  if (x0 >= x1) return true;
  for (int64_t y = y0; y < y1; ++y) span(rs, su, static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1));
  return true;
}
