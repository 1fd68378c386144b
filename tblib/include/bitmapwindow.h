// TBitmap: a window showing a texture at a scale and alpha.
#pragma once

#include "texture.h"
#include "window.h"

class TBitmap : public TWindow {
 public:
  static TWindow* Create();
  static TWindowClassId ClassId() { return &TBitmap::Create; }

  TBitmap() = default;
  bool IsKindOf(TWindowClassId id) const override;
  ~TBitmap() override = default;
  void Draw() override;

  // Names an unnamed window after the texture and sizes the window to the scaled texture.
  void SetTexture(const TTexturePtr& texture, float scale = 1.0f);
  void SetAlpha(float alpha) { mAlpha = alpha; }
  TTexturePtr GetTexture() const { return mTexture; }
  float GetScale() const { return mScale; }

 private:
  void DrawArea(const TTexturePtr& texture, const TPoint& origin, const TRect& area);

  TTexturePtr mTexture;
  float mScale = 1.0f;
  float mAlpha = 1.0f;
};

inline TBitmap* AsBitmap(TWindow* w) {
  return w && w->IsKindOf(TBitmap::ClassId()) ? static_cast<TBitmap*>(w) : nullptr;
}
