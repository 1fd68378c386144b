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
  for (int i = 0; i < font.GetGlyphCount() && i < 64; ++i) {
    font.GetAdvance(i);
    // Plain fill, then with an outline stroke and italic (the edge-list scan), uncached.
    r.SetScale(0.3f + 0.1f * float(i & 7), 0.3f);
    r.SetStrokeWidth(0, 0.0f);
    r.SetItalic(false);
    r.DrawPath(font.GetOutline(i), i & 3, 1, false);
    r.SetStrokeWidth(0, 1.0f);
    r.SetItalic(true);
    r.DrawPath(font.GetOutline(i), 0, 0, false);
  }
  r.Finish();
  return 0;
}
