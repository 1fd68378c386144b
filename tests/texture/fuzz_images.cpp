// Fuzz target: PNG, JPEG and RIFF palette readers on arbitrary bytes (the first byte, or
// TB_FUZZ_READER, picks the reader).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imagereaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::string path = "/tmp/tb_fuzz_image_" + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  TImageBuffer image;
  std::vector<uint8_t> rgb;
  // TB_FUZZ_READER=0..3 keeps one reader (PNG, palettized PNG with a palette file, JPEG, palette).
  static const char* only = std::getenv("TB_FUZZ_READER");
  int mode = only ? std::atoi(only) : data[0];
  switch (mode % 4) {
    case 0: LoadPngImage(path.c_str(), image, TString(), false, false); break;
    case 1: LoadPngImage(path.c_str(), image, path.c_str(), true, true); break;
    case 2: LoadJpegImage(path.c_str(), image); break;
    default: ReadRiffPalette(path.c_str(), rgb); break;
  }
  return 0;
}
