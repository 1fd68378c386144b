// TLayeredWindow: per-layer child lists and switching the shown layer.
#include "layeredwindow.h"

#include <algorithm>

#include "debug.h"

// Keeps a list of children for each layer beside the base window's own child list, and shows a
// layer by setting kWindowShown on its children after clearing the flag everywhere. AddChild files
// a child under the layer current at that moment, or under every layer while kAllLayers is
// current, so SelectLayer has to come before the AddChild calls that fill a layer.
TWindow* TLayeredWindow::Create() { return new TLayeredWindow; }

TLayeredWindow::TLayeredWindow(int layers)
    : mNumberOfLayers(std::max(1, layers)), mLayers(static_cast<size_t>(std::max(1, layers))) {}

bool TLayeredWindow::IsKindOf(TWindowClassId id) const { return id == ClassId() || TWindow::IsKindOf(id); }

bool TLayeredWindow::AddChild(TWindow* child, bool callInit) {
  if (!TWindow::AddChild(child, callInit)) return false;
  if (mCurrentLayer == kAllLayers) {
    for (auto& layer : mLayers) {
      layer.remove(child);
      layer.push_front(child);
    }
  } else {
    auto& layer = mLayers[static_cast<size_t>(mCurrentLayer)];
    layer.remove(child);
    layer.push_front(child);
  }
  return true;
}

void TLayeredWindow::RemoveChild(TWindow* child) {
  TWindow::RemoveChild(child);
  for (auto& layer : mLayers) layer.remove(child);
}

void TLayeredWindow::SelectLayer(int layer) {
  ASSERT(layer<mNumberOfLayers);  // NOLINT: the report text is "layer<mNumberOfLayers"
  if (layer >= mNumberOfLayers || layer < kAllLayers || layer == mCurrentLayer) return;
  mCurrentLayer = layer;
  for (TWindow* child : GetChildren()) child->ClearFlags(kWindowShown);
  // kAllLayers has no list of its own, so selecting it shows the children of layer 0.
  for (TWindow* child : mLayers[static_cast<size_t>(layer == kAllLayers ? 0 : layer)]) child->SetFlags(kWindowShown);
  Invalidate(nullptr);
}
