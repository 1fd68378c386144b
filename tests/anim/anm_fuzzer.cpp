// libFuzzer target: the ".anm" reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "animationdef.h"
#include "debug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (LogSetFallbackPath("/dev/null"), true);
  (void)quiet;
  TAnimationDef def("fuzz.anm");
  if (ReadAnimationBinary(data, size, def)) {
    // Whatever loaded is consistent with its counts.
    if (def.mFrameCount != static_cast<int32_t>(def.mFrames.size())) __builtin_trap();
    for (const TAnimFrame& f : def.mFrames)
      if (f.mAnchorCount != static_cast<int32_t>(f.mAnchors.size())) __builtin_trap();
  }
  return 0;
}
