// TDx3DDisplayHandler: the Direct3D-capable display handler the platform installs.
#pragma once

#include "platform/dxdisplayhandler.h"

// Adds the 3D operations to the 2D handler; until they exist it answers as the 2D handler does.
class TDx3DDisplayHandler : public TDxDisplayHandler {
 public:
  TDx3DDisplayHandler(TDxHost* host, void* mainWindow);
  ~TDx3DDisplayHandler() override;
};
