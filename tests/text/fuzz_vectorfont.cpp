// Fuzz target: the ".mvec" reader and the rasteriser drawing every glyph it accepts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vecrasterizer.h"
#include "vectorfont.h"

namespace {
struct NullDevice : TTextDevice {
  void DrawLines(const TTextVertex*, int) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVectorFont font(std::vector<uint8_t>(data, data + size));
  if (!font.IsValid()) return 0;
  NullDevice device;
  TVecRasterizer r(&device);
  r.SetScale(0.3f, 0.3f);
  r.SetStrokeWidth(0, 1.0f);
  for (int i = 0; i < font.GetGlyphCount() && i < 64; ++i) {
    font.GetAdvance(i);
    r.DrawPath(font.GetOutline(i), 0, 0);
  }
  r.Finish();
  return 0;
}
