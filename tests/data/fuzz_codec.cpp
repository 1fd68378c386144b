// Fuzz target: decoding arbitrary text and binary data with the data codec.
#include <cstddef>
#include <cstdint>
#include <string>

#include "datacodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TDataCodec codec(DataCodecConfigKey());
  size_t need = codec.Decode(data, size, nullptr, 0, true);
  std::string out(need, '\0');
  codec.Decode(data, size, out.data(), out.size(), true);
  codec.Decode(data, size, nullptr, 0, false);
  std::string text(reinterpret_cast<const char*>(data), size);
  codec.DecodeString(text.c_str());
  return 0;
}
