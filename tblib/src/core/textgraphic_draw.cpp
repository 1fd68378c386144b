// Text drawing: sends the laid-out runs through the glyph rasteriser.
#include <cmath>

#include "platform.h"
#include "textgraphic.h"
#include "vectorfont.h"

namespace {

// Replays the laid-out runs through a vector rasteriser, from the first scrolled line downwards.
// The shorter Draw finds the rasteriser and the host scale and hands over to the longer one, which
// does the work and ends with Finish. Within a line the pen is put back to the line's start for
// each run, while the offsets ox and oy carry the progress from run to run. Colours, stroke widths
// and slant are set before a run's paths are drawn. The italic shifts and the skipping of missing
// glyphs mirror Layout.
int RoundQ(float v) { return int(std::lround(v)); }

// Caret and underline bars, in quarter pixels from the offset. Path coordinates reach 256
// units, so the bar is drawn at scale 16 (up to 1,024 pixels; 8, 11 and 3 stay exact).
void DrawBar(TVecRasterizer& r, float x1, float y1, float x2, float y2, float ox, float oy) {
  constexpr float kBarScale = 16.0f;
  // Overwrites the glyph scale without putting it back, which works because the glyph loop sets
  // the scale before each path. An edge at 8 becomes 0.5 here and 8 again after scaling.
  r.SetScale(kBarScale, kBarScale);
  FillRectPath(r, x1 / kBarScale, y1 / kBarScale, x2 / kBarScale, y2 / kBarScale, RoundQ(ox), RoundQ(oy));
}

}  // namespace

void TTextGraphic::Draw(const TTextRect& rect, float scale, int padding, float alpha) {
  TPlatform* platform = GetPlatform();
  TVecRasterizer* rasterizer = platform ? platform->GetData()->mTextRasterizer : nullptr;
  if (!rasterizer) return;
  float hostScale = 1.0f;
  // Resets the value after a failed call, in case the call wrote to it.
  if (!platform->GetData()->GetHostScale(hostScale)) hostScale = 1.0f;
  Draw(*rasterizer, rect, scale, padding, alpha, hostScale);
}

void TTextGraphic::Draw(TVecRasterizer& rasterizer, const TTextRect& rect, float scale, int padding, float alpha,
                        float hostScale) {
  const bool hosted = hostScale != 1.0f;
  const float effective = scale * hostScale;
  // Hosted, the corner is scaled and rounded, and positions are scaled.
  const float cornerX = hosted ? std::round(float(rect.mX1) * hostScale) : float(rect.mX1);
  // At host scale 1.5 a corner at 11 becomes 16.5 and rounds to 17, so the text box starts on a
  // whole pixel.
  const float cornerY = hosted ? std::round(float(rect.mY1) * hostScale) : float(rect.mY1);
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
    // A line is drawn whole or not at all, judged by its top plus the base font size. At scale 1
    // with size 20 and a rectangle 100 high, tops from -20 to 80 pass. Skipped lines still move
    // lineTop on.
    if (fontBottom >= 0 && fontBottom <= rectHeight) {
      float ox = 0, oy = 0;  // glyph offset from the pen, quarter pixels, along the rotation
      // Starts as false for each line, just as Layout does, so a line that opens in italics gets
      // the same shift in both places.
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
          // At scale 1 a size of 40 gives a bold width of 0.5. With an outline of 2 the outline
          // grows to 2.5, so the thicker letter does not eat into it.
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
        // Both widths are set for each run, zero included, so a bold or outlined run leaves
        // nothing behind for the next.
        rasterizer.SetStrokeWidth(0, outline * hostScale);
        rasterizer.SetStrokeWidth(1, bold * hostScale);
        rasterizer.SetItalic(run.mItalic);

        // Only the offset is scaled. A right-aligned line of 80 in a box of 200 starts at 200 - 40
        // = 160 at scale 0.5 and still ends at the edge.
        float px = float(line.mAnchorX) + scale * line.mXOffset;
        float py = scale * (float(line.mBaseline) / 4.0f + lineTop);
        // Turns the line's start about the rotation point in box pixels. The host scale is applied
        // after this, so the rotation point needs no scaling of its own.
        if (sn != 0) {
          const float rx = float(mRotationX), ry = float(mRotationY);
          const float dx = px - rx, dy = py - ry;
          px = rx + dx * cs - dy * sn;
          py = ry + dx * sn + dy * cs;
        }
        rasterizer.SetPen(px * hostScale + cornerX, py * hostScale + cornerY);
        rasterizer.SetSlotColor(1, fill, alpha);

        const TVectorFont* font = run.mFont;
        const float runScale = run.mScale * effective;
        if (run.mItalic != italic) {
          // Without a font the shift is 0, but the italic flag below still has to follow the run.
          const float shift = font ? (italic ? font->GetAscent() : font->GetDescent()) * runScale / 3.0f : 0;
          ox += shift * cs;
          oy += shift * sn;
          italic = run.mItalic;
        }
        if (!font) continue;
        const float startX = ox, startY = oy;
        float width = 0;
        // mLast is inclusive; the second test keeps the decoder inside the string.
        for (int at = run.mFirst; at <= run.mLast && at < textLength;) {
          uint32_t code;
          const int extra = DecodeUtf8(text + at, size_t(textLength - at), &code);
          at += 1 + extra;
          const int glyph = font->FindGlyph(code);
          if (glyph < 0) continue;
          rasterizer.SetScale(runScale, runScale * font->GetGlyphScale(glyph));
          // Only the values passed on are rounded. ox and oy keep their fractions, so rounding
          // errors do not add up along a line.
          rasterizer.DrawPath(font->GetOutline(glyph), RoundQ(ox), RoundQ(oy));
          const float advance = font->GetAdvance(glyph) * runScale;
          ox += advance * cs;
          oy += advance * sn;
          width += advance;
        }
        if (run.mCaret) DrawBar(rasterizer, 0, -font->GetAscent() * runScale, 3, font->GetDescent() * runScale, ox, oy);
        // Runs from 2 to 2.75 pixels below the baseline, from the run's first glyph over its
        // summed advances. The width test drops the bar for a run that drew no glyph.
        if (run.mUnderline && width > 0) DrawBar(rasterizer, 0, 8, width, 11, startX, startY);
      }
    }
    lineTop += float(padding + line.mHeight);
  }
  rasterizer.Finish();
}
