// Text drawing: sends the laid-out runs through the glyph rasteriser.
#include <cmath>

#include "textgraphic.h"
#include "vectorfont.h"

namespace {

int RoundQ(float v) { return int(std::lround(v)); }

}  // namespace

void TTextGraphic::Draw(TVecRasterizer& rasterizer, const TTextRect& rect, float scale, int padding, float alpha) {
  const float effective = scale;
  const float cs = mRotationCos, sn = mRotationSin;
  rasterizer.SetRotation(cs, sn);
  const float rectHeight = float(rect.mY2 - rect.mY1);
  const char* const text = mText.CStr();
  const int textLength = mText.Length();
  // The line top is kept unscaled and scaled once where it is used.
  float lineTop = mVerticalOffset + float(mBounds.mY1);
  for (size_t i = size_t(std::max(mFirstLine, 0)); i < mLines.size(); ++i) {
    const TTextLine& line = *mLines[i];
    const float fontBottom = scale * (lineTop + float(mFontSize));
    if (fontBottom >= 0 && fontBottom <= rectHeight) {
      float ox = 0, oy = 0;  // glyph offset from the pen, quarter pixels, along the rotation
      bool italic = false;
      for (const TTextRun& run : line.mRuns) {
        // Strokes: the outline (slot 255) grows by the bold width; bold alone also uses slot 255.
        const bool hovered = !mHoverLink.IsEmpty() && run.mLinkId == mHoverLink;
        const TTextColor& fill = hovered ? run.mCurrentColor : run.mColor;
        float outline = 0, bold = 0;
        if (run.mOutlineSize > 0) {
          outline = run.mOutlineSize;
          rasterizer.SetSlotColor(255, run.mOutlineColor, alpha);
        }
        if (run.mBold) {
          const float width = scale * float(run.mSize) * 0.0125f;
          if (outline > 0) {
            bold = width;
            outline += width;
            rasterizer.SetSlotColor(254, fill, alpha);
          } else {
            outline = width;
            rasterizer.SetSlotColor(255, fill, alpha);
          }
        }
        rasterizer.SetStrokeWidth(0, outline);
        rasterizer.SetStrokeWidth(1, bold);
        rasterizer.SetItalic(run.mItalic);

        float px = float(line.mAnchorX) + scale * line.mXOffset;
        float py = scale * (float(line.mBaseline) / 4.0f + lineTop);
        if (sn != 0) {
          const float rx = float(mRotationX), ry = float(mRotationY);
          const float dx = px - rx, dy = py - ry;
          px = rx + dx * cs - dy * sn;
          py = ry + dx * sn + dy * cs;
        }
        rasterizer.SetPen(px + float(rect.mX1), py + float(rect.mY1));
        rasterizer.SetSlotColor(1, fill, alpha);

        const TVectorFont* font = run.mFont;
        const float runScale = run.mScale * effective;
        if (run.mItalic != italic) {
          const float shift = font ? (italic ? font->GetAscent() : font->GetDescent()) * runScale / 3.0f : 0;
          ox += shift * cs;
          oy += shift * sn;
          italic = run.mItalic;
        }
        if (!font) continue;
        const float startX = ox, startY = oy;
        float width = 0;
        for (int at = run.mFirst; at <= run.mLast && at < textLength;) {
          uint32_t code;
          const int extra = DecodeUtf8(text + at, size_t(textLength - at), &code);
          at += 1 + extra;
          const int glyph = font->FindGlyph(code);
          if (glyph < 0) continue;
          rasterizer.SetScale(runScale, runScale * font->GetGlyphScale(glyph));
          rasterizer.DrawPath(font->GetOutline(glyph), RoundQ(ox), RoundQ(oy));
          const float advance = font->GetAdvance(glyph) * runScale;
          ox += advance * cs;
          oy += advance * sn;
          width += advance;
        }
        if (run.mCaret) {
          rasterizer.SetScale(1, 1);
          FillRectPath(rasterizer, 0, -font->GetAscent() * runScale, 3, font->GetDescent() * runScale, RoundQ(ox),
                       RoundQ(oy));
        }
        if (run.mUnderline && width > 0) {
          rasterizer.SetScale(1, 1);
          FillRectPath(rasterizer, 0, 8, width, 11, RoundQ(startX), RoundQ(startY));
        }
      }
    }
    lineTop += float(padding + line.mHeight);
  }
  rasterizer.Finish();
}
