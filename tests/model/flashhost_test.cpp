// The movie host takes its failure path cleanly: nothing plays, repeatedly.
#include <gtest/gtest.h>

#include "flashhost.h"

TEST(FlashHost, EveryMovieFailsCleanly) {
  for (int i = 0; i < 2; ++i) {
    TFlashHost host("movies/intro.swf");
    EXPECT_FALSE(host.Play(true));
    EXPECT_FALSE(host.IsPlaying());
    EXPECT_EQ(host.GetFlashVersion(), 0);
    host.Stop();
    EXPECT_FALSE(host.IsPlaying());
  }
}
