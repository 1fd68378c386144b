// Fuzz target: PNG, JPEG and RIFF palette readers on arbitrary bytes (selected by the first byte).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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
  switch (data[0] % 4) {
    case 0: LoadPngImage(path.c_str(), image, TString(), false, false); break;
    case 1: LoadPngImage(path.c_str(), image, path.c_str(), true, true); break;
    case 2: LoadJpegImage(path.c_str(), image); break;
    default: ReadRiffPalette(path.c_str(), rgb); break;
  }
  return 0;
}
