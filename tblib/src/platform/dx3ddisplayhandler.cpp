// TDx3DDisplayHandler: the installed handler.
#include "platform/dx3ddisplayhandler.h"

#include "directx.h"
#include "vertexset.h"

namespace {
constexpr uint32_t kPreLitFormat = 482;  // untransformed, with diffuse and specular colours
}

TDx3DDisplayHandler::TDx3DDisplayHandler(TDxHost* host, void* mainWindow) : TDxDisplayHandler(host, mainWindow) {}

TDx3DDisplayHandler::~TDx3DDisplayHandler() = default;

void TDx3DDisplayHandler::DrawVertices(int32_t primitiveType, const TVertexSet& vertices) {
  if (!IsDeviceReady() || !GetData()->mDevice || vertices.GetCount() <= 0 || !vertices.GetVertices()) return;
  TSwDevice& device = *GetData()->mDevice;
  DXCHECK(device.SetRenderState(kRsLighting, vertices.GetFormat() == kPreLitFormat ? 0 : 1));
  DXCHECK(device.DrawPrimitive(static_cast<uint32_t>(primitiveType), vertices.GetFormat(), vertices.GetVertices(),
                               static_cast<uint32_t>(vertices.GetCount())));
}
