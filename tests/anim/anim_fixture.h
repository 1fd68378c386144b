// A headless platform with the software display, a settable engine time, and an animation file
// made by mkanm from three solid frames.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../texture/image_files.h"
#include "../texture/texture_fixture.h"
#include "animation.h"
#include "animscript.h"
#include "platform/os/ostime.h"
#include "tasks.h"

inline std::atomic<uint32_t>& AnimNow() {
  static std::atomic<uint32_t> now{1000};
  return now;
}

class AnimFixture : public TextureFixture {
 protected:
  // Frames: red 8 x 8 (registration 2, 3), green 10 x 6 (registration 5, 5, anchor "hand1"),
  // blue 4 x 4 (registration 0, 0).
  static constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

  void SetUp() override {
    AnimNow() = 1000;
    OsSetTimeSource([] { return AnimNow().load(); });
    TextureFixture::SetUp();
  }
  void TearDown() override {
    TextureFixture::TearDown();
    OsSetTimeSource({});
  }

  static std::vector<uint8_t> Solid(int w, int h, uint32_t rgb) {
    std::vector<uint8_t> v;
    for (int i = 0; i < w * h; ++i)
      v.insert(v.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 255});
    return v;
  }

  // Packs the three frames with the script; returns the animation's name.
  std::string MakeAnimation(const std::string& stem, const std::string& script) {
    EXPECT_TRUE(WritePng(File(stem + "_r.png"), 8, 8, PNG_COLOR_TYPE_RGBA, Solid(8, 8, kRed)));
    EXPECT_TRUE(WritePng(File(stem + "_g.png"), 10, 6, PNG_COLOR_TYPE_RGBA, Solid(10, 6, kGreen)));
    EXPECT_TRUE(WritePng(File(stem + "_b.png"), 4, 4, PNG_COLOR_TYPE_RGBA, Solid(4, 4, kBlue)));
    std::ofstream(File(stem + ".lua")) << script;
    std::ofstream(File(stem + ".txt")) << "sequence " << stem << "\n"
                                       << (script.empty() ? "" : "script " + stem + ".lua\n")
                                       << "frame " << stem << "_r.png red 2 3\n"
                                       << "frame " << stem << "_g.png green 5 5\n"
                                       << "anchor hand1 4 -2\n"
                                       << "frame " << stem << "_b.png blue 0 0\n";
    std::string command = std::string(TB_MKANM) + " pack " + File(stem + ".txt") + " " + File(stem + ".anm");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return File(stem + ".anm");
  }

  // Adds script text to the animation made from the stem and packs it again.
  void AppendScript(const std::string& stem, const std::string& text) {
    std::ofstream(File(stem + ".lua"), std::ios::app) << text;
    std::string command = std::string(TB_MKANM) + " pack " + File(stem + ".txt") + " " + File(stem + ".anm");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  void Advance(uint32_t ms) {
    AnimNow() += ms;
    mPlatform->GetPlatformTasks().Run(TTaskList::kIdlePass);
  }
  // Advances in small steps so that every timer gets its own pass.
  void AdvanceBy(uint32_t ms) {
    for (uint32_t t = 0; t < ms; ++t) Advance(1);
  }

  bool BeginFrame() {
    if (!mPlatform->BeginDraw(false)) return false;
    mPlatform->FillRect(TRect(0, 0, 800, 600), TDisplayColor{0, 0, 0, 1}, TTexturePtr());
    return mPlatform->Begin2d();
  }
  void EndFrame() {
    mPlatform->End2d();
    mPlatform->EndDraw(false);
  }
  uint32_t ScreenRgb(int x, int y) { return PixelAt(Screen(), x, y) & 0xFFFFFF; }

  static double Global(TAnimation& a, const char* name) {
    lua_State* L = a.GetData()->mRunningScript ? a.GetData()->mRunningScript->GetState() : nullptr;
    if (!L) return -12345;
    lua_getglobal(L, name);
    double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -12345;
    lua_pop(L, 1);
    return v;
  }
};
