// Reader of ".mvec" vector fonts: validates the file and derives the line metrics.
#include "vectorfont.h"

#include <algorithm>
#include <cstring>

#include "debug.h"

namespace {

// Checks the raw bytes of a vector font once, then answers glyph queries straight from the stored
// records. The constructor runs Parse, which validates the layout first and only then derives
// ascent, descent and a fit factor per glyph. Codes are copied out for binary search; the other
// glyph fields are decoded by index on demand. The margin settings are shared by all fonts.
constexpr float kUnit = 1.0f / 128.0f;  // font units per stored value

float gTopMargin = 0.15f;
float gBottomMargin = 0.05f;
bool gDescentFromY = false;

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Record field offsets.
constexpr size_t kFieldCode = 0;
constexpr size_t kFieldMinX = 4;
constexpr size_t kFieldMaxX = 6;
constexpr size_t kFieldMinY = 8;
constexpr size_t kFieldMaxY = 10;
constexpr size_t kFieldAdvance = 12;
constexpr size_t kFieldOutline = 14;

}  // namespace

// Call before building a font: descent and fit factors are computed during Parse and keep the old
// settings. The margins are fractions of the line height and must sum to less than 1, since
// GetMargin divides by what remains.
void SetVectorFontMetrics(float topMargin, float bottomMargin, bool descentFromY) {
  gTopMargin = topMargin;
  gBottomMargin = bottomMargin;
  gDescentFromY = descentFromY;
}

float GetFontHeightFactor() { return 1.0f - gTopMargin - gBottomMargin; }

TVectorFont::TVectorFont(std::vector<uint8_t> data) : mData(std::move(data)) {
  mValid = Parse();
  if (!mValid) {
    mGlyphCount = 0;
    mCodes.clear();
    mFitFactors.clear();
    mAscent = mDescent = 0;
  }
}

bool TVectorFont::IsPathInside(const uint8_t* data, size_t size, size_t offset) {
  // Operand bytes of commands 1 to 8.
  static const int kOperands[9] = {0, 0, 1, 1, 4, 4, 8, 3, 0};
  size_t pos = offset;
  while (pos < size) {
    uint8_t cmd = data[pos++];
    if (cmd < 1 || cmd > 8) return true;  // an unknown command ends the path
    if (cmd == 8) return true;
    // pos never exceeds size here, so the subtraction cannot wrap. Command 6 takes 8 operand
    // bytes, so with 7 left the path is refused.
    if (size - pos < size_t(kOperands[cmd])) return false;
    pos += kOperands[cmd];
  }
  return false;
}

bool TVectorFont::Parse() {
  bool ok = mData.size() >= 4 && std::memcmp(mData.data(), "MVC4", 4) == 0;
  if (!ok) {
    ASSERT(ok);
    return false;
  }
  if (mData.size() < kHeaderSize) {
    LogPrintf("Font file too short for its header");
    return false;
  }
  const size_t count = ReadU16(&mData[4]);
  if ((mData.size() - kHeaderSize) / kRecordSize < count) {
    LogPrintf("Font file too short for its %u glyph records", unsigned(count));
    return false;
  }
  mGlyphCount = int(count);
  mCodes.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* rec = &mData[kHeaderSize + i * kRecordSize];
    mCodes[i] = ReadU32(rec + kFieldCode);
    // Strictly rising codes keep FindGlyph's binary search valid and rule out duplicates.
    if (i > 0 && mCodes[i] <= mCodes[i - 1]) {
      LogPrintf("Font glyph records are not sorted by code (record %u)", unsigned(i));
      return false;
    }
    // GetOutline later returns this position without a length, so the path's end must be proven
    // here.
    if (!IsPathInside(mData.data(), mData.size(), ReadU32(rec + kFieldOutline))) {
      LogPrintf("Font glyph outline of code %u lies outside the file", unsigned(mCodes[i]));
      return false;
    }
  }

  // Ascent from the top of 'W'; without one, from the tallest ASCII glyph.
  int w = FindGlyph('W');
  // Y grows downward from the baseline, so the negated minimum is the height above it.
  if (w >= 0) {
    mAscent = -GetMinY(w);
  } else {
    mAscent = 0;
    for (int i = 0; i < mGlyphCount && mCodes[i] < 128; ++i) mAscent = std::max(mAscent, -GetMinY(i));
  }
  int y = gDescentFromY ? FindGlyph('y') : -1;
  if (y >= 0) {
    mDescent = GetMaxY(y);
  } else {
    mDescent = 0;
    for (int i = 0; i < mGlyphCount && mCodes[i] < 128; ++i)
      if (mCodes[i] != '_') mDescent = std::max(mDescent, GetMaxY(i));
  }
  if (!(mAscent + mDescent > 0)) {
    LogPrintf("Font has no height (no glyph reaches above or below the baseline)");
    return false;
  }

  const float top = GetMargin(true);
  const float bottom = GetMargin(false);
  mFitFactors.resize(count);
  for (int i = 0; i < mGlyphCount; ++i) {
    float u = -GetMinY(i) / (top + mAscent);
    float v = GetMaxY(i) / (bottom + mDescent);
    // A zero ascent or descent line divides by zero above; such glyphs are left unscaled.
    if (!(u <= 1) && !(u > 1)) u = 0;
    // Both comparisons are false only for NaN, the result of 0 / 0.
    if (!(v <= 1) && !(v > 1)) v = 0;
    // The worse overshoot decides. If top + mAscent is 0.85 and the glyph rises 1.0, u is about
    // 1.18 and the factor 0.85, provided v is smaller.
    mFitFactors[i] = (u > 1 || v > 1) ? 1.0f / std::max(u, v) : 1.0f;
  }
  return true;
}

// Does no range check, so callers test the index first. The cast restores negative values.
int16_t TVectorFont::RecordS16(int index, size_t field) const {
  return int16_t(ReadU16(&mData[kHeaderSize + size_t(index) * kRecordSize + field]));
}

int TVectorFont::FindGlyph(uint32_t code) const {
  auto it = std::lower_bound(mCodes.begin(), mCodes.end(), code);
  if (it == mCodes.end() || *it != code) return -1;
  return int(it - mCodes.begin());
}

float TVectorFont::GetAdvance(int index) const { return InRange(index) ? RecordS16(index, kFieldAdvance) * kUnit : 0; }
float TVectorFont::GetMinX(int index) const { return InRange(index) ? RecordS16(index, kFieldMinX) * kUnit : 0; }
float TVectorFont::GetMaxX(int index) const { return InRange(index) ? RecordS16(index, kFieldMaxX) * kUnit : 0; }
float TVectorFont::GetMinY(int index) const { return InRange(index) ? RecordS16(index, kFieldMinY) * kUnit : 0; }
float TVectorFont::GetMaxY(int index) const { return InRange(index) ? RecordS16(index, kFieldMaxY) * kUnit : 0; }

const uint8_t* TVectorFont::GetOutline(int index) const {
  if (!InRange(index)) return nullptr;
  return mData.data() + ReadU32(&mData[kHeaderSize + size_t(index) * kRecordSize + kFieldOutline]);
}

float TVectorFont::GetGlyphScale(int index) const { return InRange(index) ? mFitFactors[size_t(index)] : 1.0f; }

// Ascent and descent fill the part of the line the margins leave. With 0.7 + 0.1 and the default
// factor of 0.8, the line is 1.0 high, its top margin 0.15 and its bottom margin 0.05.
float TVectorFont::GetMargin(bool top) const {
  const float h = (mAscent + mDescent) / GetFontHeightFactor();
  return h * (top ? gTopMargin : gBottomMargin);
}
