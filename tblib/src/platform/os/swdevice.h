// The Direct3D-7-shaped software device: render and texture-stage states with their defaults,
// transforms, material and lights, viewport, scenes, clears and primitive drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/os/swcaps.h"
#include "platform/os/swsurface.h"

// Render states (the device's numbers).
enum TSwRenderState : uint32_t {
  kRsZEnable = 7,                // depth test on (1) or off (0)
  kRsShadeMode = 9,              // kShadeFlat or kShadeGouraud
  kRsZWriteEnable = 14,          // depth writes
  kRsAlphaTestEnable = 15,       // discard by alpha against kRsAlphaRef
  kRsSrcBlend = 19,              // source blend factor
  kRsDestBlend = 20,             // destination blend factor
  kRsCullMode = 22,              // kCullNone, kCullCw, kCullCcw
  kRsZFunc = 23,                 // depth comparison
  kRsAlphaRef = 24,              // alpha reference 0..255
  kRsAlphaFunc = 25,             // alpha comparison
  kRsDitherEnable = 26,          // ignored
  kRsAlphaBlendEnable = 27,      // blending
  kRsFogEnable = 28,             // ignored (no fog)
  kRsSpecularEnable = 29,        // add the specular colour
  kRsColorKeyEnable = 41,        // ignored
  kRsTextureFactor = 60,         // ARGB constant of the texture-factor argument
  kRsWrap0 = 128,                // texture-coordinate wrapping flags of set 0 (ignored)
  kRsClipping = 136,             // ignored: the viewport always clips
  kRsLighting = 137,             // light vertices that have normals
  kRsAmbient = 139,              // ARGB global ambient light
  kRsColorVertex = 141,          // vertex colours feed the material sources
  kRsNormalizeNormals = 143,     // normalise transformed normals
  kRsDiffuseMaterialSource = 145,   // kMcsMaterial, kMcsColor1, kMcsColor2
  kRsSpecularMaterialSource = 146,
  kRsAmbientMaterialSource = 147,
  kRsEmissiveMaterialSource = 148,
  // Sizes mRenderStates, so a state used as an index there must stay below 256; the highest named
  // here is 148.
  kRsCount = 256
};

enum : uint32_t { kShadeFlat = 1, kShadeGouraud = 2 };
enum : uint32_t { kCullNone = 1, kCullCw = 2, kCullCcw = 3 };
enum : uint32_t { kMcsMaterial = 0, kMcsColor1 = 1, kMcsColor2 = 2 };

// Blend factors.
enum : uint32_t {
  // Factors run from 1 to 10 without gaps, and the 0x3FF masks in SwDeviceDescForProfile have ten
  // bits, one for each. Zero names no factor.
  kBlendZero = 1,
  kBlendOne = 2,
  kBlendSrcColor = 3,
  kBlendInvSrcColor = 4,
  kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6,
  kBlendDestAlpha = 7,
  kBlendInvDestAlpha = 8,
  kBlendDestColor = 9,
  kBlendInvDestColor = 10
};

// Comparison functions.
enum : uint32_t {
  // Each value minus 1 is a three-bit mask of accepted outcomes: 1 for less, 2 for equal, 4 for
  // greater. kCmpLessEqual is 4, and 4 - 1 = 3 = less + equal; kCmpAlways gives 7, all three.
  kCmpNever = 1,
  kCmpLess = 2,
  kCmpEqual = 3,
  kCmpLessEqual = 4,
  kCmpGreater = 5,
  kCmpNotEqual = 6,
  kCmpGreaterEqual = 7,
  kCmpAlways = 8
};

// Texture-stage states.
enum TSwStageState : uint32_t {
  kTssColorOp = 1,
  kTssColorArg1 = 2,
  kTssColorArg2 = 3,
  kTssAlphaOp = 4,
  kTssAlphaArg1 = 5,
  kTssAlphaArg2 = 6,
  kTssAddress = 12,   // sets U and V
  kTssAddressU = 13,
  kTssAddressV = 14,
  kTssMagFilter = 16,
  kTssMinFilter = 17,
  kTssMipFilter = 18,
  // Sizes mStageStates, so a stage state used as an index there must stay below 32.
  kTssCount = 32
};

// Stage operations.
enum : uint32_t {
  kTopDisable = 1,
  kTopSelectArg1 = 2,
  kTopSelectArg2 = 3,
  kTopModulate = 4,
  kTopModulate2x = 5,
  kTopModulate4x = 6,
  kTopAdd = 7
};

// Stage arguments.
enum : uint32_t {
  kTaDiffuse = 0,
  kTaCurrent = 1,
  kTaTexture = 2,
  kTaTFactor = 3,
  kTaSpecular = 4,
  // Combined with a selector by OR: kTaTexture | kTaComplement is 0x12. The selectors 0 to 4 leave
  // this bit free, so masking it off recovers the argument.
  kTaComplement = 0x10  // modifier: 1 - argument
};

enum : uint32_t { kTexAddressWrap = 1, kTexAddressMirror = 2, kTexAddressClamp = 3 };
enum : uint32_t { kFilterPoint = 1, kFilterLinear = 2 };           // magnification and minification
// Numbered apart from the filters above because of the extra "none" entry: 2 means linear for
// kTssMagFilter and kTssMinFilter but point for kTssMipFilter.
enum : uint32_t { kMipNone = 1, kMipPoint = 2, kMipLinear = 3 };   // mip filter

enum : uint32_t { kTransformWorld = 1, kTransformView = 2, kTransformProjection = 3 };
// Separate bits, so they combine: kClearTarget | kClearZBuffer is 3 and asks for both in one
// Clear.
enum : uint32_t { kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4 };

// Flexible-vertex-format bits.
enum : uint32_t {
  // These bits describe the vertex layout and are ORed together: position, normal and one texture
  // set give 0x002 | 0x010 | 0x100 = 0x112. kFvfXyzRhw marks positions already in screen space
  // with a reciprocal w, which need no transform.
  kFvfXyz = 0x002,
  kFvfXyzRhw = 0x004,
  kFvfNormal = 0x010,
  kFvfReserved1 = 0x020,
  kFvfDiffuse = 0x040,
  kFvfSpecular = 0x080,
  kFvfTex1 = 0x100
};

// Defaults to identity, so the device's world, view and projection matrices have no effect until
// they are set.
struct TSwMatrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};
TSwMatrix SwMultiply(const TSwMatrix& a, const TSwMatrix& b);

struct TSwColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};

// A default material is all zero, alpha included, so it adds no light and no opacity where a
// material source is kMcsMaterial.
struct TSwMaterial {
  TSwColorValue mDiffuse, mAmbient, mSpecular, mEmissive;
  float mPower = 0;
};

enum : uint32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };

// A default light is directional along +z, but its colours are zero, so it contributes nothing
// until they are filled in.
struct TSwLight {
  uint32_t mType = kLightDirectional;
  TSwColorValue mDiffuse, mSpecular, mAmbient;
  float mPosition[3] = {};
  float mDirection[3] = {0, 0, 1};
  float mRange = 0, mFalloff = 1;
  // Coefficients of the constant, linear and squared distance terms of the divisor; 1, 0, 0 means
  // no fall-off with distance.
  float mAttenuation0 = 1, mAttenuation1 = 0, mAttenuation2 = 0;
  float mTheta = 0, mPhi = 0;
};

struct TSwViewport {
  uint32_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  float mMinZ = 0, mMaxZ = 1;
};

// Owns its vertices as untyped bytes; mFvf is what tells a reader how to split them, so the bytes
// written under Lock must follow that format.
class TSwVertexBuffer {
 public:
  TSwVertexBuffer(uint32_t fvf, uint32_t count);
  TSwResult Lock(void** data, uint32_t* size);
  TSwResult Unlock();
  uint32_t Fvf() const { return mFvf; }
  uint32_t Count() const { return mCount; }
  // Borrowed pointer into mData, valid while the buffer lives. It does not look at mLocked.
  const uint8_t* Data() const { return mData.data(); }

 private:
  uint32_t mFvf;
  uint32_t mCount;
  bool mLocked = false;
  std::vector<uint8_t> mData;
};

class TSwDevice;
typedef std::shared_ptr<TSwDevice> TSwDevicePtr;
// Declared without a body because this header merely passes it by reference to Prepare; code that
// includes the header does not depend on its layout.
struct TSwRasterState;

// A state machine: the setters store transforms, lights, material, texture and states that persist
// between calls, and drawing works from whatever is current. Set everything a primitive depends on
// before drawing it.
class TSwDevice {
 public:
  TSwDevice(const TSwDeviceDesc& desc, const TSwSurfacePtr& renderTarget);
  ~TSwDevice();
  // Copying is disabled; share a device through TSwDevicePtr so that all holders see the same
  // state.
  TSwDevice(const TSwDevice&) = delete;
  TSwDevice& operator=(const TSwDevice&) = delete;

  TSwResult GetCaps(TSwDeviceDesc* desc) const;
  TSwResult BeginScene();
  TSwResult EndScene();
  bool InScene() const { return mInScene; }
  // rects null = the viewport; clears target, depth or both.
  TSwResult Clear(uint32_t count, const TSwRect* rects, uint32_t flags, uint32_t color, float z,
                  uint32_t stencil);
  TSwResult SetViewport(const TSwViewport& viewport);
  TSwResult GetViewport(TSwViewport* viewport) const;
  TSwResult SetRenderTarget(const TSwSurfacePtr& surface);
  TSwSurfacePtr GetRenderTarget() const { return mTarget; }
  TSwResult SetRenderState(TSwRenderState state, uint32_t value);
  TSwResult GetRenderState(TSwRenderState state, uint32_t* value) const;
  TSwResult SetTextureStageState(uint32_t stage, TSwStageState type, uint32_t value);
  TSwResult GetTextureStageState(uint32_t stage, TSwStageState type, uint32_t* value) const;
  TSwResult SetTexture(uint32_t stage, const TSwSurfacePtr& texture);
  // The device has a single texture slot, so stages other than 0 report null. This agrees with the
  // one blend stage and one simultaneous texture in SwDeviceDescForProfile.
  TSwSurfacePtr GetTexture(uint32_t stage) const { return stage == 0 ? mTexture : nullptr; }
  TSwResult SetTransform(uint32_t type, const TSwMatrix& matrix);
  TSwResult GetTransform(uint32_t type, TSwMatrix* matrix) const;
  TSwResult SetMaterial(const TSwMaterial& material);
  TSwResult GetMaterial(TSwMaterial* material) const;
  TSwResult SetLight(uint32_t index, const TSwLight& light);
  TSwResult LightEnable(uint32_t index, bool on);
  TSwResult GetLightEnable(uint32_t index, bool* on) const;
  TSwResult DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                          uint32_t flags = 0);
  // Indices are 16 bits wide, so one call can reach vertices 0 to 65535 at most.
  TSwResult DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                                 const uint16_t* indices, uint32_t indexCount, uint32_t flags = 0);
  TSwResult DrawPrimitiveVB(uint32_t type, TSwVertexBuffer* buffer, uint32_t start, uint32_t count);
  TSwResult DrawIndexedPrimitiveVB(uint32_t type, TSwVertexBuffer* buffer, const uint16_t* indices,
                                   uint32_t indexCount);
  // Texture formats in the device's order of preference.
  TSwResult EnumTextureFormats(const std::function<bool(const TSwPixelFormat&)>& callback) const;
  // Ownership passes to the caller through the unique_ptr; the VB draw calls take a plain pointer,
  // so the buffer must outlive each call.
  TSwResult CreateVertexBuffer(uint32_t fvf, uint32_t count, std::unique_ptr<TSwVertexBuffer>* out);

 private:
  // mEnabled is kept apart from mLight so that a light can be switched off and on without losing
  // its settings.
  struct TLightSlot {
    TSwLight mLight;
    bool mEnabled = false;
    bool mSet = false;
  };
  TSwResult Draw(uint32_t type, uint32_t fvf, const uint8_t* vertices, uint32_t count,
                 const uint16_t* indices, uint32_t indexCount);
  // Const: it fills the caller's raster state and leaves the device unchanged.
  void Prepare(TSwRasterState& rs) const;

  TSwDeviceDesc mDesc;
  // Shared ownership keeps the bound target and texture alive even after the caller drops its own
  // pointers.
  TSwSurfacePtr mTarget;
  TSwSurfacePtr mTexture;
  TSwViewport mViewport;
  bool mInScene = false;
  // Zero fill is not a usable set of defaults: shade modes, cull modes, blend factors and
  // comparisons all start at 1, so those states need explicit values.
  uint32_t mRenderStates[kRsCount] = {};
  // One row without a stage dimension, because there is one texture stage.
  uint32_t mStageStates[kTssCount] = {};
  TSwMatrix mWorld, mView, mProjection;
  TSwMaterial mMaterial;
  std::vector<TLightSlot> mLights;
  std::vector<uint8_t> mScratch;
};
