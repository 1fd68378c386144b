// Fuzz target: markup parsing and layout of arbitrary text, drawn through the rasteriser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "textfixture.h"
#include "textgraphic.h"

namespace {
// Lays out each input as markup in a 120 by 80 box, draws it to a device that discards the lines,
// then asks for a link and the scroll limit.
struct NullDevice : TTextDevice {
  void DrawLines(const TTextVertex*, int) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (texttest::MakeFontFolder("fuzz_markup"), true);
  (void)ready;
  const TString text(reinterpret_cast<const char*>(data), int(size));
  // Alignment flags come from the low bits of the length, leaving every byte as text.
  TTextGraphic g(text, 120, 80, int(size & 15), "box.mvec", 20, TTextColor{1, 1, 1, 1});
  NullDevice device;
  TVecRasterizer r(&device);
  g.Draw(r, TTextRect{0, 0, 120, 80}, 1.0f, 0, 1.0f);
  g.GetLinkAt(TTextPoint{10, 10}, 0);
  if (g.GetRawBounds().mY1 == 0) g.GetMaxScroll(1.0f, 0);
  return 0;
}
