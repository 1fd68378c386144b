// TDx3DDisplayHandler: the display handler the platform installs; the 2D handler with the 3D
// operations (transforms, projections, lights, material, culling, vertex drawing, picking).
#pragma once

#include "platform/dxdisplayhandler.h"

class TDx3DDisplayHandler : public TDxDisplayHandler {
 public:
  TDx3DDisplayHandler(TDxHost* host, void* mainWindow) : TDxDisplayHandler(host, mainWindow) {}

  bool IntersectTriangle(const TDisplayVector& origin, const TDisplayVector& direction, const TDisplayVector& v0,
                         const TDisplayVector& v1, const TDisplayVector& v2, float* distance,
                         TDisplayVector* hit) override;
  void SetMaterial(const TDisplayMaterial& material) override;
  void SetLight(int32_t index, const TDisplayLight* light) override;
  bool Begin3d() override;
  void End3d() override;
  // The 2D set-up, then the default 3D state when the device is ready.
  void SetDisplay(int32_t width, int32_t height, uint8_t fullscreen, uint8_t force, uint8_t quiet,
                  uint8_t childWindow) override;
  void DrawVertices(int32_t primitiveType, const TVertexSet& vertices) override;
  void DrawIndexedVertices(int32_t primitiveType, const TVertexSet& vertices, const uint16_t* indices,
                           int32_t indexCount) override;
  void SetWorldTransform(const TDisplayMatrix& matrix) override;
  void SetViewTransform(const TDisplayMatrix& matrix) override;
  void SetProjectionTransform(const TDisplayMatrix& matrix) override;
  void SetLookAt(const TDisplayVector& eye, const TDisplayVector& target, const TDisplayVector& up) override;
  // aspect 0: the current viewport's width divided by its height.
  void SetPerspective(float nearZ, float farZ, float fieldOfView, float aspect) override;
  void SetOrtho(float nearZ, float farZ) override;
  void GetWorldTransform(TDisplayMatrix* matrix) override;
  void GetViewTransform(TDisplayMatrix* matrix) override;
  void GetProjectionTransform(TDisplayMatrix* matrix) override;
  void SetCullMode(int32_t mode) override;
  void SetAmbient(const TDisplayColor& color) override;

 private:
  void SetDefault3dState();
  void SetTransform(uint32_t type, const TDisplayMatrix& matrix);
  void GetTransform(uint32_t type, TDisplayMatrix* matrix);
};
