// The text rasteriser's device over the platform: line batches through the display forwarders.
#include <memory>

#include "debug.h"
#include "displayhandler.h"
#include "platform.h"
#include "vecrasterizer.h"
#include "vertexset.h"

namespace {

class TPlatformTextDevice : public TTextDevice {
public:
  void UnbindTexture() override {
    if (TPlatform* platform = GetPlatform()) platform->SetTexture(nullptr);
  }
  void DrawLines(const TTextVertex* vertices, int count) override {
    TPlatform* platform = GetPlatform();
    if (!platform || count <= 0) return;
    TVertexSet set(const_cast<TTextVertex*>(vertices), count);
    platform->DrawVertices(kPrimLineList, set);
  }
  // The calibration target is a render-target texture; until textures can be made here,
  // BeginCalibrationTarget answers false and calibration takes its fallback offsets.
};

}  // namespace

TVecRasterizer* CreatePlatformTextRasterizer() {
  return new TVecRasterizer(std::make_unique<TPlatformTextDevice>());
}
