// Shelf packing: tallest rectangles first, rows left to right, a new row when one is full.
#include "sheetpacker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mkanm {

// Picks a power-of-two width from the total area, clamps it, then fills rows in order of falling
// height. Positions are written back into the caller's entries, whose order does not change.
bool PackSheet(std::vector<PackedRect>& rects, int32_t maxWidth, int32_t maxHeight, int32_t& sheetWidth,
               int32_t& sheetHeight) {
  int64_t area = 0;
  int32_t widest = 1;
  for (const PackedRect& r : rects) {
    area += static_cast<int64_t>(r.w) * r.h;
    widest = std::max(widest, r.w);
  }
  // Ten 100 x 100 frames cover 100000 pixels: 256 squared is too small, so the width becomes 512.
  int32_t width = 1;
  while (width < widest || static_cast<int64_t>(width) * width < area) width *= 2;
  // The limit gives way to a rectangle wider than maxWidth.
  width = std::max(widest, std::min(width, maxWidth));

  std::vector<size_t> order(rects.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorting indices keeps rects in place; stability makes equal heights keep their input order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rects[a].h > rects[b].h; });
  int32_t x = 0, y = 0, rowHeight = 0, usedWidth = 0;
  for (size_t i : order) {
    PackedRect& r = rects[i];
    if (x > 0 && x + r.w > width) {
      y += rowHeight;
      x = 0;
      rowHeight = 0;
    }
    r.x = x;
    r.y = y;
    x += r.w;
    usedWidth = std::max(usedWidth, x);
    rowHeight = std::max(rowHeight, r.h);
  }
  // Empty input still gives a 1 x 1 sheet.
  sheetWidth = std::max(usedWidth, 1);
  sheetHeight = std::max(y + rowHeight, 1);
  return sheetWidth <= std::max(maxWidth, widest) && sheetHeight <= maxHeight;
}

}  // namespace mkanm
