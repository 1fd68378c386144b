// Fuzz target: arbitrary paths through both scan forms of the rasteriser. A plain fill and the
// same path behind an empty fill group (which takes the general edge list) must give the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vecrasterizer.h"

namespace {

struct Line {
  float mX1, mX2, mY;
  uint32_t mColor;
  bool operator==(const Line&) const = default;
};

struct CaptureDevice : TTextDevice {
  void DrawLines(const TTextVertex* v, int count) override {
    for (int i = 0; i + 1 < count; i += 2) mLines.push_back(Line{v[i].mX, v[i + 1].mX, v[i].mY, v[i].mDiffuse});
  }
  std::vector<Line> mLines;
};

// Up to 256 path units at up to 4 quarter pixels a unit, rotated, stays inside the 800-pixel row.
std::vector<Line> Draw(const std::vector<uint8_t>& path, const uint8_t* setup, bool extensions) {
  CaptureDevice device;
  TVecRasterizer r(&device);
  r.SetProcessorExtensions(extensions);
  r.SetSlotColor(1, TTextColor{1, 1, 1, 1}, 1.0f);
  r.SetPen(400, 300);
  r.SetScale(0.05f + float(setup[0]) / 64.0f, 0.05f + float(setup[1]) / 64.0f);
  r.SetItalic(setup[2] & 1);
  if (setup[2] & 2) r.SetRotation(0.8f, (setup[2] & 4) ? -0.6f : 0.6f);
  r.DrawPath(path.data(), setup[3] & 15, (setup[3] >> 4) & 15, false);
  r.Finish();
  return device.mLines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Coordinates are clamped to +-256 units; commands other than drawing ones end the path.
  std::vector<uint8_t> plain{kPathLeftFill, 1};  // a new group clears the slots
  for (size_t i = 4; i < size;) {
    const uint8_t cmd = data[i++];
    if (cmd == kPathLeftFill && i < size) {
      plain.push_back(cmd);
      plain.push_back(data[i++] & 1);
      continue;
    }
    const size_t operands = cmd == kPathMoveTo || cmd == kPathLineTo ? 4 : cmd == kPathCurveTo ? 8 : 0;
    if (operands == 0 || i + operands > size) break;
    plain.push_back(cmd);
    for (size_t k = 0; k < operands; k += 2) {
      const int16_t v = int16_t(uint16_t(data[i + k] | (data[i + k + 1] << 8))) % (256 * 128);
      plain.push_back(uint8_t(uint16_t(v) & 0xFF));
      plain.push_back(uint8_t(uint16_t(v) >> 8));
    }
    i += operands;
  }
  plain.push_back(kPathEnd);
  std::vector<uint8_t> grouped{kPathNewGroup};
  grouped.insert(grouped.end(), plain.begin(), plain.end());
  const std::vector<Line> fast = Draw(plain, data, true), portable = Draw(plain, data, false),
                          general = Draw(grouped, data, true);
  if (fast != portable || fast != general) std::abort();
  return 0;
}
