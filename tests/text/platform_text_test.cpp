// Text through the platform: the rasteriser calibrated on the software display's render target,
// and text drawn into a frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../texture/texture_fixture.h"
#include "debug.h"
#include "fontcache.h"
#include "platform.h"
#include "platform/dxdisplayhandler.h"
#include "platform/engine_glue.h"
#include "platform/os/swfaults.h"
#include "rect.h"
#include "textgraphic.h"
#include "vecrasterizer.h"
#include "vectorfont.h"
#include "vertexset.h"

namespace {

// The headless platform of the texture tests, without the platform's own rasteriser: the tests
// make and calibrate one of their own.
class PlatformText : public TextureFixture {
protected:
  void SetUp() override {
    TextureFixture::SetUp();
    if (HasFatalFailure()) return;
    delete mPlatform->GetData()->mTextRasterizer;
    mPlatform->GetData()->mTextRasterizer = nullptr;
  }
  void TearDown() override {
    mPlatform->GetData()->mTextRasterizer = nullptr;
    delete mRasterizer;
    TextureFixture::TearDown();
  }
  static std::string ReadLog() {
    for (const TString& path : {LogGetPath(), LogGetFallbackPath()}) {
      std::ifstream in(path.CStr());
      if (in) {
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("TEXT CALLIBRATION") != std::string::npos) return text.str();
      }
    }
    return std::string();
  }
  TVecRasterizer* mRasterizer = nullptr;
};

// Whether the installed handler draws vertex batches (a white line on black lights a pixel).
bool HandlerDrawsLines(TPlatform& platform) {
  if (!platform.BeginDraw(false) || !platform.Begin2d()) return false;
  platform.FillRect(TRect(0, 0, 800, 600), TDisplayColor{0, 0, 0, 1}, nullptr);
  TTextVertex line[2] = {{10, 10, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {20, 10, 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
  TVertexSet set(line, 2);
  platform.DrawVertices(2, set);
  TDxDisplayHandlerData* data = static_cast<TDxDisplayHandler*>(platform.GetDisplayHandler())->GetData();
  TSwSurfacePtr screen = data && data->mDevice ? data->mDevice->GetRenderTarget() : nullptr;
  bool lit = false;
  for (int x = 8; screen && x < 22; ++x) {
    const uint8_t* p = screen->Bits() + size_t(10) * size_t(screen->Pitch()) + size_t(x) * 4;
    lit |= (p[0] | p[1] | p[2]) != 0;
  }
  platform.End2d();
  platform.EndDraw(false);
  return lit;
}

TEST_F(PlatformText, CalibratesOnTheDisplayAndDraws) {
  const bool drawsLines = HandlerDrawsLines(*mPlatform);
  mRasterizer = CreatePlatformTextRasterizer();
  mRasterizer->CalibrateText();
  float sx, ex, y;
  mRasterizer->GetLineOffsets(&sx, &ex, &y);
  if (!drawsLines) {
    // A handler that draws no batches leaves every test blank: the smaller batch, then the
    // fallback offsets.
    EXPECT_EQ(mRasterizer->GetBatchSize(), 64);
    EXPECT_FLOAT_EQ(sx, -0.75f);
    EXPECT_FLOAT_EQ(ex, -0.75f);
    EXPECT_FLOAT_EQ(y, 0.25f);
    GTEST_SKIP() << "the display handler draws no vertex batches yet";
  }
  // The software display's line rule, measured through a render-target texture.
  EXPECT_FLOAT_EQ(sx, -0.75f);
  EXPECT_FLOAT_EQ(ex, 0.25f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  EXPECT_EQ(mRasterizer->GetBatchSize(), 256);
  EXPECT_NE(ReadLog().find("TEXT CALLIBRATION SUCCESS: -0.750000 0.250000 0.000000"), std::string::npos);

  // Text drawn in a frame through the platform's rasteriser lights pixels of the back buffer.
  const std::filesystem::path assets = std::filesystem::path(TB_TEST_BINARY_DIR) / "../../bin/assets";
  if (!std::filesystem::exists(assets / "font.mvec")) GTEST_SKIP() << "fonts not built";
  SetVectorFontMetrics(0.05f, 0.05f, true);
  GetFontCache().Clear();
  GetFontCache().SetAssetsFolder((assets.string() + "/").c_str());
  mPlatform->GetData()->mTextRasterizer = mRasterizer;
  TTextGraphic text("Hello", 200, 40, 0, "font.mvec", 24, TTextColor{1, 1, 1, 1});
  ASSERT_TRUE(mPlatform->BeginDraw(false));
  ASSERT_TRUE(mPlatform->Begin2d());
  mPlatform->FillRect(TRect(0, 0, 800, 600), TDisplayColor{0, 0, 0, 1}, nullptr);
  text.Draw(TTextRect{100, 100, 300, 140}, 1.0f, 0, 1.0f);
  TDxDisplayHandlerData* data = static_cast<TDxDisplayHandler*>(mPlatform->GetDisplayHandler())->GetData();
  ASSERT_TRUE(data && data->mDevice);
  TSwSurfacePtr screen = data->mDevice->GetRenderTarget();
  mPlatform->End2d();
  int lit = 0, outside = 0;
  for (int py = 90; py < 150; ++py)
    for (int px = 90; px < 320; ++px) {
      const uint8_t* p = screen->Bits() + size_t(py) * size_t(screen->Pitch()) + size_t(px) * 4;
      const bool on = (p[0] | p[1] | p[2]) != 0;
      const bool inBox = px >= 100 && px < 300 && py >= 100 && py < 140;
      (inBox ? lit : outside) += on;
    }
  mPlatform->EndDraw(false);
  EXPECT_GT(lit, 100);
  EXPECT_EQ(outside, 0);
}

}  // namespace
