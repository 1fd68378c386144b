// TWindowCanvas: the drawing calls the window tree makes, in one narrow seam to the display.
#pragma once

#include <vector>

#include "windowgeometry.h"

// The defaults keep a viewport stack over a fixed canvas and never begin a frame; the platform
// installs a subclass that forwards to the display, tests install one that records.
class TWindowCanvas {
 public:
  explicit TWindowCanvas(int width = 800, int height = 600);
  virtual ~TWindowCanvas() = default;

  // The current clip rectangle in screen coordinates.
  virtual TRect GetViewport();
  virtual void PushViewport(int x1, int y1, int x2, int y2);
  virtual void PopViewport();
  // Starts a frame; dirtyOnly = present only the redrawn parts. False: the frame is skipped.
  virtual bool BeginDraw(bool dirtyOnly) { return false; }
  virtual void EndDraw() {}
  virtual bool IsFullscreen() { return false; }
  // In a window, a frame waits until the previous flip is done.
  virtual bool IsFlipDone() { return true; }
  // The pointer in canvas coordinates.
  virtual void GetMousePosition(int& x, int& y) { x = y = 0; }

  int GetViewportDepth() const { return static_cast<int>(mViewports.size()); }

 protected:
  // Sets the bottom viewport (the whole canvas).
  void SetCanvasSize(int width, int height);

 private:
  std::vector<TRect> mViewports;  // front = the whole canvas, back = current
};
