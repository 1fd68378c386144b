// libFuzzer target: the ".xml" animation reader on arbitrary text.
#include <cstddef>
#include <cstdint>

#include "animationdef.h"
#include "debug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (LogSetFallbackPath("/dev/null"), true);
  (void)quiet;
  TAnimationDef def("fuzz.xml");
  ReadAnimationXml(reinterpret_cast<const char*>(data), size, def);
  if (def.mFrameCount != static_cast<int32_t>(def.mFrames.size())) __builtin_trap();
  return 0;
}
