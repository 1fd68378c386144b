// TDx3DDisplayHandler: vertex batches drawn on the software device.
#include "directx.h"
#include "platform/dxdisplayhandler.h"
#include "vertexset.h"

namespace {
constexpr uint32_t kPreLitFormat = 482;  // untransformed, with diffuse and specular colours
}

void TDx3DDisplayHandler::DrawVertices(int32_t primitiveType, const TVertexSet& vertices) {
  if (!IsDeviceReady() || !GetData()->mDevice || vertices.GetCount() <= 0 || !vertices.GetVertices()) return;
  TSwDevice& device = *GetData()->mDevice;
  DXCHECK(device.SetRenderState(kRsLighting, vertices.GetFormat() == kPreLitFormat ? 0 : 1));
  DXCHECK(device.DrawPrimitive(static_cast<uint32_t>(primitiveType), vertices.GetFormat(), vertices.GetVertices(),
                               static_cast<uint32_t>(vertices.GetCount())));
}
