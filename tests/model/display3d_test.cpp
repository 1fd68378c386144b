// 3D display handler: default state after set-up, transforms and projections, culling, lights,
// Begin3d, the lighting rule of vertex drawing, and the ray-triangle test.
#include <cmath>
#include <vector>

#include "../texture/texture_fixture.h"
#include "platform/dx3ddisplayhandler.h"
#include "rect.h"
#include "vertexset.h"

namespace {

// Calls the installed display handler and then reads back what reached the device: render and
// stage states, material and light switches, with transforms read through the handler itself. The
// fixture supplies mPlatform, whose viewport also feeds the projections. Matrices follow the
// row-vector layout, with the translation in row 3. Tests that draw do so between BeginDraw and
// EndDraw, and 3D set-up that differs from the Begin3d defaults has to come after Begin3d.
class Display3dTest : public TextureFixture {
 protected:
  TDisplayHandler& Handler() { return *mPlatform->GetDisplayHandler(); }
  // Reaches past the handler, so tests can both see what it wrote and plant states it did not set.
  TSwDevice& Device() { return *DxHandlerData()->mDevice; }
  // Starts at 0 so that the result is defined even if the device writes nothing.
  uint32_t State(TSwRenderState s) {
    uint32_t v = 0;
    Device().GetRenderState(s, &v);
    return v;
  }
  uint32_t Stage(TSwStageState s) {
    uint32_t v = 0;
    Device().GetTextureStageState(0, s, &v);
    return v;
  }
  // An index for which the device writes nothing counts as off.
  bool LightOn(uint32_t index) {
    bool on = false;
    Device().GetLightEnable(index, &on);
    return on;
  }
};

// Writes only the diagonal and relies on a new TDisplayMatrix holding zeros elsewhere.
TDisplayMatrix Identity() {
  TDisplayMatrix m;
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
  return m;
}

void ExpectMatrix(const TDisplayMatrix& got, const TDisplayMatrix& want) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-5f) << "row " << i << " column " << j;
}

}  // namespace

TEST_F(Display3dTest, InstalledHandlerIsThe3dOne) {
  EXPECT_NE(dynamic_cast<TDx3DDisplayHandler*>(mPlatform->GetDisplayHandler()), nullptr);
}

// The first round checks the state left by the fixture's set-up; then transform, ambient and
// material are spoiled and SetDisplay runs again, so the second round passes only if set-up
// restores them.
TEST_F(Display3dTest, DefaultStateAfterEverySetUp) {
  for (int round = 0; round < 2; ++round) {
    TDisplayMatrix m;
    Handler().GetWorldTransform(&m);
    ExpectMatrix(m, Identity());
    Handler().GetViewTransform(&m);
    ExpectMatrix(m, Identity());
    // Field of view pi/4, aspect from the 800 x 600 viewport (width over height), near 0.1, far 1000.
    Handler().GetProjectionTransform(&m);
    // The y scale is 1 / tan(pi/8) = 2.4142, and the x scale is that times 600/800, or 1.8107.
    // Depth uses far / (far - near) = 1000 / 999.9.
    const float ys = 1.0f / std::tan(0.7853982f / 2);
    EXPECT_NEAR(m.m[1][1], ys, 1e-5f);
    EXPECT_NEAR(m.m[0][0], ys * 0.75f, 1e-5f);
    EXPECT_NEAR(m.m[2][2], 1000.0f / 999.9f, 1e-5f);
    EXPECT_NEAR(m.m[3][2], -0.1f * 1000.0f / 999.9f, 1e-5f);
    // Together with the 0 in [3][3] this makes w the view-space z, which is what the perspective
    // divide needs.
    EXPECT_EQ(m.m[2][3], 1.0f);
    EXPECT_EQ(m.m[3][3], 0.0f);
    EXPECT_EQ(State(kRsAmbient), 0xFFFFFFFFu);
    TSwMaterial mat;
    Device().GetMaterial(&mat);
    EXPECT_EQ(mat.mDiffuse.r, 1.0f);
    EXPECT_EQ(mat.mAmbient.g, 0.5f);
    EXPECT_EQ(mat.mAmbient.a, 1.0f);
    EXPECT_EQ(mat.mSpecular.b, 1.0f);
    EXPECT_EQ(mat.mEmissive.r, 0.0f);
    EXPECT_EQ(mat.mEmissive.a, 1.0f);
    EXPECT_EQ(mat.mPower, 1.0f);
    // Disturb the state; the next set-up puts it back.
    Handler().SetWorldTransform(TDisplayMatrix());
    Handler().SetAmbient(TDisplayColor{0, 0, 0, 0});
    Handler().SetMaterial(TDisplayMaterial());
    // An ASSERT, because the next round means nothing if the display was not set up again.
    ASSERT_TRUE(mPlatform->SetDisplay(800, 600, false));
  }
}

TEST_F(Display3dTest, TransformsRoundTripAndMatricesAreBuilt) {
  TDisplayMatrix w = Identity();
  // Each of the three matrices gets different entries, so a transform stored in the wrong slot
  // would show.
  w.m[3][0] = 5, w.m[3][1] = -2, w.m[0][0] = 3;
  Handler().SetWorldTransform(w);
  TDisplayMatrix got;
  Handler().GetWorldTransform(&got);
  ExpectMatrix(got, w);
  TDisplayMatrix v = Identity();
  v.m[1][1] = 7;
  Handler().SetViewTransform(v);
  Handler().GetViewTransform(&got);
  ExpectMatrix(got, v);
  TDisplayMatrix p = Identity();
  p.m[2][3] = 4;
  Handler().SetProjectionTransform(p);
  Handler().GetProjectionTransform(&got);
  ExpectMatrix(got, p);

  // Looking from (0, 0, -5) at the origin: no rotation, the eye moves to the origin.
  Handler().SetLookAt({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
  Handler().GetViewTransform(&got);
  TDisplayMatrix look = Identity();
  // The translation is minus the eye projected on the view axes: -(0, 0, 1) . (0, 0, -5) = 5.
  look.m[3][2] = 5;
  ExpectMatrix(got, look);
  // Looking along +x: the x axis is up x z = -z, so world x maps to view z.
  Handler().SetLookAt({1, 2, 3}, {2, 2, 3}, {0, 1, 0});
  Handler().GetViewTransform(&got);
  // The axes are the columns: x = (0, 0, -1), y = (0, 1, 0), z = (1, 0, 0). With the eye at (1, 2,
  // 3) the negated dot products give row 3 as 3, -2, -1.
  EXPECT_NEAR(got.m[0][2], 1, 1e-6f);
  EXPECT_NEAR(got.m[2][0], -1, 1e-6f);
  EXPECT_NEAR(got.m[1][1], 1, 1e-6f);
  EXPECT_NEAR(got.m[3][0], 3, 1e-6f);
  EXPECT_NEAR(got.m[3][1], -2, 1e-6f);
  EXPECT_NEAR(got.m[3][2], -1, 1e-6f);

  // Aspect 0 follows the current viewport: a 200 x 400 viewport gives x scale = y scale * 2.
  mPlatform->PushViewport(100, 100, 300, 500);
  Handler().SetPerspective(1, 11, 1.0f, 0);
  Handler().GetProjectionTransform(&got);
  EXPECT_NEAR(got.m[0][0], got.m[1][1] * 2.0f, 1e-5f);
  // A given aspect overrides the viewport: x scale is y scale / 2. Near 1 and far 11 give 11 / 10
  // = 1.1 for depth.
  Handler().SetPerspective(1, 11, 1.0f, 2.0f);
  Handler().GetProjectionTransform(&got);
  EXPECT_NEAR(got.m[0][0], got.m[1][1] * 0.5f, 1e-5f);
  EXPECT_NEAR(got.m[2][2], 1.1f, 1e-5f);
  EXPECT_NEAR(got.m[3][2], -1.1f, 1e-5f);
  // The orthographic projection spans the viewport in pixels.
  Handler().SetOrtho(1, 5);
  Handler().GetProjectionTransform(&got);
  // Two clip units span 200 by 400 pixels. Depth maps 1 to 0 and 5 to 1: the scale is 1 / (5 - 1)
  // = 0.25 and the offset -1 * 0.25.
  EXPECT_NEAR(got.m[0][0], 2.0f / 200, 1e-7f);
  EXPECT_NEAR(got.m[1][1], 2.0f / 400, 1e-7f);
  EXPECT_NEAR(got.m[2][2], 0.25f, 1e-7f);
  EXPECT_NEAR(got.m[3][2], -0.25f, 1e-7f);
  mPlatform->PopViewport();
}

// Only modes 2 and 3 cull; values outside the known range fall back to no culling.
TEST_F(Display3dTest, CullModesAndBegin3dState) {
  const struct {
    int32_t mode;
    uint32_t state;
  } cases[] = {{0, kCullNone}, {1, kCullNone}, {2, kCullCw}, {3, kCullCcw}, {4, kCullNone}, {-1, kCullNone}};
  for (const auto& c : cases) {
    Handler().SetCullMode(c.mode);
    EXPECT_EQ(State(kRsCullMode), c.state) << "mode " << c.mode;
  }
  // These states are set to something other than what Begin3d should choose, so the checks below
  // cannot pass on leftovers. Culling is off already, because the last case of the loop was -1.
  Device().SetRenderState(kRsZEnable, 0);
  Device().SetRenderState(kRsZWriteEnable, 0);
  Device().SetRenderState(kRsSpecularEnable, 0);
  Device().SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  Device().SetTextureStageState(0, kTssAlphaOp, kTopSelectArg2);
  Device().SetTextureStageState(0, kTssMagFilter, kFilterPoint);
  EXPECT_TRUE(Handler().Begin3d());
  EXPECT_EQ(State(kRsCullMode), kCullCcw);
  EXPECT_EQ(State(kRsZEnable), 1u);
  EXPECT_EQ(State(kRsZWriteEnable), 1u);
  EXPECT_EQ(State(kRsSpecularEnable), 1u);
  EXPECT_EQ(State(kRsClipping), 1u);
  EXPECT_EQ(Stage(kTssColorOp), kTopModulate);
  EXPECT_EQ(Stage(kTssColorArg1), kTaTexture);
  EXPECT_EQ(Stage(kTssColorArg2), kTaCurrent);
  EXPECT_EQ(Stage(kTssAlphaOp), kTopModulate);
  EXPECT_EQ(Stage(kTssAlphaArg1), kTaTexture);
  EXPECT_EQ(Stage(kTssAlphaArg2), kTaCurrent);
  EXPECT_EQ(Stage(kTssMinFilter), kFilterLinear);
  EXPECT_EQ(Stage(kTssMagFilter), kFilterLinear);
  Handler().End3d();
}

TEST_F(Display3dTest, LightsAreSetAndSwitched) {
  TDisplayLight light;
  light.type = 1;
  light.diffuse = {0.5f, 0.25f, 1, 1};
  light.position = {1, 2, 3};
  light.range = 10;
  light.attenuation0 = 1;
  Handler().SetLight(2, &light);
  EXPECT_TRUE(LightOn(2));
  // A null light switches the index off.
  Handler().SetLight(2, nullptr);
  EXPECT_FALSE(LightOn(2));
  // A type with no device counterpart is refused, and the light is switched off again.
  light.type = 3;
  Handler().SetLight(1, &light);
  EXPECT_FALSE(LightOn(1));
  light.type = 2;
  // Only the type has changed since the refusal, so this shows that the index stays usable.
  Handler().SetLight(1, &light);
  EXPECT_TRUE(LightOn(1));
}

TEST_F(Display3dTest, DrawVerticesSwitchesLightingByFormat) {
  ASSERT_TRUE(mPlatform->BeginDraw(false));
  // Room for three vertices of eight floats. All positions are zero, so the triangles have no
  // area; only the state change matters.
  std::vector<float> vertices(8 * 3, 0.0f);
  // Unlit and lit formats alternate, so each step after the first must really flip the state.
  const struct {
    uint32_t format;
    uint32_t lighting;
  } cases[] = {{kVertexFormatLit, 0}, {kVertexFormat2d, 1}, {kVertexFormatLit, 0}, {kVertexFormatModel, 1}};
  for (const auto& c : cases) {
    TVertexSet set(vertices.data(), 3, c.format);
    Handler().DrawVertices(kPrimTriangleList, set);
    EXPECT_EQ(State(kRsLighting), c.lighting) << "format " << c.format;
  }
  // Indexed drawing leaves the lighting state alone.
  const uint16_t indices[] = {0, 1, 2};
  TVertexSet lit(vertices.data(), 3, kVertexFormatLit);
  // Puts lighting at 0 first; if the indexed call applied the format rule, the model format would
  // turn it to 1.
  Handler().DrawVertices(kPrimTriangleList, lit);
  TVertexSet model(vertices.data(), 3, kVertexFormatModel);
  Handler().DrawIndexedVertices(kPrimTriangleList, model, indices, 3);
  EXPECT_EQ(State(kRsLighting), 0u);
  mPlatform->EndDraw(false);
}

TEST_F(Display3dTest, RayTriangleTest) {
  // A right triangle in the z = 0 plane with legs of length 1 along +y and +x.
  const TDisplayVector v0{0, 0, 0}, v1{0, 1, 0}, v2{1, 0, 0};
  const struct {
    const char* name;
    TDisplayVector origin, direction;
    bool hit;
    // Measured in lengths of the direction vector: from z = -2 with direction (0, 0, 2) the plane
    // is reached at t = 1. A negative t still counts as a hit, so callers who want only what lies
    // ahead must check the sign.
    float t;
  } cases[] = {
      {"front", {0.25f, 0.25f, -2}, {0, 0, 1}, true, 2},
      {"from behind (reversed winding)", {0.25f, 0.25f, 3}, {0, 0, -1}, true, 3},
      {"triangle behind the origin", {0.25f, 0.25f, 2}, {0, 0, 1}, true, -2},
      {"scaled direction", {0.25f, 0.25f, -2}, {0, 0, 2}, true, 1},
      {"in the plane", {-1, 0.25f, 0}, {1, 0, 0}, false, 0},
      {"beside the triangle", {0.75f, 0.75f, -2}, {0, 0, 1}, false, 0},
      {"u below 0", {-0.1f, 0.5f, -2}, {0, 0, 1}, false, 0},
      {"v below 0", {0.5f, -0.1f, -2}, {0, 0, 1}, false, 0},
  };
  for (const auto& c : cases) {
    // The 99s cannot be mistaken for a result, so a hit has to write both outputs. After a miss
    // they are not checked.
    float t = 99;
    TDisplayVector p{99, 99, 99};
    EXPECT_EQ(Handler().IntersectTriangle(c.origin, c.direction, v0, v1, v2, &t, &p), c.hit) << c.name;
    if (!c.hit) continue;
    EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
    EXPECT_NEAR(p.x, 0.25f, 1e-5f) << c.name;
    EXPECT_NEAR(p.y, 0.25f, 1e-5f) << c.name;
    EXPECT_NEAR(p.z, 0, 1e-5f) << c.name;
  }
  // A degenerate triangle and a NaN ray are never hits.
  EXPECT_FALSE(Handler().IntersectTriangle({0, 0, -1}, {0, 0, 1}, v0, v0, v2, nullptr, nullptr));
  // Comparisons with NaN are false, so range checks that only reject values below or above a limit
  // would let this ray through. Both calls also pass null for the outputs.
  EXPECT_FALSE(Handler().IntersectTriangle({0, 0, -1}, {0, 0, std::nanf("")}, v0, v1, v2, nullptr, nullptr));
}

TEST_F(Display3dTest, SpecularLightingSeesTheEyeOfARotatedView) {
  // Eye at (0, 3, -4) looking at the origin; a light straight along +z on a surface facing -z.
  // The half vector leans 18 degrees off the normal, so with power 50 the highlight is faint
  // (0.9487^50 = 0.07); an eye taken as (0, 0, -5) would give a full highlight.
  ASSERT_TRUE(mPlatform->BeginDraw(false));
  // A black background, so colour at the centre can only come from the triangle.
  mPlatform->FillRect(TRect(0, 0, 800, 600), TDisplayColor{0, 0, 0, 1}, TTexturePtr());
  ASSERT_TRUE(Handler().Begin3d());
  // Has to follow Begin3d, which turns culling on; the triangle must be drawn whatever its
  // winding.
  Handler().SetCullMode(0);
  Handler().SetLookAt({0, 3, -4}, {0, 0, 0}, {0, 1, 0});
  // Removes the default white ambient, which could hide how strong the highlight is.
  Handler().SetAmbient(TDisplayColor{0, 0, 0, 0});
  TDisplayMaterial material;
  material.diffuse = {1, 1, 1, 1};
  material.specular = {1, 1, 1, 1};
  material.power = 50;
  Handler().SetMaterial(material);
  TDisplayLight light;
  light.type = 0;
  light.specular = {1, 1, 1, 1};
  // Toward the light is (0, 0, -1), toward the eye (0, 0.6, -0.8). Their sum (0, 0.6, -1.8) has
  // length 1.897, so the cosine with the normal is 1.8 / 1.897 = 0.9487.
  light.direction = {0, 0, 1};
  Handler().SetLight(0, &light);
  // Small enough that the view direction hardly varies over the triangle, yet it covers the
  // sampled pixel: at distance 5 the default projection gives about 2.414 * 300 * 0.05 / 5 = 7
  // pixels to each side.
  const float s = 0.05f;
  float v[3][8] = {{-s, -s, 0, 0, 0, -1, 0, 0}, {0, s, 0, 0, 0, -1, 0, 0}, {s, -s, 0, 0, 0, -1, 0, 0}};
  Handler().DrawVertices(kPrimTriangleList, TVertexSet(v, 3, kVertexFormatModel));
  Handler().End3d();
  const uint32_t centre = TextureFixture::PixelAt(Screen(), 400, 300) & 0xFFFFFF;
  EXPECT_NE(centre, 0u);
  // The expected highlight is about 0.07 * 255 = 18; a full one would be near 255. The check for
  // non-zero above rules out a triangle that was not drawn or not lit.
  EXPECT_LT(centre & 0xFF, 40u);
  mPlatform->EndDraw(false);
}
