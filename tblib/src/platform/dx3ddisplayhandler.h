// TDx3DDisplayHandler: the Direct3D-capable display handler the platform installs.
#pragma once

#include "platform/dxdisplayhandler.h"

// Adds the 3D operations to the 2D handler; until they exist it answers as the 2D handler does.
class TDx3DDisplayHandler : public TDxDisplayHandler {
 public:
  TDx3DDisplayHandler(TDxHost* host, void* mainWindow);
  ~TDx3DDisplayHandler() override;
  // One primitive of the set's vertices in its format with the bound texture; lighting only for
  // vertices that are not pre-lit (format 482).
  void DrawVertices(int32_t primitiveType, const TVertexSet& vertices) override;
};
