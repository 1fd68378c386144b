// Log dumps of device descriptions, primitive caps, surface descriptions, pixel formats,
// surface, driver and colour-key capabilities.
#include "platform/directx.h"

namespace {

// One row of a capability table: the bit to test, its symbolic name and the sentence logged for
// it. Row order is output order, and a bit without a row is left out of the dump without any
// notice, so a new capability only shows up once it has a row.
struct TFlagText {
  uint32_t mFlag;
  const char* mName;
  const char* mText;
};

// One line per set flag: "<name>: <description>\n" after `indent`.
TString Flags(uint32_t value, const TFlagText* table, size_t n, const char* indent) {
  TString out;
  // A row matches only if all bits of its mask are set, and a zero mask is skipped because it
  // would match every value. For example 0x30 against kMiscCaps gives two lines,
  // D3DPMISCCAPS_CULLNONE and then D3DPMISCCAPS_CULLCW, while a value of 0 gives an empty string.
  for (size_t i = 0; i < n; ++i)
    if (table[i].mFlag && (value & table[i].mFlag) == table[i].mFlag)
      out += TString::Format("%s%s: %s\n", indent, table[i].mName, table[i].mText);
  return out;
}
// The row count comes from sizeof, so `table` must be the array itself. A pointer, such as an
// array passed on as a function parameter, would compile and yield a wrong count.
#define FLAGS(value, table, indent) Flags((value), (table), sizeof(table) / sizeof((table)[0]), (indent))

// Tested against mDevCaps alone. Bit 0x00040000 has no row, so a value of 0x000C0000 prints just
// the D3DDEVCAPS_HWRASTERIZATION line.
const TFlagText kDevCaps[] = {
    {0x00000001, "D3DDEVCAPS_FLOATTLVERTEX", "Device accepts floating point for post-transform vertex data."},
    {0x00000002, "D3DDEVCAPS_SORTINCREASINGZ", "Device needs data sorted for increasing depth."},
    {0x00000004, "D3DDEVCAPS_SORTDECREASINGZ", "Device needs data sorted for decreasing depth."},
    {0x00000008, "D3DDEVCAPS_SORTEXACT", "Device needs data sorted exactly."},
    {0x00000010, "D3DDEVCAPS_EXECUTESYSTEMMEMORY", "Device can use execute buffers from system memory."},
    {0x00000020, "D3DDEVCAPS_EXECUTEVIDEOMEMORY", "Device can use execute buffers from video memory."},
    {0x00000040, "D3DDEVCAPS_TLVERTEXSYSTEMMEMORY", "Device can use buffers from system memory for transformed and lit vertices."},
    {0x00000080, "D3DDEVCAPS_TLVERTEXVIDEOMEMORY", "Device can use buffers from video memory for transformed and lit vertices."},
    {0x00000100, "D3DDEVCAPS_TEXTURESYSTEMMEMORY", "Device can retrieve textures from system memory."},
    {0x00000200, "D3DDEVCAPS_TEXTUREVIDEOMEMORY", "Device can retrieve textures from device memory."},
    {0x00000400, "D3DDEVCAPS_DRAWPRIMTLVERTEX", "Device exports a DrawPrimitive-aware hardware abstraction layer."},
    {0x00000800, "D3DDEVCAPS_CANRENDERAFTERFLIP", "Device can queue rendering commands after a page flip."},
    {0x00001000, "D3DDEVCAPS_TEXTURENONLOCALVIDMEM", "Device can retrieve textures from non-local video memory."},
    {0x00002000, "D3DDEVCAPS_DRAWPRIMITIVES2", "Device can support DrawPrimitives2."},
    {0x00004000, "D3DDEVCAPS_SEPARATETEXTUREMEMORIES", "Device is texturing from separate memory pools."},
    {0x00008000, "D3DDEVCAPS_DRAWPRIMITIVES2EX", "Device can support extended DrawPrimitives2."},
    {0x00010000, "D3DDEVCAPS_HWTRANSFORMANDLIGHT", "Device can support transformation and lighting in hardware."},
    {0x00020000, "D3DDEVCAPS_CANBLTSYSTONONLOCAL", "Device supports blits from system-memory textures to non-local video-memory textures."},
    {0x00080000, "D3DDEVCAPS_HWRASTERIZATION", "Device has hardware acceleration for rasterization."},
};

// This and the next three tables serve DumpPrimCaps, so each row must read correctly for lines as
// well as for triangles.
const TFlagText kMiscCaps[] = {
    {0x00000002, "D3DPMISCCAPS_MASKZ", "Device can enable and disable modification of the depth buffer."},
    {0x00000010, "D3DPMISCCAPS_CULLNONE", "The driver does not perform triangle culling."},
    {0x00000020, "D3DPMISCCAPS_CULLCW", "The driver supports clockwise triangle culling."},
    {0x00000040, "D3DPMISCCAPS_CULLCCW", "The driver supports counterclockwise culling."},
};

const TFlagText kRasterCaps[] = {
    {0x00000001, "D3DPRASTERCAPS_DITHER", "The device can dither to improve color resolution."},
    {0x00000010, "D3DPRASTERCAPS_ZTEST", "The device can perform z-test operations."},
    {0x00000020, "D3DPRASTERCAPS_SUBPIXEL", "The device performs subpixel placement of z, color, and texture data."},
    {0x00000400, "D3DPRASTERCAPS_SUBPIXELX", "The device is subpixel accurate along the x-axis only."},
};

const TFlagText kShadeCaps[] = {
    {0x00000002, "D3DPSHADECAPS_COLORFLATRGB", "Device can support colored flat shading in the RGB color model."},
    {0x00000008, "D3DPSHADECAPS_COLORGOURAUDRGB", "Device can support colored Gouraud shading in the RGB color model."},
    {0x00000080, "D3DPSHADECAPS_SPECULARFLATRGB", "Device can support specular highlights in flat shading in the RGB color model."},
    {0x00000200, "D3DPSHADECAPS_SPECULARGOURAUDRGB", "Device can support specular highlights in Gouraud shading in the RGB color model."},
    {0x00001000, "D3DPSHADECAPS_ALPHAFLATBLEND", "Device can support an alpha component for flat blended transparency."},
    {0x00004000, "D3DPSHADECAPS_ALPHAGOURAUDBLEND", "Device can support an alpha component for Gouraud blended transparency."},
};

// Rows here mix abilities with restrictions: D3DPTEXTURECAPS_POW2 and D3DPTEXTURECAPS_SQUAREONLY
// limit which textures may be created, so more lines in this section do not mean a more capable
// device.
const TFlagText kTextureCaps[] = {
    {0x00000001, "D3DPTEXTURECAPS_PERSPECTIVE", "Perspective correction is supported."},
    {0x00000002, "D3DPTEXTURECAPS_POW2", "All textures must have widths and heights specified as powers of two."},
    {0x00000004, "D3DPTEXTURECAPS_ALPHA", "Alpha in texture pixels is supported."},
    {0x00000020, "D3DPTEXTURECAPS_SQUAREONLY", "All textures must be square."},
    {0x00000080, "D3DPTEXTURECAPS_ALPHAPALETTE", "Device can draw alpha from texture palettes."},
};

// Several rows usually apply to one surface: 0x10004000, for instance, prints DSCAPS_VIDEOMEMORY
// and then DSCAPS_LOCALVIDMEM.
const TFlagText kSurfaceCaps[] = {
    {0x00000002, "DSCAPS_ALPHA", "This surface contains alpha-only information."},
    {0x00000004, "DSCAPS_BACKBUFFER", "This surface is the back buffer of a surface flipping structure."},
    {0x00000008, "DSCAPS_COMPLEX", "A complex surface is being described."},
    {0x00000010, "DSCAPS_FLIP", "This surface is a part of a surface flipping structure."},
    {0x00000020, "DSCAPS_FRONTBUFFER", "This surface is the front buffer of a surface flipping structure."},
    {0x00000040, "DSCAPS_OFFSCREENPLAIN", "This surface is any offscreen surface that is not an overlay, texture, z-buffer, front-buffer, back-buffer, or alpha surface."},
    {0x00000200, "DSCAPS_PRIMARYSURFACE", "The surface is the primary surface."},
    {0x00000800, "DSCAPS_SYSTEMMEMORY", "This surface memory was allocated in system memory."},
    {0x00001000, "DSCAPS_TEXTURE", "This surface can be used as a 3D texture."},
    {0x00002000, "DSCAPS_3DDEVICE", "This surface can be used for 3D rendering."},
    {0x00004000, "DSCAPS_VIDEOMEMORY", "This surface exists in display memory."},
    {0x00020000, "DSCAPS_ZBUFFER", "This surface is the z-buffer."},
    {0x00400000, "DSCAPS_MIPMAP", "This surface is one level of a mipmap."},
    {0x10000000, "DSCAPS_LOCALVIDMEM", "This surface exists in true, local video memory."},
};

// Kept apart from kSurfaceCaps because it is matched against a second word, where the same bit has
// another meaning: 0x10 is DSCAPS_FLIP in the first word and DDSCAPS2_TEXTUREMANAGE here.
const TFlagText kSurfaceCaps2[] = {
    {0x00000010, "DDSCAPS2_TEXTUREMANAGE", "The texture is managed by Direct3D."},
};

const TFlagText kDriverCaps[] = {
    {0x00000001, "DDCAPS_3D", "Indicates that the display hardware has 3D acceleration."},
    {0x00000040, "DDCAPS_BLT", "Display hardware is capable of blit operations."},
    {0x00000200, "DDCAPS_BLTSTRETCH", "Display hardware is capable of stretching during blit operations."},
    {0x00400000, "DDCAPS_COLORKEY", "Supports some form of color key in either overlay or blit operations."},
    {0x04000000, "DDCAPS_BLTCOLORFILL", "Display hardware is capable of color filling with a blitter."},
};

const TFlagText kDriverCaps2[] = {
    {0x00080000, "DDCAPS2_CANRENDERWINDOWED", "The driver is capable of rendering in windowed mode."},
    {0x40000000, "DDCAPS2_NOPAGELOCKREQUIRED", "DMA blit operations are supported on system-memory surfaces that are not page locked."},
};

// Shared by the five colour-key words of a driver dump, so a row added here can appear up to five
// times in one dump.
const TFlagText kColorKeyCaps[] = {
    {0x00000200, "DDCKEYCAPS_SRCBLT", "Supports transparent blitting with a color key that identifies the replaceable bits of the source surface for RGB colors."},
};

const TFlagText kFxCaps[] = {
    {0x00000040, "DDFXCAPS_BLTSTRETCHX", "Supports stretching of surfaces along the x-axis."},
    {0x00000400, "DDFXCAPS_BLTSTRETCHY", "Supports stretching of surfaces along the y-axis."},
};

// Walked directly by DumpPixelFormat instead of through FLAGS, because some rows need an extra
// value or special handling there. Each mask is a single bit, which that loop relies on: it tests
// for any overlap, not for a full match. The rows are not in bit order, and the dump follows the
// order given here.
const TFlagText kPixelFlags[] = {
    {0x00000002, "DDPF_ALPHA", "The pixel format describes an alpha-only surface."},
    {0x00008000, "DDPF_ALPHAPREMULT", "The color components in the pixel are premultiplied by the alpha value in the pixel."},
    {0x00040000, "DDPF_BUMPLUMINANCE", "The luminance data in the pixel format is valid."},
    {0x00080000, "DDPF_BUMPDUDV", "Bump map dUdV data in the pixel format is valid."},
    {0x00000080, "DDPF_COMPRESSED", "The surface accepts pixel data in the specified format and compresses it during the write operation."},
    {0x00000004, "DDPF_FOURCC", "The FourCC code is valid."},
    {0x00020000, "DDPF_LUMINANCE", "Luminance data in the pixel format is valid."},
    {0x00000800, "DDPF_PALETTEINDEXED1", "The surface is 1-bit color indexed."},
    {0x00001000, "DDPF_PALETTEINDEXED2", "The surface is 2-bit color indexed."},
    {0x00000008, "DDPF_PALETTEINDEXED4", "The surface is 4-bit color indexed."},
    {0x00000020, "DDPF_PALETTEINDEXED8", "The surface is 8-bit color indexed."},
    {0x00000010, "DDPF_PALETTEINDEXEDTO8", "The surface is 1-, 2-, or 4-bit color indexed to an 8-bit palette."},
    {0x00000100, "DDPF_RGBTOYUV", "The surface will accept RGB data and translate it during the write operation to YUV data."},
    {0x00004000, "DDPF_STENCILBUFFER", "The surface contains stencil information along with z-buffer information."},
    {0x00000200, "DDPF_YUV", "The YUV data in the pixel format structure is valid."},
    {0x00000400, "DDPF_ZBUFFER", "The pixel format describes a z-buffer surface."},
    {0x00002000, "DDPF_ZPIXELS", "The surface is in RGBZ format."},
};

// Turns a mask of supported depths into a list of numbers, in which a higher depth has a lower
// bit. For example 0x500 holds 0x400 and 0x100 and becomes "16 32 ". The space after each number
// also separates the list from the bracket that follows it in DumpDeviceDesc; with no known bit
// set the result is empty.
TString DepthBits(uint32_t bits) {
  TString out;
  const struct {
    uint32_t mFlag;
    int mBits;
  } depths[] = {{0x4000, 1}, {0x2000, 2}, {0x1000, 4}, {0x800, 8}, {0x400, 16}, {0x200, 24}, {0x100, 32}};
  for (const auto& d : depths)
    if (bits & d.mFlag) out += TString::Format("%d ", d.mBits);
  return out;
}

}  // namespace

// The four headings are printed even when no bit below them is set, so an empty section in the log
// means that no listed capability was reported. The deeper indent passed to FLAGS keeps the
// entries visually under their heading.
TString DumpPrimCaps(const TSwPrimCaps& caps) {
  TString out;
  out += "  dwMiscCaps \n";
  out += FLAGS(caps.mMiscCaps, kMiscCaps, "    ");
  out += "  dwRasterCaps \n";
  out += FLAGS(caps.mRasterCaps, kRasterCaps, "    ");
  out += "  dwShadeCaps\n";
  out += FLAGS(caps.mShadeCaps, kShadeCaps, "    ");
  out += "  dwTextureCaps\n";
  out += FLAGS(caps.mTextureCaps, kTextureCaps, "    ");
  return out;
}

TString DumpDeviceDesc(const TSwDeviceDesc& d) {
  TString out = "Surface Caps: \n";
  out += FLAGS(d.mDevCaps, kDevCaps, "  ");
  // The temporary string returned by DepthBits lives until the end of the full statement, so its
  // CStr() pointer is still valid while Format reads it. Storing that pointer in a variable first
  // would leave it dangling.
  out += TString::Format("  dwDeviceRenderBitDepth: %s(bit depths the device can render to)\n", DepthBits(d.mRenderBitDepth).CStr());
  out += TString::Format("  dwDeviceZBufferBitDepth: %s(depth-buffer bit depths)\n", DepthBits(d.mZBufferBitDepth).CStr());
  out += TString::Format("  dwMinTextureWidth: %u, dwMinTextureHeight: %u (smallest texture)\n", d.mMinTextureWidth, d.mMinTextureHeight);
  out += TString::Format("  dwMaxTextureWidth: %u, dwMaxTextureHeight: %u (largest texture)\n", d.mMaxTextureWidth, d.mMaxTextureHeight);
  out += TString::Format("  dwMaxTextureRepeat: %u (texture coordinate range)\n", d.mMaxTextureRepeat);
  out += TString::Format("  dwMaxTextureAspectRatio: %u (largest width/height ratio)\n", d.mMaxTextureAspectRatio);
  out += TString::Format("  dwMaxAnisotropy: %u (anisotropic filtering)\n", d.mMaxAnisotropy);
  out += TString::Format("  dvGuardBand: %.1f, %.1f, %.1f, %.1f (screen-space clipping band)\n", d.mGuardBandLeft,
                         d.mGuardBandTop, d.mGuardBandRight, d.mGuardBandBottom);
  out += TString::Format("  dvExtentsAdjust: %.2f (extents adjustment for antialiasing)\n", d.mExtentsAdjust);
  out += "\nTriCaps: \n";
  // Triangles and lines go through the same function, so their two sections have the same layout
  // and can be compared line by line.
  out += DumpPrimCaps(d.mTriCaps);
  out += "\nLineCaps: \n";
  out += DumpPrimCaps(d.mLineCaps);
  return out;
}

TString DumpPixelFormat(const TSwPixelFormat& f) {
  TString out;
  // The literal bits are the 1-, 2- and 4-bit palette flags from kPixelFlags. Pixels of such a
  // format are palette indices, so colour masks would say nothing about them and are left out
  // below.
  const bool indexed = (f.mFlags & (0x800 | 0x1000 | 0x8 | kPfPalette8)) != 0;
  if (f.mFlags & kPfRgb) {
    out += "DDPF_RGB: ";
    // A 16-bit format with masks 0xF800, 0x07E0 and 0x001F and no alpha prints "DDPF_RGB: Bits: 16
    // (R:0000f800) (G:000007e0) (B:0000001f) ". An indexed format stops after the bit count.
    out += TString::Format("Bits: %d ", f.mBitCount);
    if (!indexed) {
      out += TString::Format("(R:%08x) ", f.mRMask);
      out += TString::Format("(G:%08x) ", f.mGMask);
      out += TString::Format("(B:%08x) ", f.mBMask);
      // The alpha mask is shown only when the format declares alpha pixels; without that flag the
      // field is not taken as meaningful.
      if (f.mFlags & kPfAlphaPixels) out += TString::Format("(A:%08x)", f.mAMask);
    }
    out += "\n";
  }
  // For an alpha-only format the bit count field holds the alpha depth, so this line prints the
  // number in place of the table's sentence.
  if (f.mFlags & 0x2) out += TString::Format("DDPF_ALPHA: dwAlphaBitDepth: %d\n", f.mBitCount);
  for (const TFlagText& t : kPixelFlags) {
    // The alpha-only row was already reported above with its depth; without this test it would
    // appear twice.
    if (t.mFlag == 0x2 || !(f.mFlags & t.mFlag)) continue;
    out += TString::Format("\t%s: %s\n", t.mName, t.mText);
    if (t.mFlag == 0x4) out += TString::Format("\t  dwFourCC: %x\n", 0u);
    // The same bit count field is read a third way here, as the luminance depth.
    if (t.mFlag == 0x20000) out += TString::Format("\t  dwLuminanceBitCount: %d\n", f.mBitCount);
  }
  return out;
}

TString DumpSurfaceCaps(uint32_t caps, uint32_t caps2) {
  TString out = FLAGS(caps, kSurfaceCaps, "\t");
  out += FLAGS(caps2, kSurfaceCaps2, "\t");
  return out;
}

// Both ends are printed in hexadecimal without a 0x prefix, and the text ends its own line. A key
// for a single colour shows the same number twice.
TString DumpColorKey(const TSwColorKey& key) { return TString::Format("Color from %x to %x\n", key.mLow, key.mHigh); }

// mFlags tells which members of the description were filled in, and each member is printed only if
// its bit is set, so stale or unset values do not reach the log. The result is plain text built up
// in a fixed order, so two dumps can be compared side by side.
TString DumpSurfaceDesc(const TSwSurfaceDesc& d) {
  TString out;
  const bool w = (d.mFlags & kDescWidth) != 0, h = (d.mFlags & kDescHeight) != 0;
  // A complete size gets the short form, such as "DDSURFACE: (640x480) ". If only one dimension is
  // valid, or neither, the branch below names each valid member separately, so a partial
  // description stays recognisable.
  if (w && h) {
    out += TString::Format("DDSURFACE: (%dx%d) ", d.mWidth, d.mHeight);
    if (d.mFlags & kDescPixelFormat) out += TString::Format("Format: %s", DumpPixelFormat(d.mFormat).CStr());
  } else {
    if (w) out += TString::Format("The dwWidth member is valid. dwWidth: %d\n", d.mWidth);
    if (h) out += TString::Format("The dwHeight member is valid. dwHeight: %d\n", d.mHeight);
    if (d.mFlags & kDescPixelFormat)
      out += TString::Format("The ddpfPixelFormat member is valid. ddpfPixelFormat:\n%s", DumpPixelFormat(d.mFormat).CStr());
  }
  // The pitch is worth a line only when it differs from a tightly packed row. At 640 pixels and 16
  // bits the packed row is 2 * 640 = 1280 bytes, so 1280 prints nothing and 1536 is printed. The
  // division comes first and rounds down: below 8 bits per pixel the packed size counts as 0 and
  // any non-zero pitch is printed.
  if ((d.mFlags & kDescPitch) && d.mPitch != static_cast<int32_t>(d.mFormat.mBitCount / 8) * d.mWidth)
    out += TString::Format("\tlPitch: %d\n", d.mPitch);
  if (d.mFlags & kDescAlphaBitDepth)
    out += TString::Format("\tThe dwAlphaBitDepth member is valid. dwAlphaBitDepth: %d\n", d.mAlphaBitDepth);
  if (d.mFlags & kDescBackBufferCount)
    out += TString::Format("\tThe dwBackBufferCount member is valid. dwBackBufferCount: %d\n", d.mBackBufferCount);
  // Both capability words depend on this one flag, so they are printed together or not at all.
  if (d.mFlags & kDescCaps) out += DumpSurfaceCaps(d.mCaps, d.mCaps2);
  if (d.mFlags & kDescCkDestBlt)
    out += TString::Format("\tThe ddckCKDestBlt member is valid. ddckCKDestBlt: %s\n", DumpColorKey(d.mCkDestBlt).CStr());
  if (d.mFlags & kDescCkDestOverlay)
    out += TString::Format("\tThe ddckCKDestOverlay member is valid. ddckCKDestOverlay: %s\n",
                           DumpColorKey(d.mCkDestOverlay).CStr());
  // Source keys show just the low end of the range, in decimal, unlike the destination keys above,
  // which go through DumpColorKey and show both ends in hexadecimal. Keep this in mind when
  // comparing the two in a log.
  if (d.mFlags & kDescCkSrcBlt)
    out += TString::Format("\tThe ddckCKSrcBlt member is valid. ddckCKSrcBlt: %d\n", d.mCkSrcBlt.mLow);
  if (d.mFlags & kDescCkSrcOverlay)
    out += TString::Format("\tThe ddckCKSrcOverlay member is valid. ddckCKSrcOverlay: %d\n", d.mCkSrcOverlay.mLow);
  if (d.mFlags & kDescLinearSize)
    out += TString::Format("\tThe dwLinearSize member is valid. dwLinearSize: %d\n", d.mLinearSize);
  // The address goes through uintptr_t to unsigned long long so that the argument matches %llx
  // whatever the pointer size of the build.
  if (d.mFlags & kDescLpSurface)
    out += TString::Format("\tThe lpSurface member is valid. lpSurface: %llx\n",
                           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(d.mSurface)));
  if (d.mFlags & kDescMipMapCount)
    out += TString::Format("\tThe dwMipMapCount member is valid. dwMipMapCount: %d\n", d.mMipMapCount);
  // A rate of zero is left out even when the flag marks the member as valid.
  if ((d.mFlags & kDescRefreshRate) && d.mRefreshRate)
    out += TString::Format("\tThe dwRefreshRate member is valid. dwRefreshRate: %d\n", d.mRefreshRate);
  if (d.mFlags & kDescTextureStage)
    out += TString::Format("\tThe dwTextureStage member is valid. dwTextureStage: %d\n", d.mTextureStage);
  return out;
}

// The indent is fixed here so that the five colour-key sections of DumpDriverCaps line up.
TString DumpColorKeyCaps(uint32_t caps) { return FLAGS(caps, kColorKeyCaps, "  "); }

TString DumpDriverCaps(const TSwDriverCaps& c) {
  TString out = "DDCAPS:\n dwCaps:\n";
  out += FLAGS(c.mCaps, kDriverCaps, "  ");
  out += " dwCaps2:\n";
  out += FLAGS(c.mCaps2, kDriverCaps2, "  ");
  out += " dwCKeyCaps:\n";
  out += DumpColorKeyCaps(c.mCKeyCaps);
  // The "--" lines close each colour-key section. These sections often hold no entries and
  // otherwise print the same sentence, so the separators and headings are all that tells them
  // apart in the log.
  out += "--\n dwSVBCKeyCaps:\n";
  out += DumpColorKeyCaps(c.mSvbCKeyCaps);
  out += "--\n dwVSBCKeyCaps:\n";
  out += DumpColorKeyCaps(c.mVsbCKeyCaps);
  out += "--\n dwSSBCKeyCaps:\n";
  out += DumpColorKeyCaps(c.mSsbCKeyCaps);
  out += "--\n dwNLVBCKeyCaps:\n";
  out += DumpColorKeyCaps(c.mNlvbCKeyCaps);
  out += " dwFXCaps:\n";
  out += FLAGS(c.mFxCaps, kFxCaps, "  ");
  return out;
}
