// A block of markup text laid out in a box: lines, runs of one style, and their drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "markup.h"
#include "tstring.h"
#include "vecrasterizer.h"

class TVectorFont;

struct TTextRect {
  int mX1 = 0, mY1 = 0, mX2 = 0, mY2 = 0;
};

struct TTextPoint {
  int mX = 0, mY = 0;
};

// A run of text in one style.
struct TTextRun {
  const TVectorFont* mFont = nullptr;
  const TVectorFont* mStyleFont = nullptr;  // the style's own font while the run uses the fallback
  float mScale = 0;                         // quarter pixels per font unit
  int mSize = 0;                            // pixels; 0 for a run without characters
  int mBaseline = 0;                        // quarter pixels below the line top
  TTextColor mColor;
  bool mBold = false, mItalic = false, mUnderline = false, mCaret = false;
  int mFirst = 0, mLast = -1;  // byte range in the text, inclusive
  int mStartX = 0, mEndX = 0;  // pixels from the line start
  TString mLinkId;
  TTextColor mCurrentColor;
  float mOutlineSize = 0;
  TTextColor mOutlineColor;
};

struct TTextLine {
  int mHeight = 0;      // pixels
  int mBaseline = 0;    // quarter pixels below the line top
  int mAnchorX = 0;     // pixels: 0, half the box width or the box width
  float mXOffset = 0;   // pixels from the anchor to the first ink
  std::vector<TTextRun> mRuns;
};

class TTextGraphic {
public:
  // Alignment flags.
  enum : int {
    kHCenter = 1,  // centre each line horizontally
    kRight = 2,    // align each line right
    kVCenter = 4,  // centre the block vertically
    kBottom = 8,   // align the block to the bottom
  };

  TTextGraphic(const TString& text, int width, int height, int flags, const TString& fontName, int size,
               const TTextColor& color, bool plainText = false);
  static std::unique_ptr<TTextGraphic> Create(const TString& text, int width, int height, int flags,
                                              const TString& fontName, int size, const TTextColor& color);
  // Text from outside the program: shown as written, "<" is a character like any other.
  static std::unique_ptr<TTextGraphic> CreatePlain(const TString& text, int width, int height, int flags,
                                                   const TString& fontName, int size, const TTextColor& color);

  void SetText(const TString& text);
  void SetColor(const TTextColor& color);
  void SetRotation(float degrees, int x, int y);
  void SetPlainText(bool plain);

  TTextRect GetBounds() const;
  int GetMaxScroll(float scale, int padding) const;
  // Draws through the platform's text rasteriser (nothing before the first display set-up).
  void Draw(const TTextRect& rect, float scale, int padding, float alpha);
  // Draws through the given rasteriser, at host scale hostScale.
  void Draw(TVecRasterizer& rasterizer, const TTextRect& rect, float scale, int padding, float alpha,
            float hostScale = 1.0f);
  TString GetLinkAt(const TTextPoint& point, int padding) const;
  bool UpdateHoverLink(const TTextPoint* point, int padding);

  void SetFirstLine(int line) { mFirstLine = line; }
  int GetFirstLine() const { return mFirstLine; }
  const TString& GetText() const { return mText; }
  const TString& GetHoverLink() const { return mHoverLink; }
  const std::vector<std::shared_ptr<TTextLine>>& GetLines() const { return mLines; }
  const TTextRect& GetRawBounds() const { return mBounds; }
  float GetVerticalOffset() const { return mVerticalOffset; }

private:
  void Layout();

  TString mText;
  TMarkupState mMarkup;
  TTextRect mBounds;
  int mWidth, mHeight;
  float mRotationCos = 1, mRotationSin = 0;
  int mRotationX = 0, mRotationY = 0;
  std::vector<std::shared_ptr<TTextLine>> mLines;
  TString mFontName;
  int mFontSize;
  TTextColor mColor;
  int mFirstLine = 0;
  float mVerticalOffset = 0;
  TString mHoverLink;
  int mFlags;
  bool mPlainText;
};
