// The software device's state, vertex processing (transform, lighting, near clipping) and
// primitive assembly; pixels are produced by the rasteriser.
#include "platform/os/swdevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/os/swfaults.h"
#include "platform/os/swraster.h"

// Keeps the state of a Direct3D 7 style device and turns vertex arrays into screen-space points,
// lines and triangles. The setters store state; the four public draw methods all end in Draw,
// which takes a snapshot of that state through Prepare, transforms and lights the vertices, clips
// them and hands them to the SwDraw functions. Matrices act on row vectors, so SwMultiply(a, b)
// applies a first and then b. Clear and Draw work on the current render target and its attached
// depth surface, within the viewport. Draw does not check for an open scene.
TSwMatrix SwMultiply(const TSwMatrix& a, const TSwMatrix& b) {
  TSwMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// Storage is fixed at 32 bytes per vertex whatever the format. Formats whose fields add up to 32
// match the stride Draw computes, such as position, normal and one texture coordinate pair: 12 +
// 12 + 8.
TSwVertexBuffer::TSwVertexBuffer(uint32_t fvf, uint32_t count) : mFvf(fvf), mCount(count), mData(count * 32u) {}

TSwResult TSwVertexBuffer::Lock(void** data, uint32_t* size) {
  // One lock at a time: a second Lock fails until Unlock has been called.
  if (!data || mLocked) return kSwErrInvalidParams;
  mLocked = true;
  *data = mData.data();
  if (size) *size = static_cast<uint32_t>(mData.size());
  return kSwOk;
}

TSwResult TSwVertexBuffer::Unlock() {
  if (!mLocked) return kSwErrNotLocked;
  mLocked = false;
  return kSwOk;
}

TSwDevice::TSwDevice(const TSwDeviceDesc& desc, const TSwSurfacePtr& renderTarget)
    : mDesc(desc), mTarget(renderTarget), mLights(8) {
  // Direct3D 7 defaults.
  uint32_t* rs = mRenderStates;
  // Depth testing starts on only if a depth surface is already attached to the target at this
  // point; attaching one later does not change the state.
  rs[kRsZEnable] = renderTarget && renderTarget->GetAttachedSurface(kCapsZBuffer) ? 1 : 0;
  rs[kRsShadeMode] = kShadeGouraud;
  rs[kRsZWriteEnable] = 1;
  rs[kRsAlphaTestEnable] = 0;
  rs[kRsSrcBlend] = kBlendOne;
  rs[kRsDestBlend] = kBlendZero;
  rs[kRsCullMode] = kCullCcw;
  rs[kRsZFunc] = kCmpLessEqual;
  rs[kRsAlphaRef] = 0;
  rs[kRsAlphaFunc] = kCmpAlways;
  rs[kRsAlphaBlendEnable] = 0;
  rs[kRsSpecularEnable] = 0;
  rs[kRsTextureFactor] = 0xFFFFFFFFu;
  rs[kRsClipping] = 1;
  rs[kRsLighting] = 1;
  rs[kRsAmbient] = 0;
  rs[kRsColorVertex] = 1;
  rs[kRsDiffuseMaterialSource] = kMcsColor1;
  rs[kRsSpecularMaterialSource] = kMcsColor2;
  rs[kRsAmbientMaterialSource] = kMcsMaterial;
  rs[kRsEmissiveMaterialSource] = kMcsMaterial;
  uint32_t* ts = mStageStates;
  ts[kTssColorOp] = kTopModulate;
  ts[kTssColorArg1] = kTaTexture;
  ts[kTssColorArg2] = kTaCurrent;
  ts[kTssAlphaOp] = kTopSelectArg1;
  ts[kTssAlphaArg1] = kTaTexture;
  ts[kTssAlphaArg2] = kTaCurrent;
  // kTssAddress is a shorthand for both directions, so the three start out equal;
  // SetTextureStageState passes later writes to it on to U and V.
  ts[kTssAddressU] = ts[kTssAddressV] = ts[kTssAddress] = kTexAddressWrap;
  ts[kTssMagFilter] = kFilterPoint;
  ts[kTssMinFilter] = kFilterPoint;
  ts[kTssMipFilter] = kMipNone;
  if (renderTarget)
    mViewport = TSwViewport{0, 0, static_cast<uint32_t>(renderTarget->Width()),
                            static_cast<uint32_t>(renderTarget->Height()), 0, 1};
}

TSwDevice::~TSwDevice() = default;

TSwResult TSwDevice::GetCaps(TSwDeviceDesc* desc) const {
  if (!desc) return kSwErrInvalidParams;
  *desc = mDesc;
  return kSwOk;
}

// The scene flag is set last, so after a failure the scene is not open and EndScene would return
// kSwErrSceneNotInScene.
TSwResult TSwDevice::BeginScene() {
  if (mInScene) return kSwErrSceneInScene;
  if (mTarget)
    if (TSwResult r = mTarget->IsLost()) return r;
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kBeginScene)) return r;
  mInScene = true;
  return kSwOk;
}

TSwResult TSwDevice::EndScene() {
  if (!mInScene) return kSwErrSceneNotInScene;
  // Cleared before the check below, so an error reported there still leaves the scene closed and
  // BeginScene can be called again.
  mInScene = false;
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kEndScene)) return r;
  if (mTarget) mTarget->Touch();
  return kSwOk;
}

TSwResult TSwDevice::Clear(uint32_t count, const TSwRect* rects, uint32_t flags, uint32_t color, float z,
                           uint32_t stencil) {
  if (!mTarget) return kSwErrGeneric;
  if (TSwResult r = mTarget->IsLost()) return r;
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kClear)) return r;
  const TSwRect vp{static_cast<int32_t>(mViewport.mX), static_cast<int32_t>(mViewport.mY),
                   static_cast<int32_t>(mViewport.mX + mViewport.mWidth),
                   static_cast<int32_t>(mViewport.mY + mViewport.mHeight)};
  std::vector<TSwRect> list;
  // No rectangles means the whole viewport. A list whose rectangles all miss the viewport is
  // different: nothing is cleared and the call still succeeds.
  if (!rects || count == 0)
    list.push_back(vp);
  else
    for (uint32_t i = 0; i < count; ++i) {
      // Rectangles are in target coordinates, not relative to the viewport. With a viewport
      // spanning x 100 to 200, a rectangle from 50 to 150 clears 100 to 150.
      TSwRect r = rects[i];
      r.left = std::max(r.left, vp.left), r.top = std::max(r.top, vp.top);
      r.right = std::min(r.right, vp.right), r.bottom = std::min(r.bottom, vp.bottom);
      if (r.left < r.right && r.top < r.bottom) list.push_back(r);
    }
  TSwSurfacePtr zbuf = mTarget->GetAttachedSurface(kCapsZBuffer);
  for (TSwRect& r : list) {
    if (flags & kClearTarget) {
      // The fill takes a raw pixel value, so the ARGB colour is first converted to the target's
      // format.
      TSwConverter conv(mTarget->Format());
      mTarget->Blt(&r, nullptr, nullptr, kBltColorFill, conv.FromArgb(color));
    }
    if ((flags & kClearZBuffer) && zbuf) {
      const float zc = std::clamp(z, 0.0f, 1.0f);
      // The 32-bit scale is computed in double because float would round 4294967295 up to 2^32,
      // which does not fit in uint32_t at z = 1. Other depth sizes use the 16-bit scale, where z =
      // 0.5 gives 32768.
      const uint32_t value = zbuf->Format().mBitCount == 32 ? static_cast<uint32_t>(static_cast<double>(zc) * 4294967295.0)
                                                            : static_cast<uint32_t>(zc * 65535.0f + 0.5f);
      TSwRect zr = r;
      // The depth surface may be smaller than the target, so the rectangle is cut to its size.
      zr.right = std::min(zr.right, zbuf->Width()), zr.bottom = std::min(zr.bottom, zbuf->Height());
      zbuf->Blt(&zr, nullptr, nullptr, kBltColorFill, value);
    }
  }
  return kSwOk;
}

TSwResult TSwDevice::SetViewport(const TSwViewport& viewport) {
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kSetViewport)) return r;
  if (!mTarget) return kSwErrGeneric;
  // Added in 64 bits so that a huge offset plus a width cannot wrap round and pass the test below.
  // A viewport that sticks out of the target is rejected, not cut, and the old one stays in force.
  const uint64_t right = static_cast<uint64_t>(viewport.mX) + viewport.mWidth;
  const uint64_t bottom = static_cast<uint64_t>(viewport.mY) + viewport.mHeight;
  if (right > static_cast<uint64_t>(mTarget->Width()) || bottom > static_cast<uint64_t>(mTarget->Height()))
    return kSwErrInvalidParams;
  mViewport = viewport;
  return kSwOk;
}

TSwResult TSwDevice::GetViewport(TSwViewport* viewport) const {
  if (!viewport) return kSwErrInvalidParams;
  *viewport = mViewport;
  return kSwOk;
}

// The surface must carry the 3D device capability. All checks come before the first assignment, so
// a failed call leaves the old target and viewport in place.
TSwResult TSwDevice::SetRenderTarget(const TSwSurfacePtr& surface) {
  if (!surface || !(surface->Caps() & kCaps3dDevice)) return kSwErrInvalidParams;
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kSetRenderTarget)) return r;
  if (TSwResult r = surface->IsLost()) return r;
  mTarget = surface;
  // The old viewport may not fit the new surface, so it is reset to cover it. Callers that want a
  // smaller one must set it again afterwards.
  mViewport = TSwViewport{0, 0, static_cast<uint32_t>(surface->Width()), static_cast<uint32_t>(surface->Height()), 0, 1};
  return kSwOk;
}

TSwResult TSwDevice::SetRenderState(TSwRenderState state, uint32_t value) {
  if (state >= kRsCount) return kSwErrInvalidParams;
  mRenderStates[state] = value;
  return kSwOk;
}

TSwResult TSwDevice::GetRenderState(TSwRenderState state, uint32_t* value) const {
  if (state >= kRsCount || !value) return kSwErrInvalidParams;
  *value = mRenderStates[state];
  return kSwOk;
}

TSwResult TSwDevice::SetTextureStageState(uint32_t stage, TSwStageState type, uint32_t value) {
  if (type >= kTssCount) return kSwErrInvalidParams;
  // One texture stage is implemented. Writes to others are accepted and dropped, and
  // GetTextureStageState reports their colour and alpha operations as disabled.
  if (stage != 0) return kSwOk;  // later stages stay disabled
  mStageStates[type] = value;
  if (type == kTssAddress) mStageStates[kTssAddressU] = mStageStates[kTssAddressV] = value;
  return kSwOk;
}

TSwResult TSwDevice::GetTextureStageState(uint32_t stage, TSwStageState type, uint32_t* value) const {
  if (type >= kTssCount || !value) return kSwErrInvalidParams;
  *value = stage == 0 ? mStageStates[type] : (type == kTssColorOp || type == kTssAlphaOp ? uint32_t(kTopDisable) : 0u);
  return kSwOk;
}

TSwResult TSwDevice::SetTexture(uint32_t stage, const TSwSurfacePtr& texture) {
  // Textures for other stages are ignored without an error, and the current texture stays bound.
  if (stage != 0) return kSwOk;
  mTexture = texture;
  return kSwOk;
}

TSwResult TSwDevice::SetTransform(uint32_t type, const TSwMatrix& matrix) {
  switch (type) {
    case kTransformWorld: mWorld = matrix; return kSwOk;
    case kTransformView: mView = matrix; return kSwOk;
    case kTransformProjection: mProjection = matrix; return kSwOk;
    default: return kSwErrInvalidParams;
  }
}

TSwResult TSwDevice::GetTransform(uint32_t type, TSwMatrix* matrix) const {
  if (!matrix) return kSwErrInvalidParams;
  switch (type) {
    case kTransformWorld: *matrix = mWorld; return kSwOk;
    case kTransformView: *matrix = mView; return kSwOk;
    case kTransformProjection: *matrix = mProjection; return kSwOk;
    default: return kSwErrInvalidParams;
  }
}

TSwResult TSwDevice::SetMaterial(const TSwMaterial& material) {
  mMaterial = material;
  return kSwOk;
}

TSwResult TSwDevice::GetMaterial(TSwMaterial* material) const {
  if (!material) return kSwErrInvalidParams;
  *material = mMaterial;
  return kSwOk;
}

TSwResult TSwDevice::SetLight(uint32_t index, const TSwLight& light) {
  if (index >= 64) return kSwErrInvalidParams;
  if (light.mType < kLightPoint || light.mType > kLightDirectional) return kSwErrInvalidParams;
  // The list starts with 8 slots and grows on demand up to index 63. Slots created on the way are
  // skipped by Draw until they are both set and enabled.
  if (index >= mLights.size()) mLights.resize(index + 1);
  mLights[index].mLight = light;
  mLights[index].mSet = true;
  return kSwOk;
}

// Enabling and setting are independent and may come in either order. A light enabled before
// SetLight has supplied its values adds nothing to the lighting.
TSwResult TSwDevice::LightEnable(uint32_t index, bool on) {
  if (index >= 64) return kSwErrInvalidParams;
  if (index >= mLights.size()) mLights.resize(index + 1);
  mLights[index].mEnabled = on;
  return kSwOk;
}

TSwResult TSwDevice::GetLightEnable(uint32_t index, bool* on) const {
  if (!on) return kSwErrInvalidParams;
  *on = index < mLights.size() && mLights[index].mEnabled;
  return kSwOk;
}

// Offers the formats in a fixed order until the callback returns false. SwD3dxCreateTexture uses
// this list to decide whether a requested format can be kept.
TSwResult TSwDevice::EnumTextureFormats(const std::function<bool(const TSwPixelFormat&)>& callback) const {
  static const TSwFormatKind kinds[] = {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtR5G6B5,  kFmtA4R4G4B4,
                                        kFmtA1R5G5B5, kFmtX1R5G5B5, kFmtR8G8B8, kFmtP8};
  for (TSwFormatKind k : kinds)
    if (!callback(SwMakeFormat(k))) break;
  return kSwOk;
}

TSwResult TSwDevice::CreateVertexBuffer(uint32_t fvf, uint32_t count, std::unique_ptr<TSwVertexBuffer>* out) {
  // The upper limit keeps the byte size within 32 bits: 2^24 vertices of 32 bytes are 2^29 bytes.
  if (!out || count == 0 || count > (1u << 24)) return kSwErrInvalidParams;
  out->reset(new TSwVertexBuffer(fvf, count));
  return kSwOk;
}

TSwResult TSwDevice::DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count, uint32_t) {
  return Draw(type, fvf, static_cast<const uint8_t*>(vertices), count, nullptr, 0);
}

TSwResult TSwDevice::DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                                          const uint16_t* indices, uint32_t indexCount, uint32_t) {
  if (!indices) return kSwErrInvalidParams;
  return Draw(type, fvf, static_cast<const uint8_t*>(vertices), count, indices, indexCount);
}

TSwResult TSwDevice::DrawPrimitiveVB(uint32_t type, TSwVertexBuffer* buffer, uint32_t start, uint32_t count) {
  // The test on start comes first so that the subtraction cannot wrap. With 10 vertices and start
  // 8, a count of 3 is rejected because only 2 remain.
  if (!buffer || start > buffer->Count() || count > buffer->Count() - start) return kSwErrInvalidParams;
  // The start offset steps in the buffer's fixed 32-byte vertices, while Draw steps by the size it
  // works out from the format.
  return Draw(type, buffer->Fvf(), buffer->Data() + static_cast<size_t>(start) * 32, count, nullptr, 0);
}

TSwResult TSwDevice::DrawIndexedPrimitiveVB(uint32_t type, TSwVertexBuffer* buffer, const uint16_t* indices,
                                            uint32_t indexCount) {
  if (!buffer || !indices) return kSwErrInvalidParams;
  // The whole buffer is passed as the vertex range, so all its vertices are processed even if the
  // indices use only a few.
  return Draw(type, buffer->Fvf(), buffer->Data(), buffer->Count(), indices, indexCount);
}

// Copies what the rasteriser needs into rs once per draw call. The pointers lead straight into the
// surfaces' pixels, so rs must not outlive the call. Draw makes sure beforehand that a target
// exists and is not lost.
void TSwDevice::Prepare(TSwRasterState& rs) const {
  const uint32_t* r = mRenderStates;
  const uint32_t* t = mStageStates;
  rs.mBits = mTarget->Bits();
  rs.mPitch = mTarget->Pitch();
  rs.mTargetKind = SwClassify(mTarget->Format());
  rs.mTargetConv = TSwConverter(mTarget->Format());
  TSwSurfacePtr z = mTarget->GetAttachedSurface(kCapsZBuffer);
  // A depth surface smaller than the target in either direction is left out, since the pixel
  // positions of the target would run past its end.
  if (z && z->Width() >= mTarget->Width() && z->Height() >= mTarget->Height()) {
    rs.mZBits = z->Bits();
    rs.mZPitch = z->Pitch();
    rs.mZ32 = z->Format().mBitCount == 32;
  }
  rs.mZEnable = r[kRsZEnable] != 0;
  rs.mZWrite = r[kRsZWriteEnable] != 0;
  rs.mZFunc = r[kRsZFunc];
  const int32_t vx = static_cast<int32_t>(std::min<uint32_t>(mViewport.mX, 1u << 30));
  const int32_t vy = static_cast<int32_t>(std::min<uint32_t>(mViewport.mY, 1u << 30));
  // The scissor is the viewport cut to the target. The limits at 2^30 and the 64-bit sums keep the
  // conversions to int32_t in range. An x of 600 with width 100 on a 640-wide target gives 600 to
  // 640.
  rs.mScissor = TSwRect{std::max(vx, 0), std::max(vy, 0),
                        std::min<int32_t>(mTarget->Width(), static_cast<int32_t>(std::min<uint64_t>(uint64_t(vx) + mViewport.mWidth, 1u << 30))),
                        std::min<int32_t>(mTarget->Height(), static_cast<int32_t>(std::min<uint64_t>(uint64_t(vy) + mViewport.mHeight, 1u << 30)))};
  rs.mLevelCount = 0;
  // A lost texture is treated like no texture: the level count stays 0 and the draw goes on.
  if (mTexture && mTexture->IsLost() == kSwOk) {
    const TSwSurface* level = mTexture.get();
    while (level && rs.mLevelCount < TSwRasterState::kMaxLevels) {
      TSwTexLevel& l = rs.mLevels[rs.mLevelCount++];
      l.mBits = level->Bits();
      l.mPitch = level->Pitch();
      l.mWidth = level->Width();
      l.mHeight = level->Height();
      l.mKind = SwClassify(level->Format());
      l.mConv = TSwConverter(level->Format());
      // A level without its own palette uses that of the top level, so a paletted texture needs to
      // set it only once.
      l.mPalette = level->PaletteEntries() ? level->PaletteEntries() : mTexture->PaletteEntries();
      level = level->NextMip();
    }
  }
  rs.mMagLinear = t[kTssMagFilter] == kFilterLinear;
  rs.mMinLinear = t[kTssMinFilter] == kFilterLinear;
  // Mip filtering needs a second level to choose from, so a single-level texture is treated as not
  // mipmapped.
  rs.mMipmapped = t[kTssMipFilter] != kMipNone && rs.mLevelCount > 1;
  rs.mClampU = t[kTssAddressU] == kTexAddressClamp;
  rs.mClampV = t[kTssAddressV] == kTexAddressClamp;
  rs.mColorOp = t[kTssColorOp];
  rs.mColorArg1 = t[kTssColorArg1];
  rs.mColorArg2 = t[kTssColorArg2];
  rs.mAlphaOp = t[kTssAlphaOp];
  rs.mAlphaArg1 = t[kTssAlphaArg1];
  rs.mAlphaArg2 = t[kTssAlphaArg2];
  rs.mTextureFactor = r[kRsTextureFactor];
  rs.mSpecular = r[kRsSpecularEnable] != 0;
  rs.mGouraud = r[kRsShadeMode] != kShadeFlat;
  rs.mAlphaTest = r[kRsAlphaTestEnable] != 0;
  // Only the low 8 bits of the reference value are used.
  rs.mAlphaRef = r[kRsAlphaRef] & 0xFF;
  rs.mAlphaFunc = r[kRsAlphaFunc];
  rs.mBlend = r[kRsAlphaBlendEnable] != 0;
  rs.mSrcBlend = r[kRsSrcBlend];
  rs.mDestBlend = r[kRsDestBlend];
  rs.mCull = r[kRsCullMode];
}

namespace {

struct TClipVertex {
  float cx, cy, cz, cw;  // clip space
  TSwRasterVertex v;     // colours and texture coordinates
};

// Channels keep the range 0 to 255 as floats; the lighting code divides by 255 where it needs 0 to
// 1.
inline void Unpack(uint32_t c, float& a, float& r, float& g, float& b) {
  a = static_cast<float>(c >> 24);
  r = static_cast<float>((c >> 16) & 0xFF);
  g = static_cast<float>((c >> 8) & 0xFF);
  b = static_cast<float>(c & 0xFF);
}

inline float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void Normalize(float* v) {
  float l = std::sqrt(Dot3(v, v));
  if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
}

inline float Clamp1(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The world point the view maps to its origin (the camera): solves eye * A + t = 0 for the
// view's 3 x 3 part A (rows r0, r1, r2) and translation t; the columns of A's inverse are
// r1 x r2, r2 x r0 and r0 x r1 over the determinant.
void ViewEye(const TSwMatrix& view, float* eye) {
  const float* r0 = view.m[0];
  const float* r1 = view.m[1];
  const float* r2 = view.m[2];
  const float* t = view.m[3];
  auto cross = [](const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1], out[1] = a[2] * b[0] - a[0] * b[2], out[2] = a[0] * b[1] - a[1] * b[0];
  };
  float c[3][3];
  cross(r1, r2, c[0]);
  cross(r2, r0, c[1]);
  cross(r0, r1, c[2]);
  const float det = Dot3(r0, c[0]);
  // With an unrotated view and translation (0, 0, 5) the determinant is 1 and the eye comes out at
  // (0, 0, -5). A view that cannot be inverted falls back to the negated translation, which avoids
  // dividing by zero.
  for (int j = 0; j < 3; ++j) eye[j] = det != 0 ? -Dot3(t, c[j]) / det : -t[j];
}

// Gives the vertex at fraction t from a to b, for edges cut by clipping. It works in clip space,
// before the divide by w, where attributes vary linearly along an edge.
TClipVertex Lerp(const TClipVertex& a, const TClipVertex& b, float t) {
  TClipVertex r;
  r.cx = a.cx + (b.cx - a.cx) * t;
  r.cy = a.cy + (b.cy - a.cy) * t;
  r.cz = a.cz + (b.cz - a.cz) * t;
  r.cw = a.cw + (b.cw - a.cw) * t;
  const float* pa = &a.v.r;
  const float* pb = &b.v.r;
  float* pr = &r.v.r;
  // Treats the attributes as nine floats in a row starting at r: four for the diffuse colour,
  // three for the specular and two texture coordinates. Reordering TSwRasterVertex or adding a
  // field among them breaks this loop.
  for (int i = 0; i < 9; ++i) pr[i] = pa[i] + (pb[i] - pa[i]) * t;
  return r;
}

}  // namespace

// Shared path of the draw methods. It works out the vertex layout, processes all vertices into
// verts, then assembles primitives by type: 1 points, 2 separate lines, 3 a line strip, 4 separate
// triangles, 5 a triangle strip, 6 a triangle fan. Null indices mean the vertices are used in
// order.
TSwResult TSwDevice::Draw(uint32_t type, uint32_t fvf, const uint8_t* data, uint32_t count,
                          const uint16_t* indices, uint32_t indexCount) {
  if (!mTarget) return kSwErrGeneric;
  if (type < 1 || type > 6 || !data) return kSwErrInvalidParams;
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kDrawPrimitive)) return r;
  if (TSwResult r = mTarget->IsLost()) return r;
  if (count == 0) return kSwOk;
  const bool pretransformed = (fvf & kFvfXyzRhw) != 0;
  if (!pretransformed && !(fvf & kFvfXyz)) return kSwErrInvalidParams;
  // Vertex layout.
  uint32_t offset = pretransformed ? 16 : 12;
  // An offset of -1 marks a field the format lacks. Fields are tested in the order they lie in
  // memory, so these tests must not be rearranged. Screen position, diffuse, specular and one
  // texture pair give offsets 0, 16, 20 and 24 and a stride of 32.
  int32_t normalAt = -1, diffuseAt = -1, specularAt = -1, texAt = -1;
  if (fvf & kFvfNormal) normalAt = static_cast<int32_t>(offset), offset += 12;
  if (fvf & kFvfReserved1) offset += 4;
  if (fvf & kFvfDiffuse) diffuseAt = static_cast<int32_t>(offset), offset += 4;
  if (fvf & kFvfSpecular) specularAt = static_cast<int32_t>(offset), offset += 4;
  if (fvf & kFvfTex1) texAt = static_cast<int32_t>(offset), offset += 8;
  const uint32_t stride = offset;

  TSwRasterState rs;
  Prepare(rs);
  // An empty scissor can let no pixel through, so the vertex work is skipped and the call counts
  // as a success.
  if (rs.mScissor.left >= rs.mScissor.right || rs.mScissor.top >= rs.mScissor.bottom) return kSwOk;

  // Per-vertex processing into clip space (or screen space for pre-transformed vertices).
  std::vector<TClipVertex> verts(count);
  const TSwMatrix wvp = SwMultiply(SwMultiply(mWorld, mView), mProjection);
  // Without normals there is nothing to light, so such vertices keep their own colours even when
  // lighting is on.
  const bool light = !pretransformed && mRenderStates[kRsLighting] && normalAt >= 0;
  const bool normalize = mRenderStates[kRsNormalizeNormals] != 0;
  float ambient[4];
  Unpack(mRenderStates[kRsAmbient], ambient[3], ambient[0], ambient[1], ambient[2]);
  for (float& f : ambient) f /= 255.0f;
  float eye[3];
  ViewEye(mView, eye);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = data + static_cast<size_t>(i) * stride;
    float pos[4];
    // Vertex data is a plain byte array with no promised alignment, so fields are read with memcpy
    // rather than through casts.
    std::memcpy(pos, p, pretransformed ? 16 : 12);
    TClipVertex& cv = verts[i];
    TSwRasterVertex& v = cv.v;
    // A vertex without colours counts as opaque white with black specular, so that modulating
    // leaves the texture unchanged.
    uint32_t diffuse = 0xFFFFFFFFu, specular = 0;
    if (diffuseAt >= 0) std::memcpy(&diffuse, p + diffuseAt, 4);
    if (specularAt >= 0) std::memcpy(&specular, p + specularAt, 4);
    if (texAt >= 0) {
      std::memcpy(&v.u, p + texAt, 4);
      std::memcpy(&v.v, p + texAt + 4, 4);
    } else {
      v.u = v.v = 0;
    }
    float sa;
    Unpack(diffuse, v.a, v.r, v.g, v.b);
    Unpack(specular, sa, v.sr, v.sg, v.sb);
    if (pretransformed) {
      // Already in screen space: x, y, z and 1/w are only parked in the clip-space fields and
      // toScreen hands them back untouched. The wvp matrix and the lighting do not apply.
      cv.cx = pos[0], cv.cy = pos[1], cv.cz = pos[2], cv.cw = pos[3];
      continue;
    }
    const float x = pos[0], y = pos[1], z = pos[2];
    cv.cx = x * wvp.m[0][0] + y * wvp.m[1][0] + z * wvp.m[2][0] + wvp.m[3][0];
    cv.cy = x * wvp.m[0][1] + y * wvp.m[1][1] + z * wvp.m[2][1] + wvp.m[3][1];
    cv.cz = x * wvp.m[0][2] + y * wvp.m[1][2] + z * wvp.m[2][2] + wvp.m[3][2];
    cv.cw = x * wvp.m[0][3] + y * wvp.m[1][3] + z * wvp.m[2][3] + wvp.m[3][3];
    if (!light) continue;
    // Lighting in world space.
    float wp[3], n[3], nin[3];
    std::memcpy(nin, p + normalAt, 12);
    for (int k = 0; k < 3; ++k) {
      wp[k] = x * mWorld.m[0][k] + y * mWorld.m[1][k] + z * mWorld.m[2][k] + mWorld.m[3][k];
      // A normal is a direction, so the translation row is left out. Scaling in the world matrix
      // changes its length, which is what kRsNormalizeNormals corrects.
      n[k] = nin[0] * mWorld.m[0][k] + nin[1] * mWorld.m[1][k] + nin[2] * mWorld.m[2][k];
    }
    if (normalize) Normalize(n);
    const bool cvOn = mRenderStates[kRsColorVertex] != 0;
    // Picks a material colour from the vertex or from the material. A vertex colour is used only
    // if colour vertices are on and the format has that field; otherwise the material is the
    // fallback. It reads v, so all four calls must come before v is overwritten with the lit
    // colours.
    auto source = [&](uint32_t state, const TSwColorValue& mat, TSwColorValue& out) {
      uint32_t src = mRenderStates[state];
      if (cvOn && src == kMcsColor1 && diffuseAt >= 0) {
        out = {v.r / 255.0f, v.g / 255.0f, v.b / 255.0f, v.a / 255.0f};
      } else if (cvOn && src == kMcsColor2 && specularAt >= 0) {
        out = {v.sr / 255.0f, v.sg / 255.0f, v.sb / 255.0f, sa / 255.0f};
      } else {
        out = mat;
      }
    };
    TSwColorValue md, ma, ms, me;
    source(kRsDiffuseMaterialSource, mMaterial.mDiffuse, md);
    source(kRsAmbientMaterialSource, mMaterial.mAmbient, ma);
    source(kRsSpecularMaterialSource, mMaterial.mSpecular, ms);
    source(kRsEmissiveMaterialSource, mMaterial.mEmissive, me);
    // The sum starts with the light that needs no source: emissive plus the material's ambient
    // times the global ambient.
    float dr = me.r + ma.r * ambient[0], dg = me.g + ma.g * ambient[1], db = me.b + ma.b * ambient[2];
    float sr = 0, sg = 0, sb = 0;
    for (const TLightSlot& slot : mLights) {
      if (!slot.mEnabled || !slot.mSet) continue;
      const TSwLight& L = slot.mLight;
      float ldir[3];
      float atten = 1.0f;
      if (L.mType == kLightDirectional) {
        ldir[0] = -L.mDirection[0], ldir[1] = -L.mDirection[1], ldir[2] = -L.mDirection[2];
        Normalize(ldir);
      } else {
        for (int k = 0; k < 3; ++k) ldir[k] = L.mPosition[k] - wp[k];
        float d = std::sqrt(Dot3(ldir, ldir));
        // Beyond its range a light adds nothing, not even ambient. A range of zero or less sets no
        // limit.
        if (L.mRange > 0 && d > L.mRange) continue;
        Normalize(ldir);
        // With factors 0, 0.5 and 0 at distance 4 the divisor is 2 and the light arrives at half
        // strength. If the divisor is not positive, the light is not weakened.
        float den = L.mAttenuation0 + L.mAttenuation1 * d + L.mAttenuation2 * d * d;
        atten = den > 0 ? 1.0f / den : 1.0f;
        if (L.mType == kLightSpot) {
          float sd[3] = {-L.mDirection[0], -L.mDirection[1], -L.mDirection[2]};
          Normalize(sd);
          // rho is the cosine of the angle off the spot's axis, so larger means closer to the
          // centre. mPhi and mTheta are full cone angles, hence the halves.
          float rho = Dot3(sd, ldir), cphi = std::cos(L.mPhi * 0.5f), ctheta = std::cos(L.mTheta * 0.5f);
          if (rho <= cphi) continue;
          // Between the cones the strength falls from 1 at the inner edge to 0 at the outer.
          // Halfway between the two cosines with a falloff of 2 it is 0.5 squared, or 0.25. Inside
          // the inner cone it stays at full strength, and the second test keeps the divisor above
          // zero.
          if (rho < ctheta && ctheta > cphi)
            atten *= std::pow((rho - cphi) / (ctheta - cphi), L.mFalloff);
        }
      }
      dr += ma.r * L.mAmbient.r * atten, dg += ma.g * L.mAmbient.g * atten, db += ma.b * L.mAmbient.b * atten;
      float ndl = Dot3(n, ldir);
      // The light is behind the surface. Its ambient part has already been added above and stays.
      if (ndl <= 0) continue;
      dr += md.r * L.mDiffuse.r * ndl * atten, dg += md.g * L.mDiffuse.g * ndl * atten, db += md.b * L.mDiffuse.b * ndl * atten;
      if (mRenderStates[kRsSpecularEnable]) {
        // The half vector lies between the directions to the eye and to the light. Both must have
        // length 1 before they are added, or the longer would pull the result towards itself.
        float h[3] = {eye[0] - wp[0], eye[1] - wp[1], eye[2] - wp[2]};
        Normalize(h);
        for (int k = 0; k < 3; ++k) h[k] += ldir[k];
        Normalize(h);
        float nh = Dot3(n, h);
        if (nh > 0) {
          // The specular part is weakened by distance and cone but not multiplied by ndl; the test
          // above only cuts it off for surfaces facing away.
          float s = std::pow(nh, mMaterial.mPower) * atten;
          sr += ms.r * L.mSpecular.r * s, sg += ms.g * L.mSpecular.g * s, sb += ms.b * L.mSpecular.b * s;
        }
      }
    }
    // The sums may exceed 1 with several lights, so they are limited once, after the loop, and
    // then scaled back to the 0 to 255 range of unlit vertices.
    v.r = Clamp1(dr) * 255.0f, v.g = Clamp1(dg) * 255.0f, v.b = Clamp1(db) * 255.0f;
    // Alpha comes from the diffuse source alone; lights do not change it.
    v.a = Clamp1(md.a) * 255.0f;
    v.sr = Clamp1(sr) * 255.0f, v.sg = Clamp1(sg) * 255.0f, v.sb = Clamp1(sb) * 255.0f;
  }

  // To screen space: divide and map through the viewport.
  const float vpx = static_cast<float>(mViewport.mX), vpy = static_cast<float>(mViewport.mY);
  const float vpw = static_cast<float>(mViewport.mWidth), vph = static_cast<float>(mViewport.mHeight);
  // For transformed vertices this divides by w, so callers must first make sure that w is
  // positive. Triangles and lines do so by clipping, points by a test.
  auto toScreen = [&](const TClipVertex& c) {
    TSwRasterVertex v = c.v;
    if (pretransformed) {
      v.x = c.cx, v.y = c.cy, v.z = c.cz, v.rhw = c.cw;
      return v;
    }
    const float rhw = 1.0f / c.cw;
    // In a 640-wide viewport at 0, a divided x of 0 lands on 320 and 0.5 on 480. The sign of y is
    // reversed because clip space points up and screen rows count down.
    v.x = vpx + (1.0f + c.cx * rhw) * vpw * 0.5f;
    v.y = vpy + (1.0f - c.cy * rhw) * vph * 0.5f;
    v.z = mViewport.mMinZ + c.cz * rhw * (mViewport.mMaxZ - mViewport.mMinZ);
    v.rhw = rhw;
    return v;
  };
  // Turns a position in the draw order into a vertex number, or -1 if either the position or the
  // stored index is out of range. The primitive functions drop whatever contains a -1, so one bad
  // index costs its own primitives and not the whole call.
  auto index = [&](uint32_t i) -> int64_t {
    if (!indices) return i < count ? static_cast<int64_t>(i) : -1;
    if (i >= indexCount) return -1;
    return indices[i] < count ? indices[i] : -1;
  };
  const uint32_t n = indices ? indexCount : count;

  auto triangle = [&](int64_t i0, int64_t i1, int64_t i2) {
    if (i0 < 0 || i1 < 0 || i2 < 0) return;
    const TClipVertex* in[3] = {&verts[i0], &verts[i1], &verts[i2]};
    if (pretransformed) {
      SwDrawTriangle(rs, toScreen(*in[0]), toScreen(*in[1]), toScreen(*in[2]));
      return;
    }
    // Clip against the near plane (z >= 0) and w > 0.
    TClipVertex poly[8];
    int m = 0;
    const float eps = 1e-6f;
    for (int k = 0; k < 3; ++k) {
      const TClipVertex& a = *in[k];
      const TClipVertex& b = *in[(k + 1) % 3];
      // The smaller of the two distances is negative as soon as either limit is broken, so one
      // pass handles both. eps keeps w above zero for the later divide.
      const float da = std::min(a.cz, a.cw - eps), db = std::min(b.cz, b.cw - eps);
      if (da >= 0) poly[m++] = a;
      // An edge that changes sides adds its crossing point: distances 3 and -1 give t = 0.75.
      // Since the minimum of two linear functions bulges upwards, that point lies on the limit or
      // inside it.
      if ((da >= 0) != (db >= 0)) poly[m++] = Lerp(a, b, da / (da - db));
    }
    // Cutting leaves 0, 3 or 4 corners in their original order, so a fan from the first corner
    // covers the shape and keeps the winding that culling depends on.
    for (int k = 1; k + 1 < m; ++k) SwDrawTriangle(rs, toScreen(poly[0]), toScreen(poly[k]), toScreen(poly[k + 1]));
  };
  auto line = [&](int64_t i0, int64_t i1) {
    if (i0 < 0 || i1 < 0) return;
    TClipVertex a = verts[i0], b = verts[i1];
    if (!pretransformed) {
      const float da = std::min(a.cz, a.cw - 1e-6f), db = std::min(b.cz, b.cw - 1e-6f);
      // With both ends outside there is nothing to draw. Past this test at most one end is
      // outside, so only one of the two cuts below can happen.
      if (da < 0 && db < 0) return;
      if (da < 0) a = Lerp(a, b, da / (da - db));
      if (db < 0) b = Lerp(b, a, db / (db - da));
    }
    SwDrawLine(rs, toScreen(a), toScreen(b));
  };

  switch (type) {
    case 1:
      for (uint32_t i = 0; i < n; ++i) {
        int64_t k = index(i);
        if (k < 0) continue;
        // A point cannot be cut, so it is dropped if it fails the near test. The test on w also
        // protects the division in toScreen.
        if (!pretransformed && (verts[k].cz < 0 || verts[k].cw <= 0)) continue;
        SwDrawPoint(rs, toScreen(verts[k]));
      }
      break;
    case 2:
      for (uint32_t i = 0; i + 1 < n; i += 2) line(index(i), index(i + 1));
      break;
    case 3:
      for (uint32_t i = 0; i + 1 < n; ++i) line(index(i), index(i + 1));
      break;
    case 4:
      // Vertices left over after the last full group of three are ignored.
      for (uint32_t i = 0; i + 2 < n; i += 3) triangle(index(i), index(i + 1), index(i + 2));
      break;
    case 5:
      for (uint32_t i = 0; i + 2 < n; ++i) {
        // In a strip every second triangle runs the other way round. Swapping its first two
        // corners, so that triangle 1 is 2, 1, 3, gives all of them the same winding for culling.
        if (i & 1)
          triangle(index(i + 1), index(i), index(i + 2));
        else
          triangle(index(i), index(i + 1), index(i + 2));
      }
      break;
    case 6:
      if (pretransformed && n == 4 && !indices) {
        // Four screen-space corners are offered to the rectangle routine first. If it returns
        // false, the break is not taken and the quad is drawn below as two ordinary triangles.
        const TSwRasterVertex quad[4] = {toScreen(verts[0]), toScreen(verts[1]), toScreen(verts[2]), toScreen(verts[3])};
        if (SwDrawRectangle(rs, quad)) break;
      }
      // All triangles share the first vertex; if its index is out of range, the whole fan is
      // dropped.
      for (uint32_t i = 1; i + 1 < n; ++i) triangle(index(0), index(i), index(i + 1));
      break;
  }
  return kSwOk;
}
