// TScreen: the root window, the first modal layer, sized to the display.
#pragma once

#include "modalwindow.h"

class TScreen : public TModalWindow {
 public:
  static TWindow* Create();
  static TWindowClassId ClassId() { return &TScreen::Create; }

  TScreen();
  bool IsKindOf(TWindowClassId id) const override;
  ~TScreen() override = default;
  // The root draws nothing of its own.
  void Draw() override;
};
