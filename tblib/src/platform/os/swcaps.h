// Capability records of the software device: device description, driver caps, identifier, GUIDs.
#pragma once

#include <cstdint>
#include <string>

struct TSwGuid {
  uint32_t mWords[4] = {};
  bool operator==(const TSwGuid& o) const {
    return mWords[0] == o.mWords[0] && mWords[1] == o.mWords[1] && mWords[2] == o.mWords[2] &&
           mWords[3] == o.mWords[3];
  }
};

// Device capabilities (the Direct3D 7 bit values, which the log dumps name).
enum : uint32_t {
  kDevCapsFloatTlVertex = 0x00000001,          // accepts floating-point screen vertices
  kDevCapsExecuteSystemMemory = 0x00000010,    // execute buffers in system memory
  kDevCapsTlVertexSystemMemory = 0x00000040,   // screen vertices in system memory
  kDevCapsTextureSystemMemory = 0x00000100,    // textures in system memory
  kDevCapsTextureVideoMemory = 0x00000200,     // textures in video memory
  kDevCapsDrawPrimTlVertex = 0x00000400,       // DrawPrimitive of screen vertices
  kDevCapsCanRenderAfterFlip = 0x00000800,     // renders without waiting for a flip
  kDevCapsDrawPrimitives2 = 0x00002000,        // newer primitive interface
  kDevCapsSeparateTextureMemories = 0x00004000,// texture memory per stage
  kDevCapsDrawPrimitives2Ex = 0x00008000,      // extended primitive interface
  kDevCapsHwTransformAndLight = 0x00010000,    // transforms and lights in hardware
  kDevCapsCanBltSysToNonLocal = 0x00020000,    // blits from system to non-local memory
  kDevCapsHwRasterization = 0x00080000         // rasterises in hardware
};

// Render bit depths.
enum : uint32_t {
  kBitDepth8 = 0x00000800,
  kBitDepth16 = 0x00000400,
  kBitDepth24 = 0x00000200,
  kBitDepth32 = 0x00000100
};

// Shading capabilities.
enum : uint32_t {
  kShadeColorFlatRgb = 0x00000002,
  kShadeColorGouraudRgb = 0x00000008,
  kShadeSpecularFlatRgb = 0x00000080,
  kShadeSpecularGouraudRgb = 0x00000200,
  kShadeAlphaFlatBlend = 0x00001000,
  kShadeAlphaGouraudBlend = 0x00004000
};

// Texture capabilities.
enum : uint32_t {
  kTexCapsPerspective = 0x00000001,  // perspective-correct texturing
  kTexCapsPow2 = 0x00000002,         // sizes must be powers of two
  kTexCapsAlpha = 0x00000004,        // alpha in texture pixels
  kTexCapsSquareOnly = 0x00000020,   // width must equal height
  kTexCapsAlphaPalette = 0x00000080  // alpha from palette entries
};

// One primitive capability set (triangles or lines).
struct TSwPrimCaps {
  uint32_t mMiscCaps = 0;
  uint32_t mRasterCaps = 0;
  uint32_t mZCmpCaps = 0;
  uint32_t mSrcBlendCaps = 0;
  uint32_t mDestBlendCaps = 0;
  uint32_t mAlphaCmpCaps = 0;
  uint32_t mShadeCaps = 0;
  uint32_t mTextureCaps = 0;
  uint32_t mTextureFilterCaps = 0;
  uint32_t mTextureBlendCaps = 0;
  uint32_t mTextureAddressCaps = 0;
};

struct TSwDeviceDesc {
  uint32_t mDevCaps = 0;
  TSwPrimCaps mLineCaps;
  TSwPrimCaps mTriCaps;
  uint32_t mRenderBitDepth = 0;
  uint32_t mZBufferBitDepth = 0;
  uint32_t mMinTextureWidth = 0, mMinTextureHeight = 0;
  uint32_t mMaxTextureWidth = 0, mMaxTextureHeight = 0;
  uint32_t mMaxTextureRepeat = 0;
  uint32_t mMaxTextureAspectRatio = 0;  // 0 = not reported
  uint32_t mMaxAnisotropy = 0;
  float mGuardBandLeft = 0, mGuardBandTop = 0, mGuardBandRight = 0, mGuardBandBottom = 0;
  float mExtentsAdjust = 0;
  uint32_t mMaxTextureBlendStages = 0;
  uint32_t mMaxSimultaneousTextures = 0;
  uint32_t mMaxActiveLights = 0;
  TSwGuid mDeviceGuid;
};

// DirectDraw driver capabilities.
enum : uint32_t {
  kDdCaps3d = 0x00000001,             // 3D acceleration
  kDdCapsBlt = 0x00000040,            // blits
  kDdCapsBltStretch = 0x00000200,     // stretching blits
  kDdCapsColorKey = 0x00400000,       // colour keys
  kDdCapsBltColorFill = 0x04000000    // colour-fill blits
};
enum : uint32_t {
  kDdCaps2NoPageLockRequired = 0x40000000,  // no page lock for DMA blits
  kDdCaps2CanRenderWindowed = 0x00080000,   // renders in a window
  kDdCaps2Primary3dDevice = 0x00000000
};
enum : uint32_t {
  kCKeyCapsSrcBlt = 0x00000200  // source colour-key blits
};
enum : uint32_t {
  kFxCapsBltStretchX = 0x00000040,  // stretches horizontally
  kFxCapsBltStretchY = 0x00000400   // stretches vertically
};

struct TSwDriverCaps {
  uint32_t mCaps = 0;
  uint32_t mCaps2 = 0;
  uint32_t mCKeyCaps = 0;
  uint32_t mFxCaps = 0;
  uint32_t mSvbCKeyCaps = 0, mVsbCKeyCaps = 0, mSsbCKeyCaps = 0, mNlvbCKeyCaps = 0;
  uint32_t mVidMemTotal = 0;
  uint32_t mVidMemFree = 0;
};

struct TSwDeviceIdentifier {
  std::string mDriver;
  std::string mDescription;
  uint32_t mDriverVersionHigh = 0, mDriverVersionLow = 0;
  uint32_t mVendorId = 0, mDeviceId = 0, mSubSysId = 0, mRevision = 0;
  TSwGuid mDeviceIdentifier;
};
