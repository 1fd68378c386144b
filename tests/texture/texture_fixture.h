// A platform with the software display set up at 800 x 600 in a window, on a scripted message
// source, and a folder of test images inside the program folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../base/scripted_source.h"
#include "platform.h"
#include "platform/dxdisplayhandler.h"
#include "platform/dxtexturedata.h"
#include "platform/engine_glue.h"
#include "platform/os/swfaults.h"
#include "texture.h"

// Gives each test its own platform with a software display, and helpers that read pixels back from
// the screen or from a texture. SetUp picks the device profile before the platform exists, then
// creates the window, installs the display handler and sets the display mode, in that order. Fault
// state is reset on both sides of a test, so an injected loss does not reach the next one.
class TextureFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    TSwFaults::Get().Reset();
    TSwEnvironment env = TSwFaults::Get().GetEnvironment();
    env.mProfile = Profile();
    TSwFaults::Get().SetEnvironment(env);
    // The process id keeps test programs that run at the same time out of each other's folders.
    std::string home = std::string(TB_TEST_BINARY_DIR) + "/xdg_" + std::to_string(getpid());
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    int code = 0;
    TPlatformData* data = CreatePlatformData("", 1, true, &code);
    ASSERT_NE(data, nullptr);
    data->SetMessageSource(std::make_unique<TScriptedSource>());
    mPlatform = new TPlatform(data);
    ASSERT_TRUE(mPlatform->CreateMainWindow());
    DisplayInstallHandler(*mPlatform);
    ASSERT_TRUE(mPlatform->SetDisplay(800, 600, false));
    // Relative names resolve against the program folder (the current folder now).
    mFolder = "texfix_" + std::to_string(getpid());
    std::filesystem::create_directories(mFolder);
  }
  void TearDown() override {
    std::filesystem::remove_all(mFolder);
    // GoogleTest calls TearDown even when an assertion has stopped SetUp, so this may be null,
    // which delete accepts.
    delete mPlatform;
    TSwFaults::Get().Reset();
  }
  // Called from SetUp rather than a constructor, so an override in a derived fixture takes effect.
  virtual TSwProfile Profile() const { return TSwProfile::kDefault; }
  std::string File(const std::string& name) const { return mFolder + "/" + name; }
  // Null while there is no display data or no device, so callers check the result before reading
  // pixels.
  TSwSurfacePtr Screen() const {
    TDxDisplayHandlerData* data = DxHandlerData();
    return data && data->mDevice ? data->mDevice->GetRenderTarget() : nullptr;
  }
  // Goes through the surface's own format and palette, so one ARGB constant fits surfaces of
  // different formats.
  static uint32_t PixelAt(const TSwSurfacePtr& s, int x, int y) {
    TSwConverter c(s->Format());
    return c.ToArgb(c.Load(s->Bits() + static_cast<size_t>(y) * static_cast<size_t>(s->Pitch()) +
                           static_cast<size_t>(x) * c.Bpp()),
                    s->PaletteEntries());
  }
  static uint32_t TexturePixel(TTexture& t, int x, int y) {
    uint32_t* pixels = nullptr;
    int32_t w = 0, h = 0, pitch = 0;
    // A failed lock returns a marker colour, so the caller's comparison fails instead of reading
    // through a null pointer.
    if (!t.Lock(&pixels, &w, &h, &pitch)) return 0xDEADBEEF;
    // The pitch is in bytes, hence the division by 4 to step in pixels.
    uint32_t v = pixels[static_cast<size_t>(y) * static_cast<size_t>(pitch / 4) + static_cast<size_t>(x)];
    t.Unlock();
    return v;
  }

  TPlatform* mPlatform = nullptr;
  std::string mFolder;
};
