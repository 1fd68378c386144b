// Tests of the SDL presenter: letterbox placement, mouse mapping and presenting headless.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/os/sdlpresenter.h"
#include "swtest_util.h"

namespace {

// Checks the presenter's placement of an 800x600 canvas first as plain arithmetic and then through
// a hidden SDL window. The second test also covers when a surface is presented again and when it
// is skipped.
TEST(PresenterTest, LetterboxAndMouseMapping) {
  struct Case {
    int aw, ah, ax, ay, cx, cy;
  };
  // For 1920x1080 the scale is the smaller of 2.4 and 1.8, so the picture is 1440 wide with bars
  // of 240. Column 1679 gives 1439 / 1.8 = 799.4, hence 799. Column 239 gives -1 / 1.8 = -0.56 and
  // must become -1, so results round down and not towards zero.
  const Case cases[] = {
      {800, 600, 799, 599, 799, 599},    // 1:1
      {1600, 1200, 801, 3, 400, 1},      // 2x
      {1920, 1080, 240, 0, 0, 0},        // pillarbox: bars 240 wide, scale 1.8
      {1920, 1080, 239, 540, -1, 300},   // in the left bar
      {1920, 1080, 1679, 1079, 799, 599},
      {800, 1000, 400, 200, 400, 0},     // letterbox: bars 200 high
  };
  for (const Case& c : cases) {
    TLetterbox box = SwComputeLetterbox(c.aw, c.ah, 800, 600);
    int32_t x = 0, y = 0;
    SwAreaToCanvas(box, c.ax, c.ay, &x, &y);
    EXPECT_EQ(x, c.cx) << c.aw << "x" << c.ah << " at " << c.ax << "," << c.ay;
    EXPECT_EQ(y, c.cy) << c.aw << "x" << c.ah << " at " << c.ax << "," << c.ay;
  }
}

TEST(PresenterTest, PresentsAFrontSurfaceHeadless) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("t", 0, 0, 1600, 1200, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr);
  {
    // The inner block destroys the presenter before the window it draws to.
    TSdlPresenter presenter(window);
    ASSERT_TRUE(presenter.HasRenderer());
    TSwSurfacePtr front = MakeSurface(kFmtR5G6B5, 800, 600, kCapsPrimarySurface | kCapsSystemMemory);
    EXPECT_TRUE(presenter.Present(*front));
    EXPECT_FALSE(presenter.PresentIfChanged(*front));
    // No pixel changes here; Touch alone marks the surface as changed, which is what
    // PresentIfChanged goes by.
    front->Touch();
    EXPECT_TRUE(presenter.PresentIfChanged(*front));
    int32_t x = 0, y = 0;
    // The window is twice the canvas size, so 1599 / 2 gives 799 and 2 / 2 gives 1.
    presenter.WindowToCanvas(1599, 2, &x, &y);
    EXPECT_EQ(x, 799);
    EXPECT_EQ(y, 1);
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
