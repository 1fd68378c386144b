// Vector font (".mvec"): glyph records, outlines and line metrics, held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Process-wide margins of the line box and the descent rule; set before any font loads.
void SetVectorFontMetrics(float topMargin, float bottomMargin, bool descentFromY);
// Share of the line box that ascent plus descent fill: 1 - top margin - bottom margin.
float GetFontHeightFactor();

class TVectorFont {
public:
  // Parses the file; a malformed file leaves the font empty (no glyphs, IsValid false).
  explicit TVectorFont(std::vector<uint8_t> data);

  // False when the file was rejected or the font has no usable height.
  bool IsValid() const { return mValid; }
  int GetGlyphCount() const { return mGlyphCount; }

  // Index of the glyph of a character code, -1 when absent.
  int FindGlyph(uint32_t code) const;
  float GetAdvance(int index) const;
  float GetMinX(int index) const;
  float GetMaxX(int index) const;
  float GetMinY(int index) const;
  float GetMaxY(int index) const;
  // Path of the glyph (checked at load to end inside the file); null out of range.
  const uint8_t* GetOutline(int index) const;
  float GetGlyphScale(int index) const;

  float GetAscent() const { return mAscent; }
  float GetDescent() const { return mDescent; }
  // Top (true) or bottom margin in font units.
  float GetMargin(bool top) const;

  // Checks that a path starting at data[offset] ends with command 8 inside size bytes.
  static bool IsPathInside(const uint8_t* data, size_t size, size_t offset);

private:
  static constexpr size_t kHeaderSize = 12;
  static constexpr size_t kRecordSize = 18;

  bool Parse();
  int16_t RecordS16(int index, size_t field) const;
  bool InRange(int index) const { return index >= 0 && index < mGlyphCount; }

  std::vector<uint8_t> mData;
  int mGlyphCount = 0;
  std::vector<uint32_t> mCodes;
  std::vector<float> mFitFactors;
  float mAscent = 0;
  float mDescent = 0;
  bool mValid = false;
};
