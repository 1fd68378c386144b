// TDx3DDisplayHandler::IntersectTriangle: the ray-triangle test used for picking.
#include "platform/dx3ddisplayhandler.h"

namespace {

TDisplayVector Sub(const TDisplayVector& a, const TDisplayVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

TDisplayVector Cross(const TDisplayVector& a, const TDisplayVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const TDisplayVector& a, const TDisplayVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// Both windings are hits, and so is a triangle behind the origin (t is not tested); a ray in the
// triangle's plane (determinant near 0) never is.
bool TDx3DDisplayHandler::IntersectTriangle(const TDisplayVector& origin, const TDisplayVector& direction,
                                            const TDisplayVector& v0, const TDisplayVector& v1,
                                            const TDisplayVector& v2, float* distance, TDisplayVector* hit) {
  const TDisplayVector e1 = Sub(v1, v0), e2 = Sub(v2, v0);
  const TDisplayVector p = Cross(direction, e2);
  float det = Dot(e1, p);
  TDisplayVector t;
  if (det > 0) {
    t = Sub(origin, v0);
  } else {
    t = Sub(v0, origin);
    det = -det;
  }
  if (!(det >= 0.0001f)) return false;  // also refuses NaN
  const float u = Dot(t, p);
  if (u < 0 || u > det) return false;
  const TDisplayVector q = Cross(t, e1);
  const float v = Dot(direction, q);
  if (v < 0 || u + v > det) return false;
  if (distance) *distance = Dot(e2, q) / det;
  if (hit) {
    const float fu = u / det, fv = v / det;
    *hit = TDisplayVector{v0.x + fu * e1.x + fv * e2.x, v0.y + fu * e1.y + fv * e2.y, v0.z + fu * e1.z + fv * e2.z};
  }
  return true;
}
