// The game state: profile rules, unlocks and best scores, modes and tables, configuration
// documents and the metrics summary line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "datacodec.h"
#include "gamestate.h"
#include "hiscoreclient.h"
#include "prefs.h"

namespace {
// Each test gets an empty folder of its own, named after the process and the test, so parallel
// runs do not share a store and leftovers of an earlier run are removed.
class GameStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = std::string(TB_TEST_BINARY_DIR) + "/gs_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
    mState = std::make_unique<GameState>((mFolder + "/prefs.dat").c_str(), mFolder.c_str());
  }
  // Reads a stored value of the current user, so the result follows whichever profile is selected
  // at the time of the call.
  int Key(const char* key, int def = 0) { return mState->GetPrefs()->GetInt(key, def, mState->GetCurrentUser()); }

  std::string mFolder;
  std::unique_ptr<GameState> mState;
};
}  // namespace

TEST_F(GameStateTest, NewProfileAndUnlockRules) {
  GameState& g = *mState;
  g.CreateNewUser("Ann");
  EXPECT_EQ(g.GetCurrentUser(), 0);
  EXPECT_EQ(g.GetCurrentUserName(), TString("Ann"));
  EXPECT_EQ(g.GetNumUnlockedRestaurants(), 1);
  EXPECT_EQ(g.GetNumUnlockedLevelsIn(0), 0);

  // Winning level index i raises levelsunlocked to i + 2, here 19 + 2 = 21. With ten levels to a
  // restaurant, 21 levels reach into the third one. The first expert result also opens a bonus
  // level.
  EXPECT_TRUE(g.SaveLevelResult(1, 9, 500, true));  // index 19
  EXPECT_EQ(Key("levelsunlocked"), 21);
  EXPECT_EQ(Key("bonuslevelsunlocked"), 1);
  EXPECT_TRUE(g.IsLevelExpert(1, 9));
  EXPECT_EQ(g.GetNumUnlockedRestaurants(), 3);

  // Only a better score replaces a result, so the expert mark earned before survives a later win
  // without it.
  EXPECT_FALSE(g.SaveLevelResult(1, 9, 500, false));  // equal score: nothing changes
  EXPECT_TRUE(g.IsLevelExpert(1, 9));

  g.UnlockLevel(4, 8);  // index 48 won earlier: levelsunlocked 49
  EXPECT_TRUE(g.SaveLevelResult(4, 8, 10, false));
  EXPECT_EQ(Key("levelsunlocked"), 50);
  // Index 49 would give 51, but the count stops at the 50 career levels.
  EXPECT_TRUE(g.SaveLevelResult(4, 9, 10, false));  // index 49: the last career level
  EXPECT_TRUE(g.HasBeatGame());
  EXPECT_EQ(Key("levelsunlocked"), 50);
  EXPECT_GE(Key("bonuslevelsunlocked"), 1);

  EXPECT_TRUE(g.SaveLevelResult(5, 4, 10, false));  // the last bonus level
  EXPECT_TRUE(g.HasBeatBonusGame());
  // The stored count goes to 6, one past the last bonus level, while the getter below limits it to
  // 5.
  EXPECT_EQ(Key("bonuslevelsunlocked"), 6);
  EXPECT_EQ(g.GetNumBonusLevelsUnlocked(), 5);
  // The argument is the level index to leave out, and -1 leaves out none. Career levels give 500 +
  // 10 + 10 = 520; the 10 points of the bonus level are not part of the sum.
  EXPECT_EQ(g.GetTotalScoreExcept(-1), 520);
  EXPECT_EQ(g.GetTotalScoreExcept(19), 20);

  // Indices are held within 0 to 59, the sixty levels of six restaurants.
  g.SetLastLevel(75);
  EXPECT_EQ(g.GetLastLevel(), 59);
  g.SetLastLevel(-3);
  EXPECT_EQ(g.GetLastLevel(), 0);
  // A decor level that was never set reads as -1.
  EXPECT_EQ(g.GetDecorLevel(2, 3), -1);
  g.SetDecorLevel(2, 3, 4);
  EXPECT_EQ(g.GetDecorLevel(2, 3), 4);
}

TEST_F(GameStateTest, ModesSelectTheHighScoreTable) {
  GameState& g = *mState;
  // Asks for the table anew at each call, so it reflects the mode and level set just before.
  auto table = [&] { return GameState::GetHiscoreTableName(g.GetHiscoreTableNumber()); };
  EXPECT_EQ(table(), TString("zandriktrot2_career"));
  // Mode 2 is out of range and leaves mode 0 in place.
  g.SetCurrentGameMode(2);
  EXPECT_EQ(g.GetCurrentGameMode(), 0);
  g.SetCurrentGameMode(1);
  // In mode 1 the current level chooses the table: level 2 gives the hard one and level 5 the easy
  // one.
  g.SetCurrentLevel(2);
  EXPECT_EQ(table(), TString("zandriktrot2_hard"));
  g.SetCurrentLevel(5);
  EXPECT_EQ(table(), TString("zandriktrot2_easy"));
  int r, l;
  // Out-of-range input is limited to the last level: 99 becomes 59, which splits into 5 and 9, and
  // the parts 7 and 12 go back to 59.
  GameState::SplitLevelIndex(99, r, l);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(l, 9);
  EXPECT_EQ(GameState::GetLevelIndex(7, 12), 59);
  g.SetCurrentRestaurant(3);
  EXPECT_EQ(g.GetRestaurantFolder(), TString("restaurants/japanese/"));
  g.SetCurrentRestaurant(9);
  EXPECT_EQ(g.GetRestaurantName(), TString(""));
}

TEST_F(GameStateTest, UsersAreCreatedDeletedAndSelected) {
  GameState& g = *mState;
  for (const char* name : {"A", "B", "C"}) g.CreateNewUser(name);
  EXPECT_TRUE(g.IsNameInUse("B"));
  EXPECT_FALSE(g.IsNameInUse("b"));
  // The newest user C is selected at index 2. Removing a user before it moves C to index 1, and
  // the selection follows the user, not the number.
  g.DeleteUser(0);
  EXPECT_EQ(g.GetNumUsers(), 2);
  EXPECT_EQ(g.GetCurrentUser(), 1);
  EXPECT_EQ(g.GetCurrentUserName(), TString("C"));
  g.CreateNewUser("D");
  // Here the selected user D is itself the last one, so the selection falls back to index 1.
  g.DeleteUser(2);
  EXPECT_EQ(g.GetCurrentUser(), 1);
  g.SetCurrentUser(7);  // out of range: nothing happens
  EXPECT_EQ(g.GetCurrentUser(), 1);
  g.DeleteUser(0);
  g.DeleteUser(0);
  EXPECT_EQ(g.GetNumUsers(), 0);
  EXPECT_EQ(g.GetCurrentUser(), -1);

  g.CreateNewUser("E");
  g.ToggleSoundMute();
  EXPECT_EQ(Key("soundoff"), 1);
  g.ToggleSoundMute();
  EXPECT_EQ(Key("soundoff"), 0);

  // The profile survives a new game state (the store was saved).
  mState.reset();
  mState = std::make_unique<GameState>((mFolder + "/prefs.dat").c_str(), mFolder.c_str());
  EXPECT_EQ(mState->GetNumUsers(), 1);
  EXPECT_EQ(mState->GetCurrentUserName(), TString("E"));
}

TEST_F(GameStateTest, ConfigDocumentPlainOrEnciphered) {
  std::string plain = mFolder + "/global.xml";
  std::string twin = mFolder + "/global.bin";
  TDataCodec codec(DataCodecConfigKey());
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read. With no plain document present, the .bin twin is read and decoded; once the plain one
  // exists, it wins.
  std::ofstream(twin) << codec.EncodeString("<dataroot><a>1</a></dataroot>").CStr();
  EXPECT_EQ(GameState::ReadConfigFile(plain.c_str()), TString("<dataroot><a>1</a></dataroot>"));
  std::ofstream(plain) << "<dataroot><a>2</a></dataroot>";
  EXPECT_EQ(GameState::ReadConfigFile(plain.c_str()), TString("<dataroot><a>2</a></dataroot>"));
  EXPECT_EQ(GameState::ReadConfigFile((mFolder + "/missing.xml").c_str()), TString(""));
}

TEST_F(GameStateTest, MetricsLinesAndSummary) {
  GameState& g = *mState;
  std::string path = mFolder + "/metrics.txt";
  g.mMetricsFile = std::fopen(path.c_str(), "w");
  g.mStartStamp = "01.02.2026 03:04:05, ";
  g.mCareerSeconds = 12.5f;
  // Screen times are kept in milliseconds: 1000 + 500 appears in the summary as 1.500000 seconds.
  g.mScreenTimes["scripts/help1.lua"] = 1000;
  g.mScreenTimes["scripts/help3.lua"] = 500;
  // A long text must reach the file uncut, so the first line is checked for its full length.
  g.WriteMetric("LevelCompleteStory", std::string(5000, 'x').c_str());
  g.WriteSummaryMetrics();
  std::fclose(g.mMetricsFile);
  // The game state outlives this test body and must not keep a pointer to the closed file.
  g.mMetricsFile = nullptr;
  std::ifstream in(path);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first.size(), std::string("LevelCompleteStory, ").size() + 5000);
  std::regex summary(
      "SessionData, 01\\.02\\.2026 03:04:05, 1\\.0\\.0\\.0, 0\\.000000, 12\\.500000, 0\\.000000, 0\\.000000, "
      "1\\.500000, (0\\.000000, ){8}-?[0-9]+\\.[0-9]{6}, 1, 0, 750, 750");
  EXPECT_TRUE(std::regex_match(second, summary)) << second;
  EXPECT_FLOAT_EQ(g.GetScreenSeconds("scripts/help1.lua"), 1.0f);
  EXPECT_FLOAT_EQ(g.GetScreenSeconds("nothing"), 0.0f);
  std::regex stamp("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ");
  EXPECT_TRUE(std::regex_match(FormatMetricsTimeStamp().CStr(), stamp));
}

TEST(GameStateSingleton, CreateGetDestroy) {
  // Holds only if nothing earlier in the process left the singleton in place.
  EXPECT_EQ(GetGameState(), nullptr);
  // The singleton keeps its store in the platform's folder; without a platform that is the
  // current folder, so run it in a scratch one.
  std::string folder = std::string(TB_TEST_BINARY_DIR) + "/gs_single_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  std::string old = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  CreateGameState();
  ASSERT_NE(GetGameState(), nullptr);
  EXPECT_EQ(GetGameState()->mHiscoreMode, GameState::kHiscoreOnlineAccounts);  // missing label reads as 0
  DestroyGameState();
  EXPECT_EQ(GetGameState(), nullptr);
  std::filesystem::current_path(old);
}
