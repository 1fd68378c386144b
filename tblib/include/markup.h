// Markup text: UTF-8 decoding, tag reading and the style state that tags change.
#pragma once

#include <cstddef>
#include <cstdint>
#include "tstring.h"
#include "vecrasterizer.h"

// A font face: font file name, size in pixels and colour.
struct TTextStyle {
  TString mFont;
  int mSize = 0;
  TTextColor mColor;
};

// Decodes one character of at most `length` bytes at `text`; returns the number of bytes
// consumed beyond the first. A lead byte whose continuation bytes are missing is taken as the
// character itself, so nothing past the end is read.
int DecodeUtf8(const char* text, size_t length, uint32_t* code);

constexpr size_t kMaxTagLength = 128;

// Copies the tag at `text` (it must start with "<") up to and including ">", dropping blanks
// outside quotes and keeping at most 128 characters; returns the bytes consumed, 0 when the
// text holds no complete tag.
size_t ReadMarkupTag(const char* text, size_t length, char (&out)[kMaxTagLength + 1]);

// Finds `name` anywhere in the tag and takes the value between the next two quotes after it.
bool GetTagAttribute(const char* tag, const char* name, TString* value);

// Parses "%x" with an optional "#": 0xRRGGBB as an opaque colour; text that is no number is 0.
TTextColor ParseTagColor(const TString& value);

class TMarkupState {
public:
  static constexpr int kStackSize = 32;

  // What one tag did.
  struct TTagInfo {
    size_t mLength = 0;             // bytes consumed
    bool mLineBreak = false;        // "br" or "p"
    int mPad = 0;                   // extra height of the line a "br" ends
    bool mCaret = false;            // "cursor"
    bool mAlignmentChanged = false; // an alignment tag or its end
  };

  TMarkupState() { Reset(); }
  void Reset();
  void SetBaseStyle(const TTextStyle& style) { mStyles[0] = style; }

  // Reads and applies the tag at `text`; false when no tag stands there.
  bool ParseTag(const char* text, size_t length, TTagInfo* info);
  void PushAlignment(int value);
  void PopAlignment();

  const TTextStyle& GetStyle() const { return mStyles[Clamp(mStyleTop)]; }
  int GetStyleTop() const { return mStyleTop; }
  bool IsBold() const { return mBold != 0; }
  bool IsItalic() const { return mItalic != 0; }
  bool IsUnderline() const { return mUnderline != 0; }
  // -1 when no alignment tag overrides the text's own flags.
  int GetAlignment() const { return mAlignments[Clamp(mAlignmentTop)]; }
  const TString& GetLinkId() const { return mLinkId; }
  const TTextColor& GetCurrentColor() const { return mCurrentColor; }
  float GetOutlineSize() const { return mOutlineSize; }
  const TTextColor& GetOutlineColor() const { return mOutlineColor; }

private:
  // Tops may pass the stack; entries beyond it are never stored, so the last one stays current.
  static int Clamp(int top) { return top < 0 ? 0 : top < kStackSize ? top : kStackSize - 1; }

  TTextStyle mStyles[kStackSize];
  int mStyleTop = 0;
  uint8_t mBold = 0, mItalic = 0, mUnderline = 0;
  int mAlignments[kStackSize];
  int mAlignmentTop = 0;
  TString mLinkId;
  TTextColor mCurrentColor;
  float mOutlineSize = 0;
  TTextColor mOutlineColor;
};
