// TBitmap: sizing to the scaled texture and drawing whole or dirty parts.
#include "bitmapwindow.h"

#include <cmath>

#include "platform.h"

// Shows a texture as a window sized to it at a given scale. SetTexture stores the texture and
// scale and resizes the window; Draw later opens a 2D pass and hands DrawArea either the whole
// window or each dirty rectangle. DrawArea turns window pixels into texels, so mScale must match
// the size the window was given.
TWindow* TBitmap::Create() { return new TBitmap; }

bool TBitmap::IsKindOf(TWindowClassId id) const { return id == ClassId() || TWindow::IsKindOf(id); }

// The window takes the texture's name just while its own is empty. A null texture clears the
// picture but leaves the size as it was.
void TBitmap::SetTexture(const TTexturePtr& texture, float scale) {
  if (GetName().IsEmpty() && texture) SetName(texture->GetName());
  mTexture = texture;
  mScale = scale;
  // Adding 0.5 before the truncating cast rounds to the nearest pixel: 101 texels at scale 0.5
  // give 51.
  if (texture)
    Resize(static_cast<int32_t>(static_cast<float>(texture->GetWidth()) * scale + 0.5f),
           static_cast<int32_t>(static_cast<float>(texture->GetHeight()) * scale + 0.5f));
}

void TBitmap::Draw() {
  TPlatform* platform = GetPlatform();
  TTexturePtr texture = mTexture;
  if (!texture || !platform || !platform->Begin2d()) return;
  TPoint origin = LocalToScreen(TPoint(0, 0));
  const std::vector<TRect>* dirty = GetDirtyRects();
  if (!dirty || dirty->empty()) {
    DrawArea(texture, origin, TRect(0, 0, GetWidth(), GetHeight()));
  } else {
    for (const TRect& r : *dirty) DrawArea(texture, origin, r);
  }
  platform->End2d();
}

void TBitmap::DrawArea(const TTexturePtr& texture, const TPoint& origin, const TRect& area) {
  // At scale 1 window pixels equal texels, so the area serves unchanged as the source.
  if (texture->IsSimple() && mScale == 1.0f && mAlpha == 1.0f) {
    texture->DrawFast(origin.mX + area.mX1, origin.mY + area.mY1, &area);
    return;
  }
  if (mScale <= 0) return;
  // The dirty area is in window pixels; the source is in texels: divide by the scale, rounding
  // outward, and draw the texels where they land.
  TRect source(static_cast<int32_t>(std::floor(static_cast<float>(area.mX1) / mScale)),
               static_cast<int32_t>(std::floor(static_cast<float>(area.mY1) / mScale)),
               static_cast<int32_t>(std::ceil(static_cast<float>(area.mX2) / mScale)),
               static_cast<int32_t>(std::ceil(static_cast<float>(area.mY2) / mScale)));
  source.mX1 = std::max(0, source.mX1);
  source.mY1 = std::max(0, source.mY1);
  source.mX2 = std::min(texture->GetWidth(), source.mX2);
  source.mY2 = std::min(texture->GetHeight(), source.mY2);
  if (source.mX2 <= source.mX1 || source.mY2 <= source.mY1) return;
  // At scale 2, an area from x 5 to 8 reads texels 2 to 4 and lands at origin + 4.
  texture->Draw(static_cast<float>(origin.mX) + static_cast<float>(source.mX1) * mScale,
                static_cast<float>(origin.mY) + static_cast<float>(source.mY1) * mScale, mAlpha, mScale, &source);
}
