// TText: a window showing a block of markup text; its links fire buttons of the dialog.
#pragma once

#include <memory>

#include "textgraphic.h"
#include "window.h"

class TText : public TWindow {
 public:
  static TWindow* Create();
  static TWindowClassId ClassId() { return &TText::Create; }

  TText() = default;
  bool IsKindOf(TWindowClassId id) const override;
  ~TText() override;
  void Draw() override;
  void SetScroll(float fraction) override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;
  // Text windows redraw whole: any rect widens to the window.
  bool AddDirtyRect(TRect* rect) override;
  virtual void SetText(const TString& text);
  virtual TString GetText();

  // False (and no graphic) for a zero width or height.
  bool CreateGraphic(const TString& text, int width, int height, int flags, const TString& fontName, int size,
                     const TTextColor& color);
  // Text from outside the program (names, server replies): shown as written, never as markup.
  void SetOutsideText(const TString& text);
  void SetRotation(float angle, int x, int y);
  void SetPadding(int padding) { mPadding = padding; }
  void SetAlpha(float alpha) { mAlpha = alpha; }
  TTextGraphic* GetGraphic() const { return mGraphic.get(); }
  int GetPadding() const { return mPadding; }

 protected:
  // Sets the graphic's text without the text-edit override.
  void SetGraphicText(const TString& text);

 private:
  std::unique_ptr<TTextGraphic> mGraphic;
  float mScale = 1.0f;
  float mAlpha = 1.0f;
  int mPadding = 0;
  TString mPressedLink;
};

inline TText* AsText(TWindow* w) { return w && w->IsKindOf(TText::ClassId()) ? static_cast<TText*>(w) : nullptr; }
