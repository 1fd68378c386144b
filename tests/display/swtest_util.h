// Small fixtures for the software device tests: a render target with a device, and vertices.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/os/swdevice.h"
#include "platform/os/swdirectdraw.h"
#include "platform/os/swfaults.h"

// The device reads this struct as raw memory through the vertex pointer, so the order and size of
// its members must stay as they are.
struct TVertex2d {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

// Equal rhw on all vertices keeps u and v linear across a shape. The specular colour is black, so
// it adds nothing even when specular is enabled.
inline TVertex2d V2(float x, float y, uint32_t diffuse = 0xFFFFFFFF, float u = 0, float v = 0) {
  return TVertex2d{x, y, 0.5f, 0.5f, diffuse, 0xFF000000u, u, v};
}

// Makes a surface directly, with no TSwDirectDraw object. mFlags names the fields that are filled
// in and has to match them.
inline TSwSurfacePtr MakeSurface(TSwFormatKind kind, int w, int h, uint32_t caps = kCaps3dDevice | kCapsSystemMemory) {
  TSwSurfaceDesc d;
  d.mFlags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
  d.mCaps = caps;
  d.mWidth = w;
  d.mHeight = h;
  d.mFormat = SwMakeFormat(kind);
  return TSwSurface::Make(d);
}

// Returns the raw value in the surface's own format, such as 0xF800 for red in R5G6B5. Rows are
// Pitch() bytes apart, and x and y must lie inside the surface because nothing checks them here.
inline uint32_t Pixel(const TSwSurfacePtr& s, int x, int y) {
  TSwConverter c(s->Format());
  return c.Load(s->Bits() + static_cast<size_t>(y) * s->Pitch() + static_cast<size_t>(x) * c.Bpp());
}

inline void SetPixel(const TSwSurfacePtr& s, int x, int y, uint32_t v) {
  TSwConverter c(s->Format());
  c.Store(s->Bits() + static_cast<size_t>(y) * s->Pitch() + static_cast<size_t>(x) * c.Bpp(), v);
}

// Writes pixel by pixel and not through Blt, so an injected blit fault does not stop it. The value
// must already be in the surface's format.
inline void FillSurface(const TSwSurfacePtr& s, uint32_t v) {
  for (int y = 0; y < s->Height(); ++y)
    for (int x = 0; x < s->Width(); ++x) SetPixel(s, x, y, v);
}

// A device drawing into a w x h target of the given format, with the 2D state the engine uses.
struct TDeviceFixture {
  TSwSurfacePtr mTarget;
  TSwDevicePtr mDevice;
  explicit TDeviceFixture(TSwFormatKind kind = kFmtX8R8G8B8, int w = 16, int h = 16) {
    mTarget = MakeSurface(kind, w, h);
    mDevice = std::make_shared<TSwDevice>(SwDeviceDescForProfile(), mTarget);
    // Without culling, the winding of a test shape does not matter.
    mDevice->SetRenderState(kRsCullMode, kCullNone);
    mDevice->SetRenderState(kRsLighting, 0);
    mDevice->SetTextureStageState(0, kTssAlphaOp, kTopModulate);  // texture x diffuse, as in 2D
    mDevice->SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
  }
  // Blending stays on for later draws of this device.
  void Blend(uint32_t src, uint32_t dst) {
    mDevice->SetRenderState(kRsAlphaBlendEnable, 1);
    mDevice->SetRenderState(kRsSrcBlend, src);
    mDevice->SetRenderState(kRsDestBlend, dst);
  }
  void Quad(float x1, float y1, float x2, float y2, uint32_t color, float u1 = 0, float v1 = 0, float u2 = 1,
            float v2 = 1) {
    // Corners run clockwise from the top left as a fan; the default u and v spread the texture
    // once over the quad.
    TVertex2d q[4] = {V2(x1, y1, color, u1, v1), V2(x2, y1, color, u2, v1), V2(x2, y2, color, u2, v2),
                      V2(x1, y2, color, u1, v2)};
    mDevice->DrawPrimitive(6, 452, q, 4);
  }
  void Line(float x1, float y1, float x2, float y2, uint32_t color) {
    TVertex2d l[2] = {V2(x1, y1, color), V2(x2, y2, color)};
    mDevice->DrawPrimitive(2, 452, l, 2);
  }
  uint32_t At(int x, int y) const { return Pixel(mTarget, x, y); }
  // Coverage mask as text rows: '#' where the pixel differs from `background`.
  std::vector<std::string> Mask(uint32_t background = 0) const {
    std::vector<std::string> rows;
    for (int y = 0; y < mTarget->Height(); ++y) {
      std::string r;
      for (int x = 0; x < mTarget->Width(); ++x) r += Pixel(mTarget, x, y) != background ? '#' : '.';
      rows.push_back(r);
    }
    return rows;
  }
};
