// Text layout: breaks markup text into lines and style runs and places them in the box.
#include "textgraphic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "debug.h"
#include "fontcache.h"
#include "vectorfont.h"

namespace {

// Lays out a marked-up string as lines of styled runs inside a fixed box. The constructor and the
// setters store their value and call Layout, which throws away the old lines and builds them again
// from the whole string. Layout measures in quarter pixels and stores run edges in whole pixels,
// counted from the start of the line. The drawing code, GetMaxScroll and GetLinkAt read the stored
// lines, so they depend on a finished layout. Runs hold byte positions into mText, so text and
// lines have to change together.
int RoundQ(float x) { return int(std::lround(x)); }

const char* const kFallbackFont = "fonts/default.mvec";

}  // namespace

TTextGraphic::TTextGraphic(const TString& text, int width, int height, int flags, const TString& fontName,
                           int size, const TTextColor& color, bool plainText)
    : mText(text), mWidth(width), mHeight(height), mFontName(fontName), mFontSize(size), mColor(color),
      mFlags(flags), mPlainText(plainText) {
  // Lays out at once, so that drawing and link queries have lines to work on before any setter is
  // called.
  Layout();
}

std::unique_ptr<TTextGraphic> TTextGraphic::Create(const TString& text, int width, int height, int flags,
                                                   const TString& fontName, int size, const TTextColor& color) {
  return std::make_unique<TTextGraphic>(text, width, height, flags, fontName, size, color, false);
}

std::unique_ptr<TTextGraphic> TTextGraphic::CreatePlain(const TString& text, int width, int height, int flags,
                                                        const TString& fontName, int size,
                                                        const TTextColor& color) {
  return std::make_unique<TTextGraphic>(text, width, height, flags, fontName, size, color, true);
}

void TTextGraphic::SetText(const TString& text) {
  // Equal text returns early because a layout reads the whole string again.
  if (text == mText) return;
  mText = text;
  Layout();
}

void TTextGraphic::SetColor(const TTextColor& color) {
  // Each run carries a copy of its colour, so a new base colour reaches the screen only through
  // new runs.
  if (color == mColor) return;
  mColor = color;
  Layout();
}

void TTextGraphic::SetPlainText(bool plain) {
  // Plain mode decides whether '<' is offered to the tag parser, so a change can move every line
  // break.
  if (plain == mPlainText) return;
  mPlainText = plain;
  Layout();
}

void TTextGraphic::SetRotation(float degrees, int x, int y) {
  const double radians = double(degrees) * 0.017453292519943295;
  mRotationCos = float(std::cos(radians));
  mRotationSin = float(std::sin(radians));
  // Snaps a nearly upright angle to exactly 1 and 0. At 360 degrees the sine comes out as a tiny
  // non-zero number, which would fail the exact tests in GetMaxScroll and make drawing rotate for
  // nothing.
  if (std::fabs(mRotationCos - 1.0f) < 0.0001f && std::fabs(mRotationSin) < 0.0001f) {
    mRotationCos = 1;
    mRotationSin = 0;
  }
  mRotationX = x;
  mRotationY = y;
  Layout();
}

TTextRect TTextGraphic::GetBounds() const {
  return TTextRect{mBounds.mX1 / 4, mBounds.mY1, mBounds.mX2 / 4, mBounds.mY2};
}

// Three nested loops: each outer pass builds a line, each middle pass a run with one font and
// style, each inner pass reads a character or a tag. A run ends at a tag, a change of font, a
// newline or a wrap.
void TTextGraphic::Layout() {
  mLines.clear();
  // INT_MAX lets the first line's anchor win the min below.
  mBounds = TTextRect{INT_MAX, 0, 0, 0};
  mMarkup.Reset();
  mMarkup.SetBaseStyle(TTextStyle{mFontName, mFontSize, mColor});
  TFontCache& cache = GetFontCache();
  const TVectorFont* fallback = cache.Get(kFallbackFont);
  const char* const text = mText.CStr();
  const size_t length = size_t(mText.Length());
  int total = 0;
  // -1 means the box's own flags apply. Once a tag has changed the alignment, the override holds
  // for the following lines too.
  int alignOverride = -1;
  // Declared outside the line loop, so a line that wraps in the middle of fallback text goes on
  // with the fallback font.
  bool fallbackMode = false;
  bool loggedMissing = false;

  // What a wrap at the last space goes back to. The markup state is kept too, so the tags
  // after the space are applied once, when the next line reads them again.
  struct SpaceMark {
    size_t mNext;      // byte after the space
    float mX;          // x before the space
    size_t mRun;       // index of the run holding the space
    bool mFallback;
    std::shared_ptr<const TMarkupState> mState;
  };

  size_t pos = 0;
  while (pos < length) {
    auto line = std::make_shared<TTextLine>();
    // x is the line width so far in quarter pixels. pending is a correction owed before the next
    // glyph, and inkOffset is the shift that puts the first glyph's ink at the line's edge.
    float x = 0, pending = 0, inkOffset = 0;
    bool firstGlyph = true, italicState = false, lineDone = false, alignChanged = false;
    int pad = 0;
    std::optional<SpaceMark> lastSpace;
    std::shared_ptr<const TMarkupState> snapshot;  // shared by marks while no tag comes between

    while (!lineDone && pos < length) {
      const TTextStyle& style = mMarkup.GetStyle();
      const TVectorFont* styleFont = cache.Get(style.mFont);
      TTextRun run;
      run.mFont = fallbackMode ? fallback : styleFont;
      run.mStyleFont = fallbackMode ? styleFont : nullptr;
      const TVectorFont* font = run.mFont;
      const float ascent = font ? font->GetAscent() : 0, descent = font ? font->GetDescent() : 0;
      // Quarter pixels per font unit. With a height factor of 1, size 20, ascent 60 and descent
      // 20, this is 20 * 4 / 80 = 1.
      run.mScale = font ? GetFontHeightFactor() * float(style.mSize) * 4.0f / (ascent + descent) : 0;
      run.mSize = style.mSize;
      run.mBaseline = font ? int((ascent + font->GetMargin(true)) * run.mScale) : 0;
      run.mColor = style.mColor;
      run.mBold = mMarkup.IsBold();
      run.mItalic = mMarkup.IsItalic();
      run.mUnderline = mMarkup.IsUnderline();
      run.mLinkId = mMarkup.GetLinkId();
      run.mCurrentColor = mMarkup.GetCurrentColor();
      run.mOutlineSize = mMarkup.GetOutlineSize();
      run.mOutlineColor = mMarkup.GetOutlineColor();
      run.mStartX = RoundQ(x) / 4;
      run.mFirst = int(pos);
      // mLast is inclusive, so starting one below mFirst marks the run as empty until a character
      // is accepted.
      run.mLast = int(pos) - 1;
      // Slanted text needs room where it meets upright text: a third of the descent on entering
      // italics, a third of the ascent on leaving. The drawing code repeats these shifts, and the
      // two must stay equal or links and centring drift from the glyphs.
      if (run.mItalic != italicState) {
        x += (italicState ? ascent : descent) * run.mScale / 3.0f;
        italicState = run.mItalic;
      }
      if (!font && !loggedMissing) {
        LogPrintf("ERROR: FONT missing in text when attempting to render string %s.", mText.CStr());
        loggedMissing = true;
      }
      bool runDone = false, keepRun = true;
      std::optional<int> endX;

      while (!runDone && pos < length) {
        if (!mPlainText && text[pos] == '<') {
          TMarkupState::TTagInfo info;
          // Text that fails to parse as a tag falls through and is laid out as an ordinary '<'.
          if (mMarkup.ParseTag(text + pos, length - pos, &info)) {
            // The tag may have changed the markup state, so the next space has to take a fresh
            // copy.
            snapshot.reset();
            if (info.mCaret) run.mCaret = true;
            if (info.mLineBreak) {
              lineDone = true;
              pad = info.mPad;
            }
            if (info.mAlignmentChanged) lineDone = alignChanged = true;
            pos += info.mLength;
            // A tag ends the run even if the style stays the same. Its bytes fall between two
            // runs, so drawing does not meet them.
            runDone = true;
            break;
          }
        }
        uint32_t code;
        // DecodeUtf8 returns the number of bytes after the first, so a two-byte character gives
        // next = pos + 2.
        const size_t next = pos + 1 + size_t(DecodeUtf8(text + pos, length - pos, &code));
        if (code == '\n') {
          pos = next;
          runDone = lineDone = true;
          break;
        }
        int glyph = -1;
        if (fallbackMode) {
          // Neither switch of font consumes the character; the next run reads it again. The loop
          // cannot swing back and forth, because fallback starts only where the style's font lacks
          // the glyph and ends only where it has it.
          if (styleFont && styleFont->FindGlyph(code) >= 0) {
            fallbackMode = false;  // the style's font takes over from this character
            break;
          }
          glyph = font ? font->FindGlyph(code) : -1;
        } else {
          glyph = font ? font->FindGlyph(code) : -1;
          if (glyph < 0 && fallback && fallback != font && fallback->FindGlyph(code) >= 0) {
            fallbackMode = true;
            break;
          }
        }
        if (code == ' ') {
          if (!snapshot) snapshot = std::make_shared<const TMarkupState>(mMarkup);
          lastSpace = SpaceMark{next, x, line->mRuns.size(), fallbackMode, snapshot};
        }
        const float xBefore = x, pendingBefore = pending;
        const bool firstBefore = firstGlyph;
        // A character without a glyph adds no width but stays in the run's byte range; drawing
        // skips it in the same way.
        if (glyph >= 0) {
          const float advance = font->GetAdvance(glyph), maxX = font->GetMaxX(glyph);
          x += pending;
          // Ink that reaches past the advance counts towards the width, so the last glyph of a
          // line fits whole. With advance 10, maxX 12 and scale 1, x grows by 12 and pending is
          // -2, so the next glyph still starts 10 along.
          if (maxX > advance) {
            x += maxX * run.mScale;
            pending = (advance - maxX) * run.mScale;
          } else {
            x += advance * run.mScale;
            pending = 0;
          }
          if (firstGlyph) {
            x -= font->GetMinX(glyph) * run.mScale;
            inkOffset = -font->GetMinX(glyph) * run.mScale;
            firstGlyph = false;
          }
        }
        if (RoundQ(x) > mWidth * 4) {
          lineDone = runDone = true;
          // A space at x 0 is no break point, since the line before it would have no width.
          if (lastSpace && lastSpace->mNext >= 1 && lastSpace->mX != 0) {
            // Back to the last space: the line ends before it, the next starts after it.
            x = lastSpace->mX;
            const size_t spaceAt = lastSpace->mNext - 1;
            // The space lies in a run already stored, so later runs are dropped, that run is cut
            // before the space, and the current run is discarded through keepRun. The space itself
            // belongs to neither line.
            if (lastSpace->mRun < line->mRuns.size()) {
              line->mRuns.resize(lastSpace->mRun + 1);
              line->mRuns.back().mLast = int(spaceAt) - 1;
              line->mRuns.back().mEndX = RoundQ(x) / 4;
              keepRun = false;
            } else {
              run.mLast = int(spaceAt) - 1;
              endX = RoundQ(x) / 4;
            }
            mMarkup = *lastSpace->mState;
            fallbackMode = lastSpace->mFallback;
            pos = lastSpace->mNext;
          } else if (!firstBefore) {
            // No space to break at: the character starts the next line.
            x = xBefore;
            pending = pendingBefore;
          } else {
            // A character wider than the box stays alone on its line.
            run.mLast = int(next) - 1;
            // Consuming the character is what keeps the loop moving; otherwise each new line would
            // meet the same wide glyph again.
            pos = next;
          }
          break;
        }
        run.mLast = int(next) - 1;
        pos = next;
      }
      if (!keepRun) break;
      run.mEndX = endX ? *endX : RoundQ(x) / 4;
      // A run without characters gets no size, so a large style that holds no text cannot raise
      // the line.
      if (run.mLast < run.mFirst) {
        run.mSize = 0;
        run.mBaseline = 0;
      }
      line->mRuns.push_back(std::move(run));
    }

    int height = 0, baseline = 0;
    for (const TTextRun& r : line->mRuns) {
      height = std::max(height, r.mSize);
      baseline = std::max(baseline, r.mBaseline);
    }
    line->mHeight = height + pad;
    line->mBaseline = baseline;
    const int align = alignOverride != -1 ? (alignOverride == 1 ? kHCenter : alignOverride == 2 ? kRight : 0) : mFlags;
    const int lineWidth = RoundQ(x) / 4;
    // The anchor and the offset are kept apart because drawing scales only the offset. In a box
    // 200 wide, a centred line of 80 has anchor 100 and offset -40; at scale 0.5 it starts at 80
    // and is still centred.
    if (align & kHCenter) {
      line->mAnchorX = mWidth / 2;
      line->mXOffset = -float(lineWidth) / 2.0f;
    } else if (align & kRight) {
      line->mAnchorX = mWidth;
      line->mXOffset = -float(lineWidth);
    } else {
      line->mAnchorX = 0;
      line->mXOffset = 0;
    }
    line->mXOffset += inkOffset / 4.0f + 0.5f;
    // Set after this line has been placed, so the new alignment starts with the next line. A tag
    // at the very start of the text therefore leaves a first line of height 0.
    if (alignChanged) alignOverride = mMarkup.GetAlignment();
    mBounds.mX1 = std::min(mBounds.mX1, line->mAnchorX);
    mBounds.mX2 = std::max(mBounds.mX2, line->mAnchorX + RoundQ(x));
    total += line->mHeight;
    mLines.push_back(std::move(line));
  }

  // The block's top is mY1 plus mVerticalOffset. With a box height of 100 and 40 of text, centring
  // gives 50 - 20 = 30 and bottom alignment 100 - 40 = 60.
  if (mFlags & kVCenter) {
    mBounds.mY1 = mHeight / 2;
    mBounds.mY2 = mHeight - mHeight / 2;
    mVerticalOffset = -float(total) / 2.0f;
  } else if (mFlags & kBottom) {
    mBounds.mY1 = mBounds.mY2 = mHeight;
    mVerticalOffset = -float(total);
  } else {
    mBounds.mY1 = 0;
    mBounds.mY2 = total;
    mVerticalOffset = 0;
  }
}

// Adds up line heights from the last line upwards until they no longer fit; the line after that
// one is the furthest useful first line. Five lines of 30 in a box of 100 reach 120 at index 1, so
// the result is 2. If all lines fit, i ends at -1 and the result is 0.
int TTextGraphic::GetMaxScroll(float scale, int padding) const {
  // clang-format off
  ASSERT(mBounds.mY1==0 && "TTextGraphic::GetMaxScroll can only be called on text that is top-justified (kVAlignTop)");
  // clang-format on
  ASSERT(mRotationCos == 1);
  ASSERT(mRotationSin == 0);
  const int count = int(mLines.size());
  if (count < 2) return 0;
  float sum = 0;
  int i = count - 1;
  for (; i >= 0; --i) {
    sum += float(padding + mLines[size_t(i)]->mHeight) * scale;
    if (sum > float(mHeight)) break;
  }
  // The cap matters when the last line alone is taller than the box: it keeps that line in view.
  return std::min(i + 1, count - 1);
}

TString TTextGraphic::GetLinkAt(const TTextPoint& point, int padding) const {
  float top = float(mBounds.mY1) + mVerticalOffset;
  for (size_t i = size_t(std::max(mFirstLine, 0)); i < mLines.size(); ++i) {
    const TTextLine& line = *mLines[i];
    // The padding above a line belongs to that line, so the bands of neighbouring lines meet
    // without a gap. The point is compared in unscaled layout pixels.
    if (float(point.mY) >= top - float(padding) && float(point.mY) < top + float(line.mHeight)) {
      for (const TTextRun& run : line.mRuns) {
        const float left = float(line.mAnchorX) + line.mXOffset;
        if (float(point.mX) >= left + float(run.mStartX) && float(point.mX) < left + float(run.mEndX))
          return run.mLinkId;
      }
    }
    top += float(padding + line.mHeight);
  }
  return TString();
}

bool TTextGraphic::UpdateHoverLink(const TTextPoint* point, int padding) {
  // A null point means that the pointer is over no text, which clears the hover. The result is
  // true only on a change, so callers can redraw just then.
  TString link = point ? GetLinkAt(*point, padding) : TString();
  if (link == mHoverLink) return false;
  mHoverLink = link;
  return true;
}
