// The game state's script functions reach the window script and are cut off with the state.
#include <gtest/gtest.h>

#include "gamestate.h"
#include "script_fixture.h"

namespace {
class GameBinding : public ScriptFixture {};

TEST_F(GameBinding, StateFunctionsAreGlobalsOfTheWindowScript) {
  std::string folder = mAssets.string();
  auto state = std::make_unique<GameState>((folder + "/prefs.dat").c_str(), folder.c_str());
  Run("SetMainCharacter(2); who = GetMainCharacter(); users = GetNumUsers()");
  EXPECT_EQ(Number("who"), 2);
  EXPECT_EQ(Number("users"), state->GetNumUsers());
  Run("ok, err = pcall(SetCurrentGameMode, 'career')");
  EXPECT_NE(String("err").find("bad argument #1"), std::string::npos);
  state.reset();
  Run("ok, err = pcall(GetMainCharacter)");
  EXPECT_NE(String("err").find("destroyed"), std::string::npos);
}
}  // namespace
