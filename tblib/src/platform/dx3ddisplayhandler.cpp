// TDx3DDisplayHandler: transforms, projections, lights, material, culling, the 3D render state,
// vertex drawing and the default 3D state after a display set-up.
#include "platform/dx3ddisplayhandler.h"

#include <algorithm>
#include <cstring>

#include "debug.h"
#include "platform/directx.h"
#include "platform/dxhost.h"
#include "platform/os/swd3dx.h"
#include "vertexset.h"

namespace {

// Copies the elements as raw bytes, so both matrix types must keep the same element type, order
// and size; changing one means changing the other. FromDevice relies on the same match.
TSwMatrix ToDevice(const TDisplayMatrix& m) {
  TSwMatrix r;
  std::memcpy(r.m, m.m, sizeof r.m);
  return r;
}

TDisplayMatrix FromDevice(const TSwMatrix& m) {
  TDisplayMatrix r;
  std::memcpy(r.m, m.m, sizeof r.m);
  return r;
}

TSwColorValue ToDevice(const TDisplayColor& c) { return TSwColorValue{c.r, c.g, c.b, c.a}; }

// 0 directional, 1 point, 2 spot; any other type has no device type (0), which the device refuses.
uint32_t LightType(int32_t type) {
  switch (type) {
    case 0: return kLightDirectional;
    case 1: return kLightPoint;
    case 2: return kLightSpot;
    default: return 0;
  }
}

}  // namespace

void TDx3DDisplayHandler::SetTransform(uint32_t type, const TDisplayMatrix& matrix) {
  // The same guard opens the other device calls: before a device exists they do nothing, and the
  // values passed are not kept for later.
  if (!HasDevice()) return;
  DXCHECK(mData->mDevice->SetTransform(type, ToDevice(matrix)));
}

void TDx3DDisplayHandler::GetTransform(uint32_t type, TDisplayMatrix* matrix) {
  if (!HasDevice() || !matrix) return;
  TSwMatrix m;
  // The caller's matrix is written just when the device call succeeds; otherwise it keeps its old
  // contents.
  if (!SwFailed(DXCHECK(mData->mDevice->GetTransform(type, &m)))) *matrix = FromDevice(m);
}

void TDx3DDisplayHandler::SetWorldTransform(const TDisplayMatrix& matrix) {
  // The world transform's result is not checked.
  if (HasDevice()) mData->mDevice->SetTransform(kTransformWorld, ToDevice(matrix));
}

void TDx3DDisplayHandler::SetViewTransform(const TDisplayMatrix& matrix) { SetTransform(kTransformView, matrix); }

void TDx3DDisplayHandler::SetProjectionTransform(const TDisplayMatrix& matrix) {
  SetTransform(kTransformProjection, matrix);
}

void TDx3DDisplayHandler::GetWorldTransform(TDisplayMatrix* matrix) { GetTransform(kTransformWorld, matrix); }

void TDx3DDisplayHandler::GetViewTransform(TDisplayMatrix* matrix) { GetTransform(kTransformView, matrix); }

void TDx3DDisplayHandler::GetProjectionTransform(TDisplayMatrix* matrix) {
  GetTransform(kTransformProjection, matrix);
}

void TDx3DDisplayHandler::SetLookAt(const TDisplayVector& eye, const TDisplayVector& target,
                                    const TDisplayVector& up) {
  if (!HasDevice()) return;
  const float e[3] = {eye.x, eye.y, eye.z}, t[3] = {target.x, target.y, target.z}, u[3] = {up.x, up.y, up.z};
  // The left-handed view matrix is already in the device's type, so it goes to the device directly
  // instead of through SetViewTransform.
  DXCHECK(mData->mDevice->SetTransform(kTransformView, SwMatrixLookAtLH(e, t, u)));
}

void TDx3DDisplayHandler::SetPerspective(float nearZ, float farZ, float fieldOfView, float aspect) {
  if (!HasDevice()) return;
  // The projection takes width over height; 0 means the shape of the current viewport.
  if (aspect == 0.0f && mData->mViewport.mHeight != 0)
    aspect = static_cast<float>(mData->mViewport.mWidth) / static_cast<float>(mData->mViewport.mHeight);
  // The helper takes field of view and aspect first and the depth range last, unlike this method's
  // own order. The angle is in radians. With aspect 0 and an 800 by 600 viewport, the aspect used
  // here is 1.333.
  DXCHECK(mData->mDevice->SetTransform(kTransformProjection, SwMatrixPerspectiveFovLH(fieldOfView, aspect, nearZ, farZ)));
}

void TDx3DDisplayHandler::SetOrtho(float nearZ, float farZ) {
  if (!HasDevice()) return;
  const TSwViewport& vp = mData->mViewport;
  // The view volume is as wide and high as the viewport, so one unit in view space covers one
  // pixel. The size is read at the time of the call, so a later viewport change needs a new call.
  DXCHECK(mData->mDevice->SetTransform(
      kTransformProjection,
      SwMatrixOrthoLH(static_cast<float>(vp.mWidth), static_cast<float>(vp.mHeight), nearZ, farZ)));
}

void TDx3DDisplayHandler::SetCullMode(int32_t mode) {
  if (!HasDevice()) return;
  // Mode 2 culls clockwise faces and mode 3 counter-clockwise ones; any other value, not just one
  // particular mode, turns culling off.
  const uint32_t cull = mode == 2 ? kCullCw : mode == 3 ? kCullCcw : kCullNone;
  DXCHECK(mData->mDevice->SetRenderState(kRsCullMode, cull));
}

void TDx3DDisplayHandler::SetAmbient(const TDisplayColor& color) {
  if (!HasDevice()) return;
  // Ambient light is a render state holding one packed colour, not four floats as in the material.
  DXCHECK(mData->mDevice->SetRenderState(kRsAmbient, PackColor(color)));
}

void TDx3DDisplayHandler::SetMaterial(const TDisplayMaterial& material) {
  if (!HasDevice()) return;
  TSwMaterial m;
  m.mDiffuse = ToDevice(material.diffuse);
  m.mAmbient = ToDevice(material.ambient);
  m.mSpecular = ToDevice(material.specular);
  m.mEmissive = ToDevice(material.emissive);
  m.mPower = material.power;
  DXCHECK(mData->mDevice->SetMaterial(m));
}

void TDx3DDisplayHandler::SetLight(int32_t index, const TDisplayLight* light) {
  if (!HasDevice()) return;
  TSwDevice& device = *mData->mDevice;
  const uint32_t slot = static_cast<uint32_t>(index);
  // A null light switches the slot off.
  if (!light) {
    DXCHECK(device.LightEnable(slot, false));
    return;
  }
  // The slot is enabled before its parameters are set. If the device refuses the slot, nothing
  // more is sent.
  if (SwFailed(DXCHECK(device.LightEnable(slot, true)))) return;
  TSwLight l;
  l.mType = LightType(light->type);
  l.mDiffuse = ToDevice(light->diffuse);
  l.mSpecular = ToDevice(light->specular);
  l.mAmbient = ToDevice(light->ambient);
  l.mPosition[0] = light->position.x, l.mPosition[1] = light->position.y, l.mPosition[2] = light->position.z;
  l.mDirection[0] = light->direction.x, l.mDirection[1] = light->direction.y, l.mDirection[2] = light->direction.z;
  l.mRange = light->range;
  // TDisplayLight supplies no falloff here, so it is fixed; 1.0 gives a spot light an even fade
  // between the inner cone theta and the outer cone phi.
  l.mFalloff = 1.0f;
  l.mAttenuation0 = light->attenuation0;
  l.mAttenuation1 = light->attenuation1;
  l.mAttenuation2 = light->attenuation2;
  l.mTheta = light->theta;
  l.mPhi = light->phi;
  // A refused light must not stay enabled with other parameters, so the slot is switched off
  // again. A light of type 5, for example, gets device type 0, is refused and ends up off.
  if (SwFailed(DXCHECK(device.SetLight(slot, l)))) device.LightEnable(slot, false);
}

bool TDx3DDisplayHandler::Begin3d() {
  if (!HasDevice()) return false;
  TSwDevice& d = *mData->mDevice;
  // With mNoSpecular set, the specular state is left as it was rather than turned off.
  if (!mData->mNoSpecular) DXCHECK(d.SetRenderState(kRsSpecularEnable, 1));
  // Depth test and depth writes are both turned on, so nearer surfaces hide farther ones whatever
  // the drawing order.
  DXCHECK(d.SetRenderState(kRsZEnable, 1));
  DXCHECK(d.SetRenderState(kRsZWriteEnable, 1));
  DXCHECK(d.SetRenderState(kRsClipping, 1));
  // Stage 0 multiplies the texture by the current colour, which at the first stage is the vertex's
  // lit colour: a texel of 0.5 under a colour of 0.5 gives 0.25. Alpha is combined the same way
  // below.
  DXCHECK(d.SetTextureStageState(0, kTssColorOp, kTopModulate));
  DXCHECK(d.SetTextureStageState(0, kTssColorArg1, kTaTexture));
  DXCHECK(d.SetTextureStageState(0, kTssColorArg2, kTaCurrent));
  DXCHECK(d.SetTextureStageState(0, kTssAlphaOp, kTopModulate));
  DXCHECK(d.SetTextureStageState(0, kTssAlphaArg1, kTaTexture));
  DXCHECK(d.SetTextureStageState(0, kTssAlphaArg2, kTaCurrent));
  DXCHECK(d.SetTextureStageState(0, kTssMinFilter, kFilterLinear));
  DXCHECK(d.SetTextureStageState(0, kTssMagFilter, kFilterLinear));
  // Mode 3 culls counter-clockwise faces. A caller wanting another mode must set it after Begin3d,
  // as each Begin3d sets this one again.
  SetCullMode(3);
  return true;
}

// Restores nothing: the states set by Begin3d stay in force until other code changes them.
void TDx3DDisplayHandler::End3d() {}

void TDx3DDisplayHandler::DrawVertices(int32_t primitiveType, const TVertexSet& vertices) {
  // An empty set is dropped before any device state is touched.
  if (!HasDevice() || !vertices.GetVertices() || vertices.GetCount() <= 0) return;
  TSwDevice& d = *mData->mDevice;
  // Pre-lit vertices skip the device's lighting; pre-transformed ones ignore it anyway.
  DXCHECK(d.SetRenderState(kRsLighting, vertices.GetFormat() == kVertexFormatLit ? 0 : 1));
  // The device receives the number of vertices, not of primitives, and the set's own format tells
  // it how to read them.
  DXCHECK(d.DrawPrimitive(static_cast<uint32_t>(primitiveType), vertices.GetFormat(), vertices.GetVertices(),
                          static_cast<uint32_t>(vertices.GetCount())));
}

void TDx3DDisplayHandler::DrawIndexedVertices(int32_t primitiveType, const TVertexSet& vertices,
                                              const uint16_t* indices, int32_t indexCount) {
  // Both the vertices and the indices must be present and their counts positive; otherwise nothing
  // is drawn.
  if (!HasDevice() || !vertices.GetVertices() || vertices.GetCount() <= 0 || !indices || indexCount <= 0) return;
  // The two counts are separate: a quad of two triangles as a triangle list has 4 vertices and 6
  // indices.
  DXCHECK(mData->mDevice->DrawIndexedPrimitive(static_cast<uint32_t>(primitiveType), vertices.GetFormat(),
                                               vertices.GetVertices(), static_cast<uint32_t>(vertices.GetCount()),
                                               indices, static_cast<uint32_t>(indexCount)));
}

void TDx3DDisplayHandler::SetDefault3dState() {
  // A default-built TSwMatrix serves as the identity here, so its constructor must keep producing
  // one.
  const TDisplayMatrix identity = FromDevice(TSwMatrix());
  SetWorldTransform(identity);
  SetViewTransform(identity);
  // The angle is a quarter of pi, or 45 degrees. Aspect 0 takes the shape of the viewport, which
  // must therefore be set before this runs.
  SetPerspective(0.1f, 1000.0f, 0.7853982f, 0.0f);
  // Full white ambient light times the material's ambient of 0.5 gives lit surfaces a base
  // brightness of half, before any light is added.
  SetAmbient(TDisplayColor{1, 1, 1, 1});
  TDisplayMaterial material;
  material.diffuse = TDisplayColor{1, 1, 1, 1};
  material.ambient = TDisplayColor{0.5f, 0.5f, 0.5f, 1};
  material.specular = TDisplayColor{1, 1, 1, 1};
  material.emissive = TDisplayColor{0, 0, 0, 1};
  material.power = 1;
  SetMaterial(material);
}

void TDx3DDisplayHandler::SetDisplay(int32_t width, int32_t height, uint8_t fullscreen, uint8_t force, uint8_t quiet,
                                     uint8_t childWindow) {
  // An inactive program keeps the display it has unless the caller forces the set-up.
  if (!mHost->IsActive() && !force) return;
  // The base set-up comes first because the default state needs its device and viewport. The
  // defaults are sent again after each set-up that leaves a working device, so transforms, ambient
  // light and material set earlier by a caller are replaced.
  TDxDisplayHandler::SetDisplay(width, height, fullscreen, force, quiet, childWindow);
  // Checked without IsDeviceReady, which would stamp a new loss time on a failed set-up.
  if (HasDevice() && !mData->mLost.load()) SetDefault3dState();
}
