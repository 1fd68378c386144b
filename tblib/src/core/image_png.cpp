// The PNG reader on libpng: 8-bit channels, palette and grey expanded (or indices kept), filler,
// blue-green-red order and gamma to a 2.2 screen. Library errors unwind to the reader.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "imagereaders.h"

namespace {
// Loads a PNG file through libpng into a square buffer, as four-byte pixels or, on request, as
// palette indices. ReadPngFile checks the signature and owns the file and the libpng structures,
// while Decode does the reading. A libpng error during Decode comes here and jumps back to the
// setjmp there, because libpng does not allow an error handler to return. Cleanup therefore stays
// in ReadPngFile, which also empties the buffer after a failure.
void OnPngError(png_structp png, png_const_charp message) {
  std::fprintf(stderr, "libpng error: %s\n", message);
  std::longjmp(png_jmpbuf(png), 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything that must survive a longjmp lives outside the jumping frame.
struct TPngRead {
  FILE* mFile = nullptr;
  png_structp mPng = nullptr;
  png_infop mInfo = nullptr;
  // Pointers into the output's mPixels, one per image row; they own nothing.
  std::vector<png_bytep> mRows;
  std::vector<uint8_t> mPaletteRgb;
  std::vector<png_color> mPalette;
};

bool Decode(TPngRead& r, TImageBuffer& out, const TString& paletteFile, bool wantPalette, bool keepIndices) {
  // Returns 0 when first called and 1 after a jump from OnPngError, so it must precede the libpng
  // calls that can fail.
  if (setjmp(png_jmpbuf(r.mPng))) return false;
  png_init_io(r.mPng, r.mFile);
  // ReadPngFile has already consumed the 8 signature bytes, so libpng must not expect them again.
  png_set_sig_bytes(r.mPng, 8);
  // A larger image makes png_read_info fail, before any buffer is sized from its header.
  png_set_user_limits(r.mPng, kMaxImageSide, kMaxImageSide);
  png_read_info(r.mPng, r.mInfo);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(r.mPng, r.mInfo, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
  bool isPalette = colorType == PNG_COLOR_TYPE_PALETTE;

  // Recolour the image's palette from a RIFF palette file.
  png_colorp palette = nullptr;
  int paletteSize = 0;
  bool hasPalette = png_get_PLTE(r.mPng, r.mInfo, &palette, &paletteSize) != 0 && paletteSize > 0;
  if (hasPalette && !paletteFile.IsEmpty() && ReadRiffPalette(paletteFile, r.mPaletteRgb)) {
    // Setting the palette frees the old one: work on a copy.
    r.mPalette.assign(palette, palette + paletteSize);
    int n = static_cast<int>(r.mPaletteRgb.size() / 3);
    // Extra file entries are ignored and missing ones keep the image's colours: a 256-entry file
    // changes just the 16 entries of a 16-colour image.
    if (n > paletteSize) n = paletteSize;
    for (int i = 0; i < n; ++i) {
      r.mPalette[static_cast<size_t>(i)].red = r.mPaletteRgb[static_cast<size_t>(i) * 3];
      r.mPalette[static_cast<size_t>(i)].green = r.mPaletteRgb[static_cast<size_t>(i) * 3 + 1];
      r.mPalette[static_cast<size_t>(i)].blue = r.mPaletteRgb[static_cast<size_t>(i) * 3 + 2];
    }
    png_set_PLTE(r.mPng, r.mInfo, r.mPalette.data(), paletteSize);
    // The earlier pointer is stale after the set, and the code below reads colours through it.
    png_get_PLTE(r.mPng, r.mInfo, &palette, &paletteSize);
  }

  bool transparentEntry = false;
  png_bytep trans = nullptr;
  int transCount = 0;
  bool hasTrans = png_get_tRNS(r.mPng, r.mInfo, &trans, &transCount, nullptr) != 0;
  // Entries are packed as alpha, red, green, blue from the top byte: opaque 1, 2, 3 becomes
  // 0xFF010203. Slots beyond the image's palette stay opaque black.
  if (hasPalette && wantPalette) {
    out.mPalette.assign(256, 0);
    for (int i = 0; i < paletteSize && i < 256; ++i)
      out.mPalette[static_cast<size_t>(i)] =
          static_cast<uint32_t>(palette[i].red) << 16 | static_cast<uint32_t>(palette[i].green) << 8 | palette[i].blue;
    // The transparency chunk may list fewer entries than the palette; the rest are opaque. In
    // other image types it holds a colour, not a list of alphas.
    int alphas = (hasTrans && isPalette) ? transCount : 0;
    for (int i = 0; i < 256; ++i) {
      uint32_t alpha = i < alphas ? trans[i] : 255u;
      if (alpha != 255) transparentEntry = true;
      out.mPalette[static_cast<size_t>(i)] |= alpha << 24;
    }
  }

  bool indices = keepIndices && isPalette;
  // These calls just register conversions, so all of them must come before png_read_update_info,
  // which applies them to the reported format.
  if (depth == 16) png_set_strip_16(r.mPng);
  if (isPalette && !indices) png_set_palette_to_rgb(r.mPng);
  if (depth < 8) {
    // Packing gives each index its own byte with its value unchanged, whereas expanding would
    // scale grey levels to the full range.
    if (indices) png_set_packing(r.mPng);
    else png_set_expand(r.mPng);
  }
  if (hasTrans && !indices) png_set_tRNS_to_alpha(r.mPng);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.mPng);
  if (!indices) {
    // Adds a fourth byte of 255 where there is no alpha channel; existing alpha is kept.
    png_set_filler(r.mPng, 255, PNG_FILLER_AFTER);
    png_set_bgr(r.mPng);
  }
  double gamma = 0.0;
  // Files without a gamma chunk are left uncorrected.
  if (png_get_gAMA(r.mPng, r.mInfo, &gamma)) png_set_gamma(r.mPng, 2.2, gamma);
  png_read_update_info(r.mPng, r.mInfo);
  int newType = png_get_color_type(r.mPng, r.mInfo);

  if (isPalette) {
    // Kept indices have no alpha channel, so the palette entries decide. They are examined just
    // when the palette was requested.
    out.mHasAlpha = (newType & PNG_COLOR_MASK_ALPHA) != 0 || (indices && transparentEntry);
  } else {
    // A transparent-colour chunk becomes an alpha channel, so it is reported as alpha too.
    out.mHasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrans;
  }
  // A 100 by 60 image gets side 128: four-byte rows start 512 bytes apart, and the area outside
  // the image stays zero.
  int32_t side = ImageBufferSide(static_cast<int32_t>(width), static_cast<int32_t>(height));
  size_t rowBytes = indices ? static_cast<size_t>(side) : static_cast<size_t>(side) * 4;
  // libpng writes this many bytes per row, so a longer row would run past its slot.
  if (png_get_rowbytes(r.mPng, r.mInfo) > rowBytes) return false;
  out.mChannels = png_get_channels(r.mPng, r.mInfo);
  out.mPixels.assign(rowBytes * static_cast<size_t>(side), 0);
  r.mRows.resize(height);
  // Rows are decoded straight into mPixels, which must not be resized until the read is done.
  for (png_uint_32 y = 0; y < height; ++y) r.mRows[y] = out.mPixels.data() + y * rowBytes;
  png_read_image(r.mPng, r.mRows.data());
  png_read_end(r.mPng, nullptr);
  out.mWidth = static_cast<int32_t>(width);
  out.mHeight = static_cast<int32_t>(height);
  out.mSide = side;
  out.mIndices = indices;
  return true;
}
}  // namespace

// Returns 1 on success and 0 on failure; the buffer is reset first, so old content never survives
// a failed load.
int ReadPngFile(const TString& path, TImageBuffer& out, const TString& paletteFile, bool wantPalette,
                bool keepIndices) {
  out = TImageBuffer();
  if (path.IsEmpty()) return 0;
  TPngRead r;
  r.mFile = std::fopen(path.CStr(), "rb");
  if (!r.mFile) return 0;
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, r.mFile) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(r.mFile);
    return 0;
  }
  r.mPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (r.mPng) r.mInfo = png_create_info_struct(r.mPng);
  bool ok = r.mPng && r.mInfo && Decode(r, out, paletteFile, wantPalette, keepIndices);
  // Runs after success and failure alike, including when just one of the two structures could be
  // created.
  png_destroy_read_struct(r.mPng ? &r.mPng : nullptr, r.mInfo ? &r.mInfo : nullptr, nullptr);
  std::fclose(r.mFile);
  // An error midway can leave a partly filled buffer, which callers must not see.
  if (!ok) out = TImageBuffer();
  return ok ? 1 : 0;
}

bool LoadPngImage(const TString& path, TImageBuffer& out, const TString& paletteFile, bool wantPalette,
                  bool keepIndices) {
  return ReadPngFile(path, out, paletteFile, wantPalette, keepIndices) == 1;
}
