// TDxTextureData: drawing as pre-transformed quads (clipped, filtered, tinted, mirrored, turned)
// and unscaled copies, palettized pictures converted through their current palette.
#include <algorithm>
#include <cmath>

#include "debug.h"
#include "platform.h"
#include "platform/dxdisplayhandler.h"
#include "platform/dxtexturedata.h"
#include "rect.h"

namespace {
// A vertex of format 452.
struct TQuadVertex {
  // The order is the one the vertex format prescribes: screen position with rhw, two colours, one
  // texture pair. Because rhw is given, the device takes the positions as final pixels and applies
  // no transform or lighting.
  float mX, mY, mZ, mRhw;
  uint32_t mDiffuse, mSpecular;
  float mU, mV;
};
static_assert(sizeof(TQuadVertex) == 32, "format 452 vertices are 32 bytes");

constexpr float kGuardLow = -256.0f;   // corners are pulled inside these limits
constexpr float kGuardHigh = 1200.0f;

// Turns 0..1 into a byte, cutting the fraction: 0.5 gives 127. The limits keep an out-of-range
// value from spilling into the neighbouring channel when DrawQuad shifts the bytes together.
uint32_t Channel(float v) {
  float c = v * 255.0f;
  if (!(c > 0.0f)) return 0;  // also NaN
  if (c > 255.0f) return 255;
  return static_cast<uint32_t>(c);
}

float HostScale() {
  TPlatform* platform = GetPlatform();
  float scale = 1.0f;
  if (platform) platform->GetData()->GetHostScale(scale);
  return scale;
}
}  // namespace

// Draws the rectangle (x1, y1)-(x2, y2) with texture coordinates (0, 0)-(u2, v2). corners, when
// given, are the four transformed corners (x, y pairs) in fan order.
void TDxTextureData::DrawQuad(float x1, float y1, float x2, float y2, float u2, float v2, float alpha,
                              const TDisplayColor* color, bool filtered, const float* corners) {
  TDxDisplayHandler* handler = DxHandler();
  TDxDisplayHandlerData* data = DxHandlerData();
  // SetDisplay resets the device before creating the next one and ReleaseSurface drops the
  // surface, so either can be missing between a loss and its repair.
  if (!handler || !data || !data->mDevice || !mSurface) return;
  float u1 = 0.0f, v1 = 0.0f;
  // The limits apply to upright rectangles only; a turned quad has no single left or top edge to
  // cut.
  if (!corners) {
    // Pull far-away edges in, cutting the texture coordinates in proportion.
    auto clampEdge = [](float& a, float& b, float& ta, float& tb) {
      float span = b - a;
      if (span == 0.0f) return;
      if (a < kGuardLow) {
        // An edge pair of -512 to 512 with texture 0 to 1 loses 256 of 1024 pixels, so the texture
        // starts at 0.25 and the edge at -256.
        ta += (tb - ta) * (kGuardLow - a) / span;
        a = kGuardLow;
      }
      if (b > kGuardHigh) {
        // Divides by the current b - a and not by span, because a and ta may just have moved. From
        // 0 to 1600, 400 pixels go and the texture ends at 0.75.
        tb -= (tb - ta) * (b - kGuardHigh) / (b - a);
        b = kGuardHigh;
      }
    };
    clampEdge(x1, x2, u1, u2);
    clampEdge(y1, y2, v1, v2);
  }
  TDisplayColor tint = color ? *color : TDisplayColor{1, 1, 1, 1};
  // The sign of alpha selects the mode and its size gives the strength: -0.5 still puts 127 in the
  // diffuse alpha, but the texture's own alpha is ignored below.
  float a = alpha < 0 ? -alpha : alpha;
  uint32_t diffuse = Channel(a) << 24 | Channel(tint.r) << 16 | Channel(tint.g) << 8 | Channel(tint.b);
  float px[4] = {x1, x2, x2, x1}, py[4] = {y1, y1, y2, y2};
  float pu[4] = {u1, u2, u2, u1}, pv[4] = {v1, v1, v2, v2};
  if (corners)
    for (int i = 0; i < 4; ++i) {
      // Only the positions are replaced. The texture pairs stay in the order top left, top right,
      // bottom right, bottom left, so the caller's corners must follow it or the picture twists.
      px[i] = corners[i * 2];
      py[i] = corners[i * 2 + 1];
    }
  float host = HostScale();
  TQuadVertex v[4];
  // The half pixel lines texel centres up with pixel centres and comes off before scaling: x = 10
  // at host scale 2 gives 19. Equal rhw on the four corners means no perspective, and the black
  // specular colour adds nothing.
  for (int i = 0; i < 4; ++i)
    v[i] = TQuadVertex{(px[i] - 0.5f) * host, (py[i] - 0.5f) * host, 0.1f, 0.5f, diffuse, 0xFF000000u, pu[i], pv[i]};
  // A host scale other than 1 stretches the quad even when the caller asked for an unscaled one.
  filtered = filtered || host != 1.0f;
  TSwDevice& device = *data->mDevice;
  handler->SetTextureSurface(mSurface, TDisplayTexturePtr());
  device.SetTextureStageState(0, kTssMagFilter, filtered ? kFilterLinear : kFilterPoint);
  device.SetTextureStageState(0, kTssMinFilter, filtered ? kFilterLinear : kFilterPoint);
  if (alpha >= 0) {
    device.SetTextureStageState(0, kTssAlphaOp, kTopModulate);
  } else {
    device.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg2);
    // In stage 0 current and diffuse are the same value, so this argument can stay after the draw
    // and only the operation has to be put back.
    device.SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
  }
  device.DrawPrimitive(kPrimTriangleFan, kVertexFormat2d, v, 4);
  // Back to the default alpha operation for whoever draws next.
  device.SetTextureStageState(0, kTssAlphaOp, kTopModulate);
}

// Draws the surface as one quad and selects the source part by narrowing the viewport, not by
// texture coordinates. For source (32, 0)-(64, 32) at (100, 50) the quad starts at (68, 50) and
// the clip is (100, 50)-(132, 82), so the wanted part lands at the requested position.
void TDxTextureData::Draw(float x, float y, float alpha, float scale, const TRect* source) {
  TDxDisplayHandler* handler = DxHandler();
  if (!handler || !mSurface) return;
  int32_t x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
  int32_t vx1, vy1, vx2, vy2;
  handler->GetViewport(&vx1, &vy1, &vx2, &vy2);
  TRect clip(x0, y0, x0 + (vx2 - vx1), y0 + (vy2 - vy1));
  float cornerX = static_cast<float>(x0), cornerY = static_cast<float>(y0);
  if (source) {
    clip = TRect(x0, y0, x0 + (source->mX2 - source->mX1), y0 + (source->mY2 - source->mY1));
    cornerX = static_cast<float>(static_cast<int32_t>(x) - source->mX1);
    cornerY = static_cast<float>(static_cast<int32_t>(y) - source->mY1);
  }
  int32_t sw = 0, sh = 0;
  bool fullscreen = false;
  handler->GetDisplaySize(&sw, &sh, &fullscreen);
  TRect limited;
  limited.SetIntersection(clip, TRect(0, 0, sw, sh));
  limited.SetIntersection(limited, TRect(vx1, vy1, vx2, vy2));
  // Leaves before the push when nothing is visible, so PushViewport and PopViewport stay paired.
  if (limited.mX2 <= limited.mX1 || limited.mY2 <= limited.mY1) return;
  handler->PushViewport(limited.mX1, limited.mY1, limited.mX2, limited.mY2);
  // The quad spans the full surface, padding included, which is why the texture ends at 1, 1;
  // DrawSprite covers just the picture's share.
  DrawQuad(cornerX, cornerY, cornerX + scale * static_cast<float>(mSurfaceWidth),
           cornerY + scale * static_cast<float>(mSurfaceHeight), 1.0f, 1.0f, alpha, nullptr, scale != 1.0f, nullptr);
  handler->PopViewport();
}

// Builds four corners and changes them in a fixed order: placing, mirroring, turning, then the
// matrix. Each step works on the result of the one before, so swapping them changes the picture.
void TDxTextureData::DrawSprite(const TPointF& position, float alpha, float scaleX, float scaleY, float angle,
                                const TPointF* pivot, const TDisplayColor* color, int32_t flags, const float* matrix) {
  TDxDisplayHandler* handler = DxHandler();
  if (!handler || !mSurface || mSurfaceWidth <= 0 || mSurfaceHeight <= 0) return;
  int32_t vx1, vy1, vx2, vy2;
  handler->GetViewport(&vx1, &vy1, &vx2, &vy2);
  // The position is relative to the viewport, while the vertices need display pixels.
  float px = position.x + static_cast<float>(vx1), py = position.y + static_cast<float>(vy1);
  float w = scaleX * static_cast<float>(mWidth), h = scaleY * static_cast<float>(mHeight);
  float cx, cy;  // the point the picture turns and mirrors about
  float x0, y0;
  if (pivot) {
    // The pivot is given in unscaled picture pixels, so it grows with the scale.
    x0 = px - pivot->x * scaleX;
    y0 = py - pivot->y * scaleY;
  } else {
    x0 = px - w * 0.5f;
    y0 = py - h * 0.5f;
  }
  // Whole pixels keep an unscaled picture sharp. The centre is worked out afterwards so that it
  // moves along: width 5 at x = 10 starts at 7.5, is cut to 7, and turns about 9.5.
  x0 = std::trunc(x0);
  y0 = std::trunc(y0);
  cx = pivot ? x0 + scaleX * pivot->x : x0 + w * 0.5f;
  cy = pivot ? y0 + scaleY * pivot->y : y0 + h * 0.5f;
  float corners[8] = {x0, y0, x0 + w, y0, x0 + w, y0 + h, x0, y0 + h};
  for (int i = 0; i < 4; ++i) {
    // The corners swap sides while their texture pairs stay, which flips the picture. About cx =
    // 50, a quad from 40 to 70 becomes 60 to 30, so an off-centre pivot also moves it.
    if (flags & TTexture::kMirrorX) corners[i * 2] = 2 * cx - corners[i * 2];
    if (flags & TTexture::kMirrorY) corners[i * 2 + 1] = 2 * cy - corners[i * 2 + 1];
  }
  bool transformed = angle != 0.0f || matrix != nullptr;
  if (angle != 0.0f) {
    // The angle is in radians, and as y grows downwards a positive one turns clockwise: a corner
    // 10 to the right of the centre ends 10 below it after a quarter turn.
    float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
      float dx = corners[i * 2] - cx, dy = corners[i * 2 + 1] - cy;
      corners[i * 2] = cx + c * dx - s * dy;
      corners[i * 2 + 1] = cy + s * dx + c * dy;
    }
  }
  if (matrix) {
    // The matrix works about the first corner, not the pivot, so that corner stays put and the
    // loop starts at 1. With {1, 0, 0.5, 1} a corner 20 lower moves 10 to the right.
    for (int i = 1; i < 4; ++i) {
      float dx = corners[i * 2] - corners[0], dy = corners[i * 2 + 1] - corners[1];
      corners[i * 2] = corners[0] + matrix[0] * dx + matrix[2] * dy;
      corners[i * 2 + 1] = corners[1] + matrix[1] * dx + matrix[3] * dy;
    }
  }
  // A picture 100 wide on a surface 128 wide uses texture 0 to 0.78125. The size check at the top
  // keeps these divisions from dividing by zero.
  float u2 = static_cast<float>(mWidth) / static_cast<float>(mSurfaceWidth);
  float v2 = static_cast<float>(mHeight) / static_cast<float>(mSurfaceHeight);
  // Mirroring alone needs no filter, since texels still fall on pixels one to one.
  bool filtered = transformed || scaleX != 1.0f || scaleY != 1.0f;
  DrawQuad(0, 0, 0, 0, u2, v2, alpha, color, filtered, corners);
}

// Copies pixels without scaling, tint or alpha blending, to another texture or, without a
// destination, to the current render target.
void TDxTextureData::DrawFast(int32_t x, int32_t y, const TRect* source, TTexture* destination) {
  TDxDisplayHandlerData* data = DxHandlerData();
  if (!data || !mSurface) return;
  float host = HostScale();
  TPlatform* platform = GetPlatform();
  // A plain copy cannot stretch to the host scale, so drawing to the screen in a host goes through
  // Draw.
  if (!destination && platform && platform->IsHosted()) {
    Draw(static_cast<float>(x), static_cast<float>(y), 1.0f, host, source);
    return;
  }
  TSwSurfacePtr target;
  if (destination) {
    if (auto* d = dynamic_cast<TDxTextureData*>(destination->GetData())) target = d->GetSurface();
  } else if (data->mDevice) {
    target = data->mDevice->GetRenderTarget();
  }
  if (!target) return;
  TRect src = source ? *source : TRect(0, 0, mWidth, mHeight);
  // Clip the copy to both surfaces.
  src.mX1 = std::max(src.mX1, 0);
  src.mY1 = std::max(src.mY1, 0);
  src.mX2 = std::min(src.mX2, mSurface->Width());
  src.mY2 = std::min(src.mY2, mSurface->Height());
  // What hangs over the left edge is cut from the source: x = -5 skips five source columns and
  // starts at 0.
  if (x < 0) { src.mX1 -= x; x = 0; }
  if (y < 0) { src.mY1 -= y; y = 0; }
  // Must follow the shift above, as it uses the final x: at x = 600 on a target 640 wide, at most
  // 40 columns are left.
  src.mX2 = std::min(src.mX2, src.mX1 + (target->Width() - x));
  src.mY2 = std::min(src.mY2, src.mY1 + (target->Height() - y));
  int32_t w = src.mX2 - src.mX1, h = src.mY2 - src.mY1;
  if (w <= 0 || h <= 0) return;

  bool targetPalettized = (target->Format().mFlags & kPfPalette8) != 0;
  // Between two 8-bit textures the indices are copied as they are by the plain copy below. The
  // check inside is therefore met by an 8-bit render target.
  if (IsPalettized() && mCurrentPalette && !(destination && targetPalettized)) {
    if (targetPalettized) {
      LogPrintf("ASSERT(%s) FAILED!! %s, %d",
                "0 && \"DrawFast cannot be called from a palettized texture to an 8-bit texture.\"", __FILE__, __LINE__);
      return;
    }
    TSwRect dstRect{x, y, x + w, y + h};
    TSwRect srcRect{src.mX1, src.mY1, src.mX2, src.mY2};
    uint8_t *dstBits = nullptr, *srcBits = nullptr;
    int32_t dstPitch = 0, srcPitch = 0;
    if (SwFailed(target->Lock(&dstRect, &dstBits, &dstPitch))) return;
    if (SwFailed(mSurface->Lock(&srcRect, &srcBits, &srcPitch))) {
      // The target is already locked here, so it has to be released before giving up.
      target->Unlock();
      return;
    }
    TSwConverter converter(target->Format());
    for (int32_t row = 0; row < h; ++row) {
      const uint8_t* s = srcBits + static_cast<size_t>(row) * static_cast<size_t>(srcPitch);
      uint8_t* d = dstBits + static_cast<size_t>(row) * static_cast<size_t>(dstPitch);
      for (int32_t col = 0; col < w; ++col) {
        // The index is a byte and the table has 256 entries, so the lookup stays in range.
        uint32_t argb = (*mCurrentPalette)[s[col]];
        converter.Store(d + static_cast<size_t>(col) * converter.Bpp(),
                        converter.Bpp() == 4 ? argb : converter.FromArgb(argb));
      }
    }
    mSurface->Unlock();
    target->Unlock();
    target->Touch();
    return;
  }
  TSwRect srcRect{src.mX1, src.mY1, src.mX2, src.mY2};
  TSwResult r = target->BltFast(x, y, mSurface.get(), &srcRect, kBltFastWait);
  // The surface memory is gone, so this copy is skipped and a restore is scheduled to refill it.
  if (r == kSwErrSurfaceLost) {
    if (TDxDisplayHandler* handler = DxHandler()) handler->ScheduleRestore();
  } else if (SwFailed(r)) {
    LogPrintf("TDxTextureData::DrawFast: copy failed (%x)", r);
  }
}
