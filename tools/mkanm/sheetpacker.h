// Shelf packing of frame rectangles into one picture sheet.
#pragma once

#include <cstdint>
#include <vector>

namespace mkanm {

struct PackedRect {
  int32_t w = 0, h = 0;  // in
  int32_t x = 0, y = 0;  // out
};

// Places every rectangle without overlap in a sheet at most maxWidth wide (wider only when one
// rectangle is); returns false when the sheet would exceed maxWidth x maxHeight.
bool PackSheet(std::vector<PackedRect>& rects, int32_t maxWidth, int32_t maxHeight, int32_t& sheetWidth,
               int32_t& sheetHeight);

}  // namespace mkanm
