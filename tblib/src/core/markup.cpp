// Markup text: UTF-8 decoding, tag reading and the style state that tags change.
#include "markup.h"

#include <cstdlib>
#include <cstring>

// Turns markup text into characters and style changes. DecodeUtf8 yields a character and returns
// how many bytes it took beyond the first, so a caller steps on by the result plus one. For a tag,
// ParseTag has ReadMarkupTag copy it into a buffer, matches the name by prefix, and reads quoted
// values with GetTagAttribute. Lasting effects go into the state's flags and its style and
// alignment stacks, while effects of the single tag, such as a line break or the caret, go back in
// TTagInfo.
int DecodeUtf8(const char* text, size_t length, uint32_t* code) {
  if (length == 0) {
    *code = 0;
    return 0;
  }
  const uint8_t lead = uint8_t(text[0]);
  int extra;
  uint32_t value;
  // Stray continuation bytes, 0x80 to 0xBF, take this path too and come out as their own value.
  if (lead < 0xC0) {
    *code = lead;
    return 0;
  } else if (lead < 0xE0) {
    extra = 1;
    value = lead & 0x1F;
  } else if (lead < 0xF0) {
    extra = 2;
    value = lead & 0x0F;
  } else {
    extra = 3;
    value = lead & 0x07;
  }
  // A sequence cut off by the end of the text yields its lead byte, so the loop below stays inside
  // length: lead 0xE2 wants two more bytes, and with length 2 it stops here.
  if (size_t(extra) >= length) {
    *code = lead;
    return 0;
  }
  // Each further byte adds six bits: C3 A9 starts with 3, and (3 << 6) | 0x29 gives 0xE9.
  for (int i = 1; i <= extra; ++i) value = (value << 6) | (uint8_t(text[i]) & 0x3F);
  *code = value;
  return extra;
}

// Returns how many bytes the tag takes in the text, both angle brackets included, or 0 with an
// empty buffer when the text does not start with a tag or the tag has no end.
size_t ReadMarkupTag(const char* text, size_t length, char (&out)[kMaxTagLength + 1]) {
  out[0] = '\0';
  if (length == 0 || text[0] != '<') return 0;
  size_t kept = 0;
  char quote = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    }
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    // Blanks outside quotes are dropped, so a font tag with a size attribute is stored with both
    // words joined. Characters past kMaxTagLength are dropped as well, but the scan runs on to the
    // closing bracket, so the returned length still covers the whole tag.
    if (c == '>' || quote || !blank) {
      if (kept < kMaxTagLength) out[kept++] = c;
    }
    if (c == '>') {
      out[kept] = '\0';
      return i + 1;
    }
  }
  out[0] = '\0';
  return 0;
}

// Finds the name as a plain substring and takes the text between the next two quotes. Without a
// name or a pair of quotes it returns false and leaves value untouched, so callers must test the
// result first.
bool GetTagAttribute(const char* tag, const char* name, TString* value) {
  const char* at = std::strstr(tag, name);
  if (!at) return false;
  at += std::strlen(name);
  auto nextQuote = [](const char* from) {
    const char* q = std::strchr(from, '"');
    return q ? q : std::strchr(from, '\'');
  };
  const char* open = nextQuote(at);
  if (!open) return false;
  const char* close = nextQuote(open + 1);
  if (!close) return false;
  *value = TString(open + 1, int(close - open - 1));
  return true;
}

TTextColor ParseTagColor(const TString& value) {
  const char* s = value.CStr();
  if (*s == '#') ++s;
  char* end = nullptr;
  unsigned long rgb = std::strtoul(s, &end, 16);
  // Text without a leading hex number counts as black.
  if (end == s) rgb = 0;
  const double k = 0.0039215686;  // 1 / 255
  // FF8000 gives red 255 * k = 1.0, green 128 * k = about 0.5 and blue 0; alpha is fixed at 1.
  return TTextColor{float(double((rgb >> 16) & 0xFF) * k), float(double((rgb >> 8) & 0xFF) * k),
                    float(double(rgb & 0xFF) * k), 1.0f};
}

void TMarkupState::Reset() {
  // Pushes write from index 1 upwards, so slot 0 still holds the base style after a reset.
  mStyleTop = 0;
  mBold = mItalic = mUnderline = 0;
  for (int& a : mAlignments) a = -1;
  mAlignmentTop = 0;
  mLinkId = TString();
  mCurrentColor = TTextColor{};
  mOutlineSize = 0;
  mOutlineColor = TTextColor{};
}

void TMarkupState::PushAlignment(int value) {
  // The depth grows even when the value no longer fits, so that each later pop still pairs with
  // its own push.
  ++mAlignmentTop;
  if (mAlignmentTop < kStackSize) mAlignments[mAlignmentTop] = value;
}

void TMarkupState::PopAlignment() {
  if (mAlignmentTop > 0) --mAlignmentTop;
}

namespace {

// Tag names, matched as prefixes in this order; the first match wins.
enum TTag {
  kTagBreak,        // "br": line break with optional pad
  kTagParagraph,    // "p": line break
  kTagLink,         // "a": link start
  kTagLinkEnd,      // "/a"
  kTagBold,         // "b"
  kTagBoldEnd,      // "/b"
  kTagItalic,       // "i"
  kTagItalicEnd,    // "/i"
  kTagUnderline,    // "u"
  kTagUnderlineEnd, // "/u"
  kTagCursor,       // "cursor": caret position
  kTagCenter,       // "center": push alignment 1
  kTagLeft,         // "left": push alignment 0
  kTagRight,        // "right": push alignment 2
  kTagCenterEnd,    // "/center": pop alignment
  kTagLeftEnd,      // "/left"
  kTagRightEnd,     // "/right"
  kTagFont,         // "font": push style
  kTagFontEnd,      // "/font": pop style
  kTagOutline,      // "outline"
  kTagOutlineEnd,   // "/outline"
  kTagCount,
};

// Entries must stay in the order of TTag, since the index found here is the tag. "br" has to
// precede "b", which would otherwise match it as a prefix.
const char* const kTagNames[kTagCount] = {"br",    "p",     "a",      "/a",      "b",     "/b",     "i",
                                          "/i",    "u",     "/u",     "cursor",  "center", "left",   "right",
                                          "/center", "/left", "/right", "font",  "/font", "outline", "/outline"};

}  // namespace

bool TMarkupState::ParseTag(const char* text, size_t length, TTagInfo* info) {
  *info = TTagInfo{};
  char tag[kMaxTagLength + 1];
  const size_t consumed = ReadMarkupTag(text, length, tag);
  if (consumed == 0) return false;
  info->mLength = consumed;
  const char* name = tag + 1;
  int which = kTagCount;
  for (int t = 0; t < kTagCount; ++t) {
    if (std::strncmp(name, kTagNames[t], std::strlen(kTagNames[t])) == 0) {
      which = t;
      break;
    }
  }
  TString value;
  switch (which) {
    case kTagBreak:
      info->mLineBreak = true;
      if (GetTagAttribute(tag, "pad", &value)) info->mPad = std::atoi(value.CStr());
      break;
    case kTagParagraph:
      info->mLineBreak = true;
      break;
    case kTagLink:
      if (GetTagAttribute(tag, "id", &value)) mLinkId = value;
      // A link without a colour takes that of the style on top of the stack, which is also what
      // the end tag goes back to.
      mCurrentColor = GetTagAttribute(tag, "color", &value) ? ParseTagColor(value) : GetStyle().mColor;
      break;
    case kTagLinkEnd:
      mLinkId = TString();
      mCurrentColor = GetStyle().mColor;
      break;
    case kTagBold: mBold = 1; break;
    case kTagBoldEnd: mBold = 0; break;
    case kTagItalic: mItalic = 1; break;
    case kTagItalicEnd: mItalic = 0; break;
    case kTagUnderline: mUnderline = 1; break;
    case kTagUnderlineEnd: mUnderline = 0; break;
    case kTagCursor: info->mCaret = true; break;
    case kTagCenter:
    case kTagLeft:
    case kTagRight:
      PushAlignment(which == kTagCenter ? 1 : which == kTagLeft ? 0 : 2);
      info->mAlignmentChanged = true;
      break;
    case kTagCenterEnd:
    case kTagLeftEnd:
    case kTagRightEnd:
      PopAlignment();
      info->mAlignmentChanged = true;
      break;
    case kTagFont: {
      TTextStyle style = GetStyle();
      if (GetTagAttribute(tag, "size", &value)) style.mSize = std::atoi(value.CStr());
      if (GetTagAttribute(tag, "color", &value)) style.mColor = ParseTagColor(value);
      ++mStyleTop;
      if (mStyleTop < kStackSize) mStyles[mStyleTop] = style;
      break;
    }
    case kTagFontEnd:
      if (mStyleTop > 0) --mStyleTop;
      break;
    case kTagOutline:
      if (GetTagAttribute(tag, "color", &value)) mOutlineColor = ParseTagColor(value);
      // An outline tag without a size gets a width of 2.
      mOutlineSize = GetTagAttribute(tag, "size", &value) ? std::strtof(value.CStr(), nullptr) : 2.0f;
      break;
    case kTagOutlineEnd:
      mOutlineSize = 0;
      mOutlineColor = TTextColor{};
      break;
    default:  // unknown tags vanish
      break;
  }
  return true;
}
