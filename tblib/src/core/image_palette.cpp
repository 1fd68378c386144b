// RIFF palette files and the buffer-side rule shared by the image readers.
#include <cstdio>
#include <cstring>

#include "imagereaders.h"

int32_t ImageBufferSide(int32_t width, int32_t height) {
  int32_t larger = width > height ? width : height;
  int32_t side = 1;
  while (side < larger) side *= 2;
  return side;
}

bool ReadRiffPalette(const TString& path, std::vector<uint8_t>& rgb) {
  rgb.clear();
  FILE* f = std::fopen(path.CStr(), "rb");
  if (!f) return false;
  uint8_t header[24];
  bool ok = std::fread(header, 1, sizeof header, f) == sizeof header && std::memcmp(header, "RIFF", 4) == 0;
  if (ok) {
    // A signed size, as stored; worked in 64 bits so the subtraction below cannot overflow.
    int64_t size = static_cast<int32_t>(header[16] | header[17] << 8 | header[18] << 16 |
                                        static_cast<uint32_t>(header[19]) << 24);
    // The data chunk holds the version/count word and then the entries.
    int64_t count = (size - 4) / 4;
    if (count < 0) count = 0;
    if (count > 256) count = 256;
    for (int64_t i = 0; i < count; ++i) {
      uint8_t entry[4];
      if (std::fread(entry, 1, 4, f) != 4) break;  // never past the bytes present
      rgb.push_back(entry[0]);
      rgb.push_back(entry[1]);
      rgb.push_back(entry[2]);
    }
  }
  std::fclose(f);
  return ok;
}
