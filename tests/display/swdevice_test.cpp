// Exact-pixel tests of the software rasteriser: fill and line rules, blending, alpha test,
// stages, sampling, viewport scissor, depth, mip levels, primitive types and target formats.
#include <gtest/gtest.h>

#include "platform/os/swd3dx.h"
#include "swtest_util.h"

namespace {

// Resets the fault state shared by the whole process, so that an error injected by an earlier test
// cannot reach these draws. Pixel centres sit at whole coordinates: a quad from -0.5 to 0.5 covers
// just pixel 0.
class RasterTest : public ::testing::Test {
 protected:
  void SetUp() override { TSwFaults::Get().Reset(); }
};

TEST_F(RasterTest, QuadAtHalfPixelCornersCoversExactlyItsPixels) {
  TDeviceFixture f(kFmtX8R8G8B8, 8, 4);
  f.Quad(0.5f, 0.5f, 4.5f, 2.5f, 0xFFFFFFFF);  // centres 1..4 x 1..2
  std::vector<std::string> want = {"........", ".####...", ".####...", "........"};
  EXPECT_EQ(f.Mask(), want);
}

// A centre on a left or top edge belongs to the shape, one on a right or bottom edge does not.
// Here x = 1, 2, 3 are in and 4 is out, so a quad starting at x = 4 would join without gap or
// overlap.
TEST_F(RasterTest, EdgesThroughPixelCentresFollowTheTopLeftRule) {
  TDeviceFixture f(kFmtX8R8G8B8, 6, 6);
  f.Quad(1, 1, 4, 3, 0xFFFFFFFF);  // left and top edges on centres: in; right and bottom: out
  std::vector<std::string> want = {"......", ".###..", ".###..", "......", "......", "......"};
  EXPECT_EQ(f.Mask(), want);
}

TEST_F(RasterTest, SharedEdgesAreDrawnExactlyOnce) {
  TDeviceFixture f(kFmtX8R8G8B8, 12, 12);
  // Each triangle adds 0x01 to a channel, so a pixel hit twice would read 2. Pixels outside the
  // fan stay 0 and pass too.
  f.Blend(kBlendOne, kBlendOne);
  // A fan of odd triangles around an off-grid centre; additive drawing shows any double hit.
  TVertex2d fan[] = {V2(5.3f, 6.1f, 0xFF010101), V2(0.2f, 0.7f, 0xFF010101), V2(10.6f, 0.1f, 0xFF010101),
                     V2(11.4f, 9.9f, 0xFF010101), V2(3.3f, 11.5f, 0xFF010101), V2(0.2f, 0.7f, 0xFF010101)};
  f.mDevice->DrawPrimitive(6, 452, fan, 6);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_LE(f.At(x, y) & 0xFF, 1u) << x << "," << y;
}

// A line lights the centres from its start up to, but not including, its end: 4.75 to 5.75 holds
// only centre 5, and 0 to 4.5 holds 0 to 4. Joined segments can thus share a vertex without
// lighting it twice.
TEST_F(RasterTest, LineRuleLightsHalfOpenSpans) {
  TDeviceFixture f(kFmtX8R8G8B8, 10, 6);
  f.Line(4.75f, 1, 5.75f, 1, 0xFFFFFFFF);  // one pixel: column 5
  f.Line(1, 3, 6, 3, 0xFFFFFFFF);          // columns 1..5, end excluded
  f.Line(8, 0, 8, 4.5f, 0xFFFFFFFF);       // rows 0..4
  std::vector<std::string> want = {"........#.", ".....#..#.", "........#.", ".#####..#.", "........#.", ".........."};
  EXPECT_EQ(f.Mask(), want);
}

TEST_F(RasterTest, PointsAndAllPrimitiveTypesPlainAndIndexed) {
  struct Case {
    int type;
    std::vector<TVertex2d> v;
    std::vector<uint16_t> idx;
    int lit;
  };
  const uint32_t w = 0xFFFFFFFF;
  // The strip gives 4 + 3 = 7, as its corner (4, 0) is the excluded end of one segment and the
  // start of the next. The single triangle gives 4 + 3 + 2 + 1 = 10 because its diagonal is a left
  // edge and keeps its centres; without them it would be 6.
  std::vector<Case> cases = {
      {1, {V2(1, 1, w), V2(2.4f, 3.6f, w)}, {0, 1}, 2},
      {2, {V2(0, 0, w), V2(4, 0, w), V2(0, 2, w), V2(3, 2, w)}, {0, 1, 2, 3}, 7},
      {3, {V2(0, 0, w), V2(4, 0, w), V2(4, 3, w)}, {0, 1, 2}, 7},
      {4, {V2(-0.5f, -0.5f, w), V2(3.5f, -0.5f, w), V2(3.5f, 3.5f, w)}, {0, 1, 2}, 10},
      {5, {V2(-0.5f, -0.5f, w), V2(3.5f, -0.5f, w), V2(-0.5f, 3.5f, w), V2(3.5f, 3.5f, w)}, {0, 1, 2, 3}, 16},
      {6, {V2(-0.5f, -0.5f, w), V2(3.5f, -0.5f, w), V2(3.5f, 3.5f, w), V2(-0.5f, 3.5f, w)}, {0, 1, 2, 3}, 16},
  };
  for (const Case& c : cases) {
    for (bool indexed : {false, true}) {
      // A new target for each pass, or pixels lit by the previous draw would be counted again.
      TDeviceFixture f(kFmtX8R8G8B8, 8, 8);
      if (indexed)
        f.mDevice->DrawIndexedPrimitive(c.type, 452, c.v.data(), c.v.size(), c.idx.data(), c.idx.size());
      else
        f.mDevice->DrawPrimitive(c.type, 452, c.v.data(), c.v.size());
      int lit = 0;
      for (const std::string& row : f.Mask())
        for (char ch : row) lit += ch == '#';
      EXPECT_EQ(lit, c.lit) << "type " << c.type << (indexed ? " indexed" : "");
    }
  }
}

TEST_F(RasterTest, ViewportClipsEveryPrimitive) {
  TDeviceFixture f(kFmtX8R8G8B8, 8, 8);
  f.mDevice->SetViewport(TSwViewport{2, 3, 3, 2, 0, 1});
  f.Quad(-100, -100, 100, 100, 0xFFFFFFFF);
  f.Line(-50, 3, 50, 3, 0xFFFF0000);
  TVertex2d pts[] = {V2(0, 0), V2(2, 3)};
  f.mDevice->DrawPrimitive(1, 452, pts, 2);
  std::vector<std::string> want = {"........", "........", "........", "..###...", "..###...", "........", "........", "........"};
  EXPECT_EQ(f.Mask(), want);
  // Its right side would be 6 + 4 = 10 on a target 8 wide, so it is refused rather than clipped.
  TSwViewport bad{6, 0, 4, 4, 0, 1};
  EXPECT_EQ(f.mDevice->SetViewport(bad), kSwErrInvalidParams);
}

TEST_F(RasterTest, BlendFactorsOnOnePixel) {
  struct Case {
    uint32_t src, dst;
    uint32_t want;
  };
  // With source alpha 0x80 the first case gives red 255 * 128/255 + 32 * 127/255 = 143.9, rounded
  // to 0x90. Alpha goes through the same factors: 64.3 + 127 gives 0xBF. Sums over 255 saturate,
  // as red 255 + 32 does in the second case.
  const uint32_t s = 0x80FF4000, d = 0xFF204080;
  const Case cases[] = {
      {kBlendSrcAlpha, kBlendInvSrcAlpha, 0xBF904040},  // mode 0 and 5
      {kBlendOne, kBlendOne, 0xFFFF8080},               // mode 2
      {kBlendSrcAlpha, kBlendOne, 0xFFA06080},          // mode 3
      {kBlendZero, kBlendInvSrcColor, 0x7F003080},      // mode 4
      {kBlendOne, kBlendZero, 0x80FF4000},
  };
  for (const Case& c : cases) {
    TDeviceFixture f(kFmtA8R8G8B8, 2, 2);
    FillSurface(f.mTarget, d);
    f.Blend(c.src, c.dst);
    f.Quad(-0.5f, -0.5f, 0.5f, 0.5f, s);
    EXPECT_EQ(f.At(0, 0), c.want) << c.src << "/" << c.dst;
    EXPECT_EQ(f.At(1, 0), d);
  }
}

TEST_F(RasterTest, AlphaTestDiscardsBelowReference) {
  TDeviceFixture f(kFmtX8R8G8B8, 4, 1);
  f.mDevice->SetRenderState(kRsAlphaTestEnable, 1);
  f.mDevice->SetRenderState(kRsAlphaRef, 1);
  f.mDevice->SetRenderState(kRsAlphaFunc, kCmpGreaterEqual);
  // The tested alpha is texture times diffuse. With no texture bound the texture side reads opaque
  // white, so the diffuse alpha reaches the comparison unchanged.
  f.mDevice->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
  f.mDevice->SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
  f.Quad(-0.5f, -0.5f, 1.5f, 0.5f, 0x00FF0000);  // alpha 0: discarded
  f.Quad(1.5f, -0.5f, 3.5f, 0.5f, 0x01FF0000);   // alpha 1: drawn
  EXPECT_EQ(f.At(0, 0), 0u);
  EXPECT_EQ(f.At(1, 0), 0u);
  EXPECT_EQ(f.At(2, 0) & 0xFFFFFF, 0xFF0000u);
}

// A 4 x 4 A8R8G8B8 texture whose texels are distinct.
TSwSurfacePtr TestTexture(int w = 4, int h = 4) {
  TSwSurfacePtr t = MakeSurface(kFmtA8R8G8B8, w, h, kCapsTexture | kCapsSystemMemory);
  // Red carries the column and green the row: texel (3, 2) is 0xFF785007. Width and height must
  // stay at 7 or less, as 7 * 40 = 280 no longer fits a byte.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(t, x, y, 0xFF000000u | (x * 40) << 16 | (y * 40) << 8 | 7);
  return t;
}

TEST_F(RasterTest, OneToOneTexturingCopiesTexelsWithPointAndLinearFilters) {
  for (uint32_t filter : {kFilterPoint, kFilterLinear}) {
    TDeviceFixture f(kFmtX8R8G8B8, 8, 8);
    TSwSurfacePtr t = TestTexture();
    f.mDevice->SetTexture(0, t);
    f.mDevice->SetTextureStageState(0, kTssMagFilter, filter);
    f.mDevice->SetTextureStageState(0, kTssMinFilter, filter);
    // Four texels go onto four pixels: column 2 gets u = (2 - 1.5) / 4 = 0.125, the middle of
    // texel 0. There the linear filter gives the neighbours no weight, so both filters must return
    // the same texel.
    f.Quad(1.5f, 2.5f, 5.5f, 6.5f, 0xFFFFFFFF);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(f.At(x + 2, y + 3), Pixel(t, x, y)) << filter << " " << x << "," << y;
  }
}

TEST_F(RasterTest, LinearMagnificationWrapsOrClampsAtTheEdges) {
  struct Case {
    uint32_t address;
    uint32_t want[4];
  };
  // A black and a white texel stretched over four pixels: samples at -0.25, 0.25, 0.75, 1.25.
  const Case cases[] = {{kTexAddressClamp, {0x00, 0x3F, 0xBF, 0xFF}}, {kTexAddressWrap, {0x3F, 0x3F, 0xBF, 0xBF}}};
  // At -0.25 a quarter of the weight falls on the texel left of 0. Clamping repeats black there
  // and gives 0x00; wrapping takes the white texel from the other end and gives 255 / 4 = 63.75,
  // cut to 0x3F.
  for (const Case& c : cases) {
    TDeviceFixture f(kFmtX8R8G8B8, 4, 1);
    TSwSurfacePtr t = MakeSurface(kFmtX8R8G8B8, 2, 1, kCapsTexture | kCapsSystemMemory);
    SetPixel(t, 0, 0, 0xFF000000);
    SetPixel(t, 1, 0, 0xFFFFFFFF);
    f.mDevice->SetTexture(0, t);
    f.mDevice->SetTextureStageState(0, kTssMagFilter, kFilterLinear);
    f.mDevice->SetTextureStageState(0, kTssAddress, c.address);
    f.Quad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFF);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(f.At(x, 0) & 0xFF, c.want[x]) << c.address << " at " << x;
  }
}

TEST_F(RasterTest, UnboundTextureReadsOpaqueWhiteAndModulatesDiffuse) {
  TDeviceFixture f(kFmtX8R8G8B8, 2, 1);
  f.mDevice->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
  // Blending makes the texture's alpha visible: if an unbound stage read alpha 0, the black
  // background would remain.
  f.Blend(kBlendSrcAlpha, kBlendInvSrcAlpha);
  f.Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFF336699);
  EXPECT_EQ(f.At(0, 0) & 0xFFFFFF, 0x336699u);
}

TEST_F(RasterTest, DiffuseModulatesTextureAndSpecularAdds) {
  TDeviceFixture f(kFmtX8R8G8B8, 2, 1);
  TSwSurfacePtr t = MakeSurface(kFmtX8R8G8B8, 1, 1, kCapsTexture | kCapsSystemMemory);
  SetPixel(t, 0, 0, 0xFF808080);
  f.mDevice->SetTexture(0, t);
  // Without this state the vertex specular would not be added. Red is 0x80 * 0x80 / 255 = 0x40,
  // green 0x80 * 0xFF / 255 = 0x80, and blue 0 plus 0x10 from specular.
  f.mDevice->SetRenderState(kRsSpecularEnable, 1);
  TVertex2d q[4] = {V2(-0.5f, -0.5f, 0xFF80FF00), V2(0.5f, -0.5f, 0xFF80FF00), V2(0.5f, 0.5f, 0xFF80FF00),
                    V2(-0.5f, 0.5f, 0xFF80FF00)};
  for (auto& v : q) v.specular = 0xFF000010;
  f.mDevice->DrawPrimitive(6, 452, q, 4);
  EXPECT_EQ(f.At(0, 0) & 0xFFFFFF, 0x408010u);
}

TEST_F(RasterTest, SixteenBitTargets) {
  {
    TDeviceFixture f(kFmtR5G6B5, 2, 1);
    f.Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFF0000);
    EXPECT_EQ(f.At(0, 0), 0xF800u);
    f.Blend(kBlendSrcAlpha, kBlendInvSrcAlpha);
    f.Quad(0.5f, -0.5f, 1.5f, 0.5f, 0x80FFFFFF);  // half white over black
    // The value 128 keeps its top 5 or 6 bits: 16 << 11 | 32 << 5 | 16 = 0x8410.
    EXPECT_EQ(f.At(1, 0), 0x8410u);
  }
  {
    TDeviceFixture f(kFmtA4R4G4B4, 2, 1);
    // Blending is not turned on for this device, so the source alpha itself is stored, 0x80 as the
    // nibble 8.
    f.Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0x80FF0000);
    EXPECT_EQ(f.At(0, 0), 0x8F00u);
  }
}

TEST_F(RasterTest, DepthTestKeepsTheNearerSurface) {
  TSwSurfacePtr target = MakeSurface(kFmtX8R8G8B8, 4, 4);
  TSwSurfacePtr z = MakeSurface(kFmtZ16, 4, 4, kCapsZBuffer | kCapsSystemMemory);
  ASSERT_EQ(target->AddAttachedSurface(z), kSwOk);
  TSwDevice device(SwDeviceDescForProfile(), target);
  device.SetRenderState(kRsCullMode, kCullNone);
  device.SetRenderState(kRsZEnable, 1);
  // Sets the farthest depth, so that the first quad at 0.2 passes; a smaller z is nearer.
  device.Clear(0, nullptr, kClearZBuffer, 0, 1.0f, 0);
  auto quad = [&](float zv, uint32_t c) {
    TVertex2d q[4] = {V2(-0.5f, -0.5f, c), V2(3.5f, -0.5f, c), V2(3.5f, 3.5f, c), V2(-0.5f, 3.5f, c)};
    for (auto& v : q) v.z = zv;
    device.DrawPrimitive(6, 452, q, 4);
  };
  quad(0.2f, 0xFF00FF00);
  quad(0.6f, 0xFFFF0000);  // behind: rejected
  EXPECT_EQ(Pixel(target, 1, 1) & 0xFFFFFF, 0x00FF00u);
  quad(0.1f, 0xFF0000FF);
  EXPECT_EQ(Pixel(target, 2, 2) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(RasterTest, MipLevelChosenByScale) {
  TDeviceFixture f(kFmtX8R8G8B8, 4, 4);
  // Zero levels asks for the full chain, and the call writes back its length: sizes 8, 4, 2 and 1
  // make 4.
  uint32_t w = 8, h = 8, levels = 0;
  TSwPixelFormat fmt = SwMakeFormat(kFmtX8R8G8B8);
  TSwSurfacePtr tex;
  ASSERT_EQ(SwD3dxCreateTexture(f.mDevice.get(), 0, &w, &h, &fmt, &levels, &tex), kSwOk);
  EXPECT_EQ(levels, 4u);
  uint32_t colors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  int i = 0;
  // One colour per level lets the pixel read below tell which level was sampled. The array needs
  // an entry for each level in the chain.
  for (TSwSurface* l = tex.get(); l; l = l->NextMip(), ++i)
    l->Blt(nullptr, nullptr, nullptr, kBltColorFill, colors[i]);
  f.mDevice->SetTexture(0, tex);
  f.mDevice->SetTextureStageState(0, kTssMipFilter, kMipPoint);
  f.Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF);  // 8 texels onto 2 pixels: level 2
  EXPECT_EQ(f.At(0, 0) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(RasterTest, TransformedVerticesMapThroughTheViewport) {
  TDeviceFixture f(kFmtX8R8G8B8, 8, 8);
  // Eight units across eight pixels make one unit one pixel, with the origin at (4, 4) and y
  // pointing up. Corners at -2 and 2 land on 2 and 6, and the top-left rule leaves rows and
  // columns 2 to 5.
  f.mDevice->SetTransform(kTransformProjection, SwMatrixOrthoLH(8, 8, 0, 1));
  struct V {
    float x, y, z;
    uint32_t reserved, diffuse, specular;
    float u, v;
  } q[4] = {{-2, 2, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0}, {2, 2, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
            {2, -2, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0}, {-2, -2, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0}};
  f.mDevice->DrawPrimitive(6, 482, q, 4);
  std::vector<std::string> m = f.Mask();
  EXPECT_EQ(m[1], "........");
  EXPECT_EQ(m[2], "..####..");
  EXPECT_EQ(m[5], "..####..");
  EXPECT_EQ(m[6], "........");
}

TEST_F(RasterTest, LitModelVerticesTakeMaterialAndLight) {
  TDeviceFixture f(kFmtX8R8G8B8, 4, 4);
  f.mDevice->SetRenderState(kRsLighting, 1);
  // These vertices carry no colour, so diffuse has to come from the material.
  f.mDevice->SetRenderState(kRsDiffuseMaterialSource, kMcsMaterial);
  f.mDevice->SetTransform(kTransformProjection, SwMatrixOrthoLH(4, 4, 0, 1));
  TSwMaterial m;
  // The light meets the surface head on, so the diffuse factor is 1 and the material colour comes
  // out as it is: 0.5 * 255 = 127.5 rounds to 0x80.
  m.mDiffuse = {1, 0.5f, 0, 1};
  f.mDevice->SetMaterial(m);
  TSwLight l;
  l.mType = kLightDirectional;
  l.mDiffuse = {1, 1, 1, 1};
  l.mDirection[2] = 1;  // shining along +z onto a surface facing -z
  f.mDevice->SetLight(0, l);
  f.mDevice->LightEnable(0, true);
  struct V {
    float x, y, z, nx, ny, nz, u, v;
  } q[4] = {{-2, 2, 0.5f, 0, 0, -1, 0, 0}, {2, 2, 0.5f, 0, 0, -1, 0, 0}, {2, -2, 0.5f, 0, 0, -1, 0, 0},
            {-2, -2, 0.5f, 0, 0, -1, 0, 0}};
  f.mDevice->DrawPrimitive(6, 0x112, q, 4);
  EXPECT_EQ(f.At(1, 1) & 0xFFFFFF, 0xFF8000u);
}

}  // namespace
