// Small image and palette files written by the tests themselves.
#include "image_files.h"

#include <cstdio>

#include <jpeglib.h>
#include <png.h>

// Writes image and palette files with known content, using libpng, libjpeg and, for RIFF, plain
// byte writes. Each function replaces the file at the path and returns false if it cannot be
// opened; WritePng also returns false when libpng reports an error. In WritePng the palette and
// transparency must be set before png_write_info, which puts them in the file ahead of the rows,
// and the pixels must hold height x width x channels bytes, as they are read without a size check.
bool WritePng(const std::string& path, int width, int height, int colorType, const std::vector<uint8_t>& pixels,
              const std::vector<uint8_t>& paletteRgb, const std::vector<uint8_t>& trans,
              const std::vector<uint16_t>& transColor) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng jumps back here when a later call fails, so the structs
  // and the file are released in one place.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // The bound i + 2 drops an incomplete triple at the end.
  for (size_t i = 0; i + 2 < paletteRgb.size(); i += 3) palette.push_back({paletteRgb[i], paletteRgb[i + 1], paletteRgb[i + 2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // One alpha per palette entry, from entry 0 on. The list may be shorter than the palette: {0,
  // 128} with four colours leaves entries 2 and 3 opaque.
  if (!trans.empty()) png_set_tRNS(png, info, trans.data(), static_cast<int>(trans.size()), nullptr);
  if (!transColor.empty()) {
    png_color_16 c{};
    c.red = transColor[0];
    c.green = transColor.size() > 1 ? transColor[1] : 0;
    c.blue = transColor.size() > 2 ? transColor[2] : 0;
    // The first value fills both red and gray, so a single value serves a grey image and three
    // serve an RGB one.
    c.gray = transColor[0];
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  png_write_info(png, info);
  // Bytes per pixel at 8 bits a channel; palette indices and plain grey take one. A 300-pixel RGB
  // row is thus 900 bytes.
  int channels = colorType == PNG_COLOR_TYPE_RGBA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3
                 : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<uint8_t*>(pixels.data()) + static_cast<size_t>(y) * static_cast<size_t>(width * channels));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// Makes a picture of one colour, so a single row buffer serves for each scanline. The codec is
// lossy, so readers should compare with a tolerance.
bool WriteJpeg(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; they also set a quality,
  // so the wanted one has to come after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    row[static_cast<size_t>(x) * 3] = r;
    row[static_cast<size_t>(x) * 3 + 1] = g;
    row[static_cast<size_t>(x) * 3 + 2] = b;
  }
  for (int y = 0; y < height; ++y) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(f);
  return true;
}

// The chunk size is written as given and need not match the entries, which lets a test make a file
// that claims more than it holds.
bool WriteRiffPalette(const std::string& path, uint32_t chunkSize, const std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  std::fwrite("RIFF", 1, 4, f);
  // The outer size counts the form type (4), the chunk header (8) and the chunk data. Two entries
  // with a chunk size of 12 give 24.
  u32(chunkSize + 12);
  std::fwrite("PAL data", 1, 8, f);
  u32(chunkSize);
  // The entry count comes from the real data, low byte first: 256 entries give the bytes 0, 1.
  uint8_t version[4] = {0, 3, static_cast<uint8_t>(rgb.size() / 3), static_cast<uint8_t>((rgb.size() / 3) >> 8)};
  std::fwrite(version, 1, 4, f);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    uint8_t e[4] = {rgb[i], rgb[i + 1], rgb[i + 2], 0};
    std::fwrite(e, 1, 4, f);
  }
  std::fclose(f);
  return true;
}
