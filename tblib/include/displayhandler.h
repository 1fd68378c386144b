// TDisplayHandler: the engine's one abstraction of the graphics device (2D, 3D, cursor, device loss).
#pragma once

#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>

class TTexture;
class TTextureData;
class TVertexSet;
struct TRect;

// Colour channels 0 to 1.
struct TDisplayColor {
  float r = 0, g = 0, b = 0, a = 0;
};

struct TDisplayVector {
  float x = 0, y = 0, z = 0;
};

struct TDisplayPoint {
  int32_t x = 0, y = 0;
};

// Row-major 4 x 4 with row vectors (a point p maps to p * M).
struct TDisplayMatrix {
  float m[4][4] = {};
};

struct TDisplayMaterial {
  TDisplayColor diffuse;
  TDisplayColor ambient;
  TDisplayColor specular;
  TDisplayColor emissive;
  float power = 0;
};

struct TDisplayLight {
  int32_t type = 0;  // 0 directional, 1 point, 2 spot
  TDisplayColor diffuse;
  TDisplayColor specular;
  TDisplayColor ambient;
  TDisplayVector position;
  TDisplayVector direction;
  float range = 0;
  float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;  // inner and outer cone angles
};

// Primitive types (the device's numbers).
enum : int32_t {
  kPrimPointList = 1,      // one point per vertex
  kPrimLineList = 2,       // a line per two vertices
  kPrimLineStrip = 3,      // connected lines
  kPrimTriangleList = 4,   // a triangle per three vertices
  kPrimTriangleStrip = 5,  // each vertex after the second adds a triangle
  kPrimTriangleFan = 6     // triangles around the first vertex
};

// Vertex formats (flexible-vertex-format masks), 32 bytes a vertex each.
enum : uint32_t {
  kVertexFormat2d = 452,     // x, y, z, rhw, diffuse, specular, u, v: pre-transformed
  kVertexFormatLit = 482,    // x, y, z, reserved, diffuse, specular, u, v: untransformed, pre-lit
  kVertexFormatModel = 0x112 // x, y, z, normal x, y, z, u, v: untransformed, lit by the device
};

// Textures are held by shared pointer, as everywhere in the engine.
typedef boost::shared_ptr<TTexture> TDisplayTexturePtr;

// All coordinates are canvas pixels, (0, 0) top-left, x2 and y2 exclusive. The slot order is part
// of the interface. Operations a handler cannot do are no-ops here.
class TDisplayHandler {
 public:
  virtual ~TDisplayHandler() = default;
  // 3D: whether the ray's line meets the triangle (either winding); distance and hit point.
  virtual bool IntersectTriangle(const TDisplayVector& origin, const TDisplayVector& direction,
                                 const TDisplayVector& v0, const TDisplayVector& v1,
                                 const TDisplayVector& v2, float* distance, TDisplayVector* hit) {
    return false;
  }
  // Binds the texture to stage 0 and keeps it alive while bound; none unbinds.
  virtual void SetTexture(const TDisplayTexturePtr& texture) {}
  virtual void SetMaterial(const TDisplayMaterial& material) {}
  // none (null) switches the light off.
  virtual void SetLight(int32_t index, const TDisplayLight* light) {}
  virtual bool Begin2d() { return true; }
  virtual void End2d() {}
  virtual bool Begin3d() { return false; }
  virtual void End3d() {}
  virtual void SetDisplay(int32_t width, int32_t height, uint8_t fullscreen, uint8_t force,
                          uint8_t quiet, uint8_t childWindow) {}
  // Size of the current drawing surface (the screen or the render target being drawn into).
  virtual void GetDisplaySize(int32_t* width, int32_t* height, bool* fullscreen) {}
  // false when a window was asked for and is impossible.
  virtual bool SetFullscreen(bool on) { return false; }
  virtual bool IsFullscreen() { return false; }
  // false when nothing may be drawn now.
  virtual bool BeginDraw(uint8_t restorePrevious) { return false; }
  virtual void EndDraw(uint8_t present) {}
  // Back-buffer rectangle to the window's front surface; a device result code.
  virtual uint32_t PresentRect(const TRect& destination, const TRect& source) { return 0; }
  // Unblended fill of the back buffer, or of the texture's surface when one is given.
  virtual void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TDisplayColor& color,
                        const TDisplayTexturePtr& target) {}
  // Clamped to the drawing surface.
  virtual void SetViewport(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {}
  virtual void GetViewport(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {}
  virtual void PushViewport(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {}
  virtual void DrawVertices(int32_t primitiveType, const TVertexSet& vertices) {}
  virtual void DrawIndexedVertices(int32_t primitiveType, const TVertexSet& vertices,
                                   const uint16_t* indices, int32_t indexCount) {}
  virtual void PopViewport() {}
  // Draws into the texture (created as a render target) and opens a frame on it.
  virtual bool BeginRenderTarget(const TDisplayTexturePtr& texture) { return false; }
  // Closes that frame and returns to the previous target.
  virtual bool EndRenderTarget() { return false; }
  virtual bool IsRenderingToScreen() { return true; }
  virtual bool IsDeviceReady() { return false; }
  virtual bool IsFlipDone() { return true; }
  // Marks the device lost now so that the event loop restores it.
  virtual void ScheduleRestore() {}
  // First call of a run: 16 bits per pixel from now on and lost now; later calls do nothing.
  virtual void SetDeviceLost() {}
  // Re-reads the desktop's width, height and colour-table size.
  virtual void HandleDisplayChange() {}
  virtual void ResetWorkingCount() {}
  virtual void Restore() {}
  // 2 Gouraud, anything else flat.
  virtual void SetShadeMode(int32_t mode) {}
  virtual void SetWorldTransform(const TDisplayMatrix& matrix) {}
  virtual void SetViewTransform(const TDisplayMatrix& matrix) {}
  virtual void SetProjectionTransform(const TDisplayMatrix& matrix) {}
  // 0 alpha, 1 opaque, 2 additive, 3 additive by alpha, 4 darken, 5 alpha with specular.
  virtual void SetBlendMode(int32_t mode) {}
  virtual void SetZWrite(bool on) {}
  virtual void SetZEnable(bool on) {}
  virtual void SetLookAt(const TDisplayVector& eye, const TDisplayVector& target,
                         const TDisplayVector& up) {}
  // aspect 0: from the viewport.
  virtual void SetPerspective(float nearZ, float farZ, float fieldOfView, float aspect) {}
  virtual void SetOrtho(float nearZ, float farZ) {}
  virtual void GetWorldTransform(TDisplayMatrix* matrix) {}
  virtual void GetViewTransform(TDisplayMatrix* matrix) {}
  virtual void GetProjectionTransform(TDisplayMatrix* matrix) {}
  // 2 cull clockwise, 3 counter-clockwise, else none.
  virtual void SetCullMode(int32_t mode) {}
  virtual void SetAmbient(const TDisplayColor& color) {}
  virtual void EraseCursor() {}
  // At (x, y), or at the mouse when both are -1; x = -1 in the result when nothing was drawn.
  virtual TDisplayPoint DrawCursor(int32_t x, int32_t y) { return TDisplayPoint{-1, -1}; }
  virtual void UpdateWindowBounds() {}
  virtual TDisplayPoint GetMousePosition() { return TDisplayPoint{-1, -1}; }
  // Hides the system cursor when a cursor picture is set; whether it did.
  virtual bool HideSystemCursor() { return false; }
  virtual bool SetCursor(const TDisplayTexturePtr& cursor, int32_t hotX, int32_t hotY) { return false; }
  virtual bool NeedsSquareTextures() { return false; }
  // A new, empty device data object for a texture; owned by the texture that asked.
  virtual TTextureData* CreateTextureData() { return nullptr; }
};

// Creates the Direct3D-capable handler the platform installs.
TDisplayHandler* CreateDx3DDisplayHandler();
