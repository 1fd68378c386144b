// The default window canvas: a viewport stack over a fixed-size canvas that never draws.
#include "windowcanvas.h"

TWindowCanvas::TWindowCanvas(int width, int height) { SetCanvasSize(width, height); }

void TWindowCanvas::SetCanvasSize(int width, int height) {
  if (mViewports.empty()) mViewports.emplace_back();
  mViewports.front() = TRect(0, 0, width, height);
}

TRect TWindowCanvas::GetViewport() { return mViewports.back(); }

void TWindowCanvas::PushViewport(int x1, int y1, int x2, int y2) { mViewports.emplace_back(x1, y1, x2, y2); }

void TWindowCanvas::PopViewport() {
  if (mViewports.size() > 1) mViewports.pop_back();
}
