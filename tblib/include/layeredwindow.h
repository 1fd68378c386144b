// TLayeredWindow: children sorted into numbered layers, one layer shown at a time.
#pragma once

#include <list>
#include <vector>

#include "window.h"

class TLayeredWindow : public TWindow {
 public:
  static TWindow* Create();
  static TWindowClassId ClassId() { return &TLayeredWindow::Create; }
  // Children added while the current layer is kAllLayers join every layer.
  static constexpr int kAllLayers = -1;

  explicit TLayeredWindow(int layers = 1);
  bool IsKindOf(TWindowClassId id) const override;
  ~TLayeredWindow() override = default;
  bool AddChild(TWindow* child, bool callInit) override;
  void RemoveChild(TWindow* child) override;

  // Shows only the layer's children (kAllLayers shows layer 0's); nothing when already current.
  void SelectLayer(int layer);
  int GetLayer() const { return mCurrentLayer; }
  int GetLayerCount() const { return mNumberOfLayers; }
  const std::list<TWindow*>& GetLayerChildren(int layer) const { return mLayers[static_cast<size_t>(layer)]; }

 private:
  int mCurrentLayer = 0;
  int mNumberOfLayers;
  std::vector<std::list<TWindow*>> mLayers;  // front = added last
};
