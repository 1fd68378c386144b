// The movie host takes its failure path cleanly: nothing plays and drawing is never paused.
#include "../texture/texture_fixture.h"
#include "flashhost.h"
#include "windowmanager.h"

// Checks that a refused Play leaves no playing state behind, first with the host alone and then
// with the fixture's window manager, whose movie flag is cleared by Stop and by destruction.
TEST(FlashHost, EveryMovieFailsWithoutAPlatform) {
  for (int i = 0; i < 2; ++i) {
    TFlashHost host("movies/intro.swf");
    EXPECT_FALSE(host.Play(true));
    EXPECT_FALSE(host.IsPlaying());
    EXPECT_EQ(host.GetFlashVersion(), 0);
    host.Stop();
    EXPECT_FALSE(host.IsPlaying());
  }
}

using FlashHostPlatform = TextureFixture;

TEST_F(FlashHostPlatform, PlayLeavesDrawingOnAndStopClearsTheMovieFlag) {
  TWindowManager* manager = mPlatform->GetWindowManager();
  ASSERT_NE(manager, nullptr);
  {
    TFlashHost host("movies/intro.swf");
    EXPECT_FALSE(host.Play(false));
    EXPECT_FALSE(manager->IsMoviePlaying());
    EXPECT_FALSE(host.IsPlaying());
    manager->SetMoviePlaying(true);
    host.Stop();
    EXPECT_FALSE(manager->IsMoviePlaying());
    // Raised again after Stop, so the check past the closing brace passes only if the destructor
    // clears it.
    manager->SetMoviePlaying(true);
  }
  // Destruction stops too.
  EXPECT_FALSE(manager->IsMoviePlaying());
}
