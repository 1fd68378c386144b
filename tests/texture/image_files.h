// Small image and palette files written by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// color type as libpng's PNG_COLOR_TYPE_*; pixels are the file's channel bytes row by row.
bool WritePng(const std::string& path, int width, int height, int colorType, const std::vector<uint8_t>& pixels,
              const std::vector<uint8_t>& paletteRgb = {}, const std::vector<uint8_t>& trans = {},
              const std::vector<uint16_t>& transColor = {});
bool WriteJpeg(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b);
// A RIFF palette whose data chunk size field is `chunkSize`, with the given entries (r, g, b).
bool WriteRiffPalette(const std::string& path, uint32_t chunkSize, const std::vector<uint8_t>& rgb);
