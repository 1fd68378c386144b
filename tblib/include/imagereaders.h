// Image and palette readers: PNG (libpng) and JPEG (libjpeg) into square power-of-two buffers,
// and RIFF palette files.
#pragma once

#include <cstdint>
#include <vector>

#include "tstring.h"

// The picture sits in the top-left corner of a side x side buffer, side the smallest power of two
// not below the larger of width and height. 32-bit pixels are bytes blue, green, red, alpha; an
// index buffer holds one palette index per pixel.
struct TImageBuffer {
  std::vector<uint8_t> mPixels;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mSide = 0;
  int32_t mChannels = 0;
  bool mHasAlpha = false;
  bool mIndices = false;          // one byte per pixel (a palettized image kept as indices)
  std::vector<uint32_t> mPalette; // 256 entries 0xAARRGGBB when asked for and the image has one
};

// Larger pictures are refused (their buffers would not fit comfortably in memory).
constexpr int32_t kMaxImageSide = 8192;

int32_t ImageBufferSide(int32_t width, int32_t height);

bool LoadJpegImage(const TString& path, TImageBuffer& out);
// paletteFile: a RIFF palette recolouring the image's palette (empty for none); wantPalette: hand
// back the palette table; keepIndices: keep a palettized image as indices.
bool LoadPngImage(const TString& path, TImageBuffer& out, const TString& paletteFile, bool wantPalette,
                  bool keepIndices);
// 1 on success, 0 on failure (the buffer is then empty).
int ReadPngFile(const TString& path, TImageBuffer& out, const TString& paletteFile, bool wantPalette,
                bool keepIndices);

// Reads the colours of a RIFF palette file: red, green, blue per entry, at most 256 and never past
// the bytes present. False when the file does not open or does not start with "RIFF".
bool ReadRiffPalette(const TString& path, std::vector<uint8_t>& rgb);
