// GameState: what the whole game shares across screens: profiles and progress, unlocks, modes,
// the current restaurant and level, the high-score client, the game clocks and the metrics.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

#include "tasks.h"
#include "tstring.h"

class TPrefs;
class THiscoreClient;

class GameState {
 public:
  static constexpr int kGameModeCareer = 0;
  static constexpr int kGameModeEndless = 1;
  static constexpr int kHiscoreOnlineAccounts = 0;  // online tables with accounts
  static constexpr int kHiscoreOnline = 1;          // online tables without accounts
  static constexpr int kHiscoreLocal = 2;           // local tables only
  static constexpr int kDefaultVolume = 750;
  static constexpr int kLastLevelIndex = 59;

  // prefsPath and hiscoreFolder: where the store and the score file live (empty: the platform's
  // user data folder).
  GameState(const TString& prefsPath = TString(), const TString& hiscoreFolder = TString());
  ~GameState();
  GameState(const GameState&) = delete;
  GameState& operator=(const GameState&) = delete;

  // ---- Script functions (bound as globals of the same names) ----
  bool ToggleFullScreen();
  void ToggleSoundMute();
  void SetCurrentGameMode(int mode);
  int GetCurrentGameMode() const { return mGameMode; }
  int GetNumUsers() const;
  void CreateNewUser(const TString& name);
  void SetCurrentUser(int index);
  void ChangeCurrentUserName(const TString& name);
  void DeleteUser(int index);
  bool IsNameInUse(const TString& name) const;
  int GetCurrentLevel() const { return mLevel; }
  void SetCurrentRestaurant(int restaurant) { mRestaurant = restaurant; }
  void SetCurrentLevel(int level);
  int GetNumUnlockedLevels() const;
  void UnlockLevel(int restaurant, int level);
  void SetWindowNameMetric(const TString& name);
  bool ShowBonusUnlockedDialog() { return false; }
  void ActivateHelpClock(bool on);
  void ActivatePauseClock(bool on);
  void SetMainCharacter(int index) { mMainCharacter = index; }
  int GetMainCharacter() const { return mMainCharacter; }

  // ---- Operations of the other game parts ----
  bool IsFullScreen() const;
  void SaveFullScreen();
  void ApplyDisplaySettings();
  void ApplyVolumes();
  int GetCurrentUser() const;
  TString GetCurrentUserName() const;
  TString GetUserName(int index) const;
  TString GetRestaurantName() const;
  TString GetRestaurantFolder() const;
  int GetRestaurantNumber() const { return mRestaurant + 1; }
  static int GetLevelIndex(int restaurant, int level);
  static void SplitLevelIndex(int index, int& restaurant, int& level);
  int GetLevelScore(int restaurant, int level) const;
  bool IsLevelExpert(int restaurant, int level) const;
  int GetTotalScoreExcept(int index) const;
  int GetNumBonusLevelsUnlocked() const;
  int GetNumUnlockedRestaurants() const;
  int GetNumUnlockedLevelsIn(int restaurant) const;
  bool HasBeatGame() const;
  bool HasBeatBonusGame() const;
  void SetBeatGame();
  bool HasAllExpert() const;
  int GetDecorLevel(int restaurant, int level) const;
  void SetDecorLevel(int restaurant, int level, int value);
  int GetLastLevel() const;
  void SetLastLevel(int index);
  bool HasSeenEndlessTutorial() const;
  void SetSeenEndlessTutorial();
  bool SaveLevelResult(int restaurant, int level, int score, bool expert);
  int32_t GetHelpClockTime() const { return mHelpClock.GetTime(); }
  // The high-score table of the current mode and level: 0 career, 1-3 endless easy..hard.
  int GetHiscoreTableNumber() const;
  static TString GetHiscoreTableName(int number);

  // ---- Configuration reader and metrics ----
  static TString ReadConfigFile(const TString& path);
  void WriteMetric(const TString& first, const TString& second);
  void UpdateScreenMetrics();
  float GetScreenSeconds(const TString& name) const;
  void WriteSummaryMetrics();

  TPrefs* GetPrefs() const { return mPrefs.get(); }
  THiscoreClient* GetHiscoreClient() const { return mHiscoreClient.get(); }

  // Fields other game parts read and write directly.
  std::unique_ptr<TPrefs> mPrefs;
  std::unique_ptr<THiscoreClient> mHiscoreClient;
  TClock mGameClock;
  int32_t mGameMode = kGameModeCareer;
  int32_t mHiscoreMode = kHiscoreOnlineAccounts;
  int32_t mRestaurant = 0;
  int32_t mLevel = 0;
  TClock mHelpClock;
  TClock mPauseClock;
  TClock mRunClock;
  float mCareerSeconds = 0.0f;
  float mEndlessSeconds = 0.0f;
  int32_t mMainCharacter = 0;
  FILE* mMetricsFile = nullptr;
  TString mScreenName;
  TString mStartStamp;
  std::map<TString, int32_t> mScreenTimes;
  TClock mScreenClock;

 private:
  int UserInt(const char* key, int defaultValue) const;
  void SetUserInt(const char* key, int value, bool saveNow);
  void SelectHiscoreTable();
  void OpenMetrics();
};

// Binds the script functions above into the window script (when there is one); the destructor
// cuts them off again.
void RegisterGameStateFunctions(GameState& state);
void UnregisterGameStateFunctions(GameState& state);

void CreateGameState();
GameState* GetGameState();
void DestroyGameState();

// The present local time as "dd.mm.yyyy hh:mm:ss, ".
TString FormatMetricsTimeStamp();
