// The rasteriser of the software device: triangles, lines and points in screen space.
//
// Conventions: pixel centres lie on integer coordinates; a triangle covers a pixel whose centre
// lies inside it or on a top or left edge (coordinates snapped to 1/16 pixel); a line lights the
// pixels whose major-axis centre lies in [start, end) of the sorted end points, on the minor axis
// the pixel nearest to the line (halves round up); a point lights the pixel nearest to it. Every
// primitive is clipped to the scissor rectangle (the viewport within the render target).
#pragma once

#include <cstdint>

#include "platform/os/swformat.h"
#include "platform/os/swsurface.h"

// A vertex in screen space: position, depth 0..1, rhw, colours 0..255, texture coordinates.
struct TSwRasterVertex {
  float x, y, z, rhw;
  float r, g, b, a;
  float sr, sg, sb;
  float u, v;
};

// One mip level of the bound texture.
struct TSwTexLevel {
  const uint8_t* mBits = nullptr;
  int32_t mPitch = 0;
  int32_t mWidth = 0, mHeight = 0;
  TSwFormatKind mKind = kFmtGeneric;
  TSwConverter mConv;
  const uint32_t* mPalette = nullptr;
};

// Everything a primitive needs, resolved from the device state once per draw.
struct TSwRasterState {
  uint8_t* mBits = nullptr;  // render target
  int32_t mPitch = 0;
  TSwFormatKind mTargetKind = kFmtGeneric;
  TSwConverter mTargetConv;
  uint8_t* mZBits = nullptr;  // depth buffer, null = none
  int32_t mZPitch = 0;
  bool mZ32 = false;
  bool mZEnable = false, mZWrite = false;
  uint32_t mZFunc = 4;
  TSwRect mScissor;

  static constexpr int kMaxLevels = 16;
  TSwTexLevel mLevels[kMaxLevels];
  int mLevelCount = 0;  // 0: no texture bound (reads as opaque white)
  bool mMagLinear = false, mMinLinear = false, mMipmapped = false;
  bool mClampU = false, mClampV = false;

  uint32_t mColorOp = 4, mColorArg1 = 2, mColorArg2 = 1;
  uint32_t mAlphaOp = 2, mAlphaArg1 = 2, mAlphaArg2 = 1;
  uint32_t mTextureFactor = 0xFFFFFFFFu;
  bool mSpecular = false;
  bool mGouraud = true;
  bool mAlphaTest = false;
  uint32_t mAlphaRef = 0, mAlphaFunc = 8;
  bool mBlend = false;
  uint32_t mSrcBlend = 2, mDestBlend = 1;
  uint32_t mCull = 1;
};

void SwDrawTriangle(const TSwRasterState& rs, const TSwRasterVertex& v0, const TSwRasterVertex& v1,
                    const TSwRasterVertex& v2);
// Four corners of an axis-aligned rectangle with axis-aligned texture coordinates and one colour,
// drawn row by row as the two triangles of its fan would be; false when the corners are not such
// a rectangle (the caller draws the triangles).
bool SwDrawRectangle(const TSwRasterState& rs, const TSwRasterVertex* corners);
// flat: colours of `v0` for the whole line.
void SwDrawLine(const TSwRasterState& rs, const TSwRasterVertex& v0, const TSwRasterVertex& v1);
void SwDrawPoint(const TSwRasterState& rs, const TSwRasterVertex& v);
