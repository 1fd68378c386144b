// Models: the ".mesh" reader, loading and sharing through the registry, release and restore,
// malformed files, and a lit, textured, depth-tested render read back pixel by pixel.
#include <string>
#include <vector>

#include "../texture/texture_fixture.h"
#include "debug.h"
#include "meshreader.h"
#include "mesh_bytes.h"
#include "model.h"
#include "rect.h"
#include "vertexset.h"

namespace {

// Two quads facing the viewer (normals towards -z), drawn near one first:
// near: x, y in [-20, 20] at z 1, normal facing the light, u across 0..1;
// far: x in [0, 30], y in [-10, 10] at z 2, normal sideways (unlit), u 0.25.
std::vector<uint8_t> TwoQuads() {
  return MeshBytes(
      {
          {-20000, -20000, 1000, 0, 0, -1000, 0, 1000},
          {-20000, 20000, 1000, 0, 0, -1000, 0, 0},
          {20000, 20000, 1000, 0, 0, -1000, 1000, 0},
          {20000, -20000, 1000, 0, 0, -1000, 1000, 1000},
          {0, -10000, 2000, 1000, 0, 0, 250, 500},
          {0, 10000, 2000, 1000, 0, 0, 250, 500},
          {30000, 10000, 2000, 1000, 0, 0, 250, 500},
          {30000, -10000, 2000, 1000, 0, 0, 250, 500},
      },
      {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
}

std::string ReadLog() {
  std::ifstream f(LogGetPath().CStr(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class ModelTest : public TextureFixture {
 protected:
  std::string Mesh(const std::string& name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(WriteBytes(File(name), bytes));
    return File(name);
  }
};

}  // namespace

TEST(MeshReader, ValuesCountsAndBounds) {
  TMeshImage mesh;
  TString error;
  const std::vector<uint8_t> good = MeshBytes({{1000, -32768, 32767, 0, -1, 1, 500, -500}, {0, 0, 0, 0, 0, 0, 0, 0}}, {0, 1, 1});
  ASSERT_TRUE(ReadMeshImage(good.data(), good.size(), &mesh, &error));
  ASSERT_EQ(mesh.VertexCount(), 2u);
  EXPECT_FLOAT_EQ(mesh.mVertices[0], 1.0f);
  EXPECT_FLOAT_EQ(mesh.mVertices[1], -32.768f);
  EXPECT_FLOAT_EQ(mesh.mVertices[2], 32.767f);
  EXPECT_FLOAT_EQ(mesh.mVertices[4], -0.001f);
  EXPECT_FLOAT_EQ(mesh.mVertices[7], -0.5f);
  EXPECT_EQ(mesh.mIndices, (std::vector<uint16_t>{0, 1, 1}));
  // Bytes after the triangles are ignored.
  std::vector<uint8_t> trailing = good;
  trailing.push_back(7);
  EXPECT_TRUE(ReadMeshImage(trailing.data(), trailing.size(), &mesh, &error));

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } bad[] = {
      {"empty", {}, "shorter than its header"},
      {"wrong tag", MeshBytes({{0, 0, 0, 0, 0, 0, 0, 0}}, {0, 0, 0}, -1, -1, "TRIX"), "no TRIS tag"},
      {"vertex count beyond the file", MeshBytes({{0, 0, 0, 0, 0, 0, 0, 0}}, {}, 2, 0), "need 40 bytes"},
      {"triangle count beyond the file", MeshBytes({{0, 0, 0, 0, 0, 0, 0, 0}}, {0, 0, 0}, 1, 2), "need 36 bytes"},
      {"index past the vertices", MeshBytes({{0, 0, 0, 0, 0, 0, 0, 0}}, {0, 1, 0}), "names vertex 1 of 1"},
      {"huge counts", MeshBytes({}, {}, 65535, 65535), "65535 vertices"},
  };
  for (const auto& c : bad) {
    mesh.mVertices.assign(3, 1.0f);
    EXPECT_FALSE(ReadMeshImage(c.bytes.data(), c.bytes.size(), &mesh, &error)) << c.name;
    EXPECT_TRUE(mesh.mVertices.empty() && mesh.mIndices.empty()) << c.name;
    EXPECT_NE(std::string(error.CStr()).find(c.reason), std::string::npos) << c.name << ": " << error.CStr();
  }
}

TEST(ModelWithoutDisplay, LoadFails) {
  const std::string path = std::string(TB_TEST_BINARY_DIR) + "/nodisplay_" + std::to_string(getpid()) + ".mesh";
  ASSERT_TRUE(WriteBytes(path, TwoQuads()));
  EXPECT_FALSE(TModel::Get(path.c_str()));
  std::remove(path.c_str());
}

TEST_F(ModelTest, LoadedModelsAreSharedByNameAndTypeChecked) {
  const std::string name = Mesh("quads.mesh", TwoQuads());
  TModelPtr a = TModel::Get(name.c_str());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetVertexCount(), 8);
  EXPECT_EQ(a->GetIndexCount(), 12);
  EXPECT_EQ(std::string(a->GetFileName().CStr()), name);
  const float* v = static_cast<const float*>(a->GetVertices());
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v[0], -20.0f);
  EXPECT_FLOAT_EQ(v[8 * 4 + 3], 1.0f);
  EXPECT_FLOAT_EQ(v[8 * 4 + 6], 0.25f);
  EXPECT_EQ(a->GetIndices()[5], 3);

  EXPECT_EQ(TModel::Get(name.c_str()), a);
  EXPECT_EQ(GetAsset<TModel>(name.c_str()), a);
  EXPECT_FALSE(GetAsset<TTexture>(name.c_str()));
  // The asset holder tries a model after a texture.
  TAssetHolder holder;
  holder.Hold(name.c_str());
  EXPECT_EQ(holder.Find(name.c_str()), a);
  holder.Clear();

  // Released before a display reset, loaded again afterwards.
  mPlatform->GetData()->ReleaseAssets();
  EXPECT_EQ(a->GetVertices(), nullptr);
  mPlatform->RestoreAssets();
  v = static_cast<const float*>(a->GetVertices());
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v[8 * 4 + 3], 1.0f);

  // Once the last pointer is gone the name loads a new model.
  boost::weak_ptr<TModel> old = a;
  a.reset();
  EXPECT_TRUE(old.expired());
  TModelPtr b = TModel::Get(name.c_str());
  ASSERT_TRUE(b);
  EXPECT_NE(static_cast<const void*>(b->GetVertices()), nullptr);
}

TEST_F(ModelTest, BadFilesAndNamesYieldNoModel) {
  const std::vector<uint8_t> quads = TwoQuads();
  std::vector<uint8_t> badIndex = quads;
  badIndex[badIndex.size() - 2] = 8;  // last index names vertex 8 of 8
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    const char* logged;  // null: refused without a log line
  } cases[] = {
      {"tag.mesh", MeshBytes({{0, 0, 0, 0, 0, 0, 0, 0}}, {0, 0, 0}, -1, -1, "SIRT"), "no TRIS tag"},
      {"short.mesh", std::vector<uint8_t>(quads.begin(), quads.end() - 1), "the file has"},
      {"index.mesh", badIndex, "names vertex 8 of 8"},
      {"empty.mesh", MeshBytes({}, {}), "no vertex buffer"},
      {"quads.msh", quads, nullptr},
  };
  for (const auto& c : cases) {
    const std::string path = Mesh(c.name, c.bytes);
    EXPECT_FALSE(TModel::Get(path.c_str())) << c.name;
    EXPECT_FALSE(GetAsset<TModel>(path.c_str())) << c.name;
    if (c.logged) {
      const std::string log = ReadLog();
      EXPECT_NE(log.find("TModel::Load: " + path + ": "), std::string::npos) << c.name;
      EXPECT_NE(log.find(c.logged), std::string::npos) << c.name;
    }
  }
  EXPECT_FALSE(TModel::Get(File("missing.mesh").c_str()));
}

TEST_F(ModelTest, RendersLitTexturedAndDepthTested) {
  const std::string name = Mesh("quads.mesh", TwoQuads());
  TModelPtr model = TModel::Get(name.c_str());
  ASSERT_TRUE(model);
  // 8 x 8 texture: left half white, right half red.
  TTexturePtr texture = TTexture::Create(8, 8, false);
  ASSERT_TRUE(texture);
  uint32_t* pixels = nullptr;
  int32_t w = 0, h = 0, pitch = 0;
  ASSERT_TRUE(texture->Lock(&pixels, &w, &h, &pitch));
  ASSERT_EQ(w, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pixels[y * (pitch / 4) + x] = x < 4 ? 0xFFFFFFFFu : 0xFFFF0000u;
  texture->Unlock();

  TDisplayHandler& handler = *mPlatform->GetDisplayHandler();
  ASSERT_TRUE(mPlatform->BeginDraw(false));
  mPlatform->FillRect(TRect(0, 0, 800, 600), TDisplayColor{0, 0, 1, 1}, TTexturePtr());
  ASSERT_TRUE(handler.Begin3d());
  // One model unit is one pixel: (x, y) lands on (400 + x, 300 - y); the world moves it 10 pixels right.
  handler.SetOrtho(0.5f, 10.0f);
  TDisplayMatrix world;
  for (int i = 0; i < 4; ++i) world.m[i][i] = 1;
  world.m[3][0] = 10;
  handler.SetWorldTransform(world);
  handler.SetAmbient(TDisplayColor{0, 0, 0, 0});
  TDisplayLight light;
  light.type = 0;
  light.diffuse = {0.6f, 0.6f, 0.6f, 1};
  light.direction = {0, 0, 1};
  handler.SetLight(0, &light);
  mPlatform->SetTexture(texture);
  TVertexSet set(const_cast<void*>(model->GetVertices()), model->GetVertexCount(), kVertexFormatModel);
  handler.DrawIndexedVertices(kPrimTriangleList, set, model->GetIndices(), model->GetIndexCount());
  handler.End3d();
  mPlatform->SetTexture(TTexturePtr());

  TSwSurfacePtr screen = Screen();
  ASSERT_TRUE(screen);
  auto rgb = [&](int x, int y) { return PixelAt(screen, x, y) & 0xFFFFFF; };
  // Near quad covers x 390..429, y 280..319: lit at 0.6 (153), white then red texels.
  EXPECT_EQ(rgb(395, 300), 0x999999u);
  EXPECT_EQ(rgb(405, 281), 0x999999u);
  EXPECT_EQ(rgb(415, 319), 0x990000u);
  EXPECT_EQ(rgb(425, 290), 0x990000u);
  // The far quad, drawn later, stays behind the near one, and is unlit black beyond it.
  EXPECT_EQ(rgb(420, 300), 0x990000u);
  EXPECT_EQ(rgb(430, 300), 0x000000u);
  EXPECT_EQ(rgb(439, 291), 0x000000u);
  // Outside both quads: the background.
  EXPECT_EQ(rgb(389, 300), 0x0000FFu);
  EXPECT_EQ(rgb(440, 300), 0x0000FFu);
  EXPECT_EQ(rgb(435, 289), 0x0000FFu);
  EXPECT_EQ(rgb(400, 320), 0x0000FFu);
  EXPECT_EQ(rgb(400, 279), 0x0000FFu);

  // Counter-clockwise culling (the Begin3d default) drops the same triangles wound the other way.
  mPlatform->FillRect(TRect(0, 0, 800, 600), TDisplayColor{0, 0, 1, 1}, TTexturePtr());
  ASSERT_TRUE(handler.Begin3d());
  const uint16_t reversed[] = {0, 2, 1, 0, 3, 2};
  handler.DrawIndexedVertices(kPrimTriangleList, set, reversed, 6);
  EXPECT_EQ(rgb(405, 300), 0x0000FFu);
  handler.SetCullMode(0);
  handler.DrawIndexedVertices(kPrimTriangleList, set, reversed, 6);
  EXPECT_EQ(rgb(405, 300), 0x999999u);
  handler.End3d();
  mPlatform->EndDraw(false);
}
