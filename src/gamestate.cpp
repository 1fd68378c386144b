// GameState: construction, profiles, unlocks and best scores, modes and the high-score table.
#include "gamestate.h"

#include <algorithm>
#include <cstring>

#include "datacodec.h"
#include "gameservices.h"
#include "hiscoreclient.h"
#include "prefs.h"

namespace {
// Holds the single game state and implements its profiles, progress and mode rules. Nearly all
// progress lives in the preference store under string keys, read and written for the current user,
// while user -1 holds settings shared by all profiles, such as "curuser" and "fullscreen". Levels
// are addressed by one index, ten per restaurant, which forms part of the key. Changing the user,
// mode or level also updates the high-score client, so those setters must be used rather than the
// fields alone.
GameState* gGameState = nullptr;

const char* const kRestaurantNames[] = {"cafe", "italian", "mexican", "japanese", "skylight", "blimp"};
// The order is the table number: 0 for career, then 1 to 3 for endless play.
const char* const kHiscoreTables[] = {"zandriktrot2_career", "zandriktrot2_easy", "zandriktrot2_medium",
                                      "zandriktrot2_hard"};
constexpr int kSoundEffects = 1000;
constexpr int kSoundMusic = 1001;
constexpr int kSoundComicMusic = 777;
constexpr int kSoundDefault = 0;

// Key("levelscore%d", 23) gives "levelscore23". Callers use CStr() on the temporary within the
// same expression, since the text dies with it.
TString Key(const char* format, int index) { return TString::Format(format, index); }
}  // namespace

// The old state goes first, so its metrics file is closed before a new one can be opened.
// GetGameState() returns null while the constructor runs.
void CreateGameState() {
  DestroyGameState();
  gGameState = new GameState();
}

GameState* GetGameState() { return gGameState; }

void DestroyGameState() {
  delete gGameState;
  gGameState = nullptr;
}

GameState::GameState(const TString& prefsPath, const TString& hiscoreFolder) {
  if (prefsPath.IsEmpty())
    mPrefs = std::make_unique<TPrefs>(DataCodecConfigKey(), true);
  else
    mPrefs = std::make_unique<TPrefs>(DataCodecConfigKey(), true, prefsPath, TString("."));
  mHiscoreClient = std::make_unique<THiscoreClient>("zandriktrot2", DataCodecHiscoreKey(), GameVersionText(), true,
                                                    hiscoreFolder);
  mGameMode = kGameModeCareer;
  mHiscoreClient->SetParameter(THiscoreClient::kParamGameType, kHiscoreTables[0]);
  // Needs both the store and the client, so it follows their creation. With no stored user, -1 is
  // written back and no volumes are applied.
  SetCurrentUser(mPrefs->GetInt("curuser", -1, -1));
  int mode = GameLabelText("highscoremode").ToInt();
  mHiscoreMode = (mode < 0 || mode > 2) ? kHiscoreLocal : mode;
  mRunClock.Reset();
  mRunClock.Resume();
  if (GameLabelText("metrics") == TString("1")) OpenMetrics();
  RegisterGameStateFunctions(*this);
}

GameState::~GameState() {
  // Script functions are cut off first, while the object is still whole; the summary must then be
  // written before the file closes.
  UnregisterGameStateFunctions(*this);
  if (mMetricsFile) {
    WriteSummaryMetrics();
    std::fclose(mMetricsFile);
    mMetricsFile = nullptr;
  }
}

// With no user selected the index is -1, so the shared settings are read instead.
int GameState::UserInt(const char* key, int defaultValue) const {
  return mPrefs->GetInt(key, defaultValue, GetCurrentUser());
}

void GameState::SetUserInt(const char* key, int value, bool saveNow) {
  mPrefs->SetInt(key, value, GetCurrentUser(), saveNow);
}

// ---- Display and sound ----

bool GameState::ToggleFullScreen() {
  bool target = !GameIsFullscreen();
  if (!GameSetFullscreen(target)) return false;
  // Stored only after the switch succeeded, so a refused one leaves the setting as it was.
  mPrefs->SetInt("fullscreen", target ? 1 : 0, -1, true);
  return true;
}

bool GameState::IsFullScreen() const { return GameIsFullscreen(); }

void GameState::SaveFullScreen() { mPrefs->SetInt("fullscreen", GameIsFullscreen() ? 1 : 0, -1, true); }

void GameState::ApplyDisplaySettings() {
  // Full screen is the default when nothing has been stored.
  GameSetDisplay(800, 600, mPrefs->GetInt("fullscreen", 1, -1) == 1);
  ApplyVolumes();
}

void GameState::ApplyVolumes() {
  // Levels are stored in thousandths: 750 becomes 0.75.
  float sound = static_cast<float>(UserInt("soundlevel", kDefaultVolume)) * 0.001f;
  float music = static_cast<float>(UserInt("musiclevel", kDefaultVolume)) * 0.001f;
  GameSetVolume(kSoundEffects, sound);
  GameSetVolume(kSoundDefault, sound);
  GameSetVolume(kSoundMusic, music);
  GameSetVolume(kSoundComicMusic, music);  // comic music follows the music level
  // Muting acts on the master volume only, so the stored sound and music levels survive it.
  GameSetMasterVolume(UserInt("soundoff", 0) == 0 ? 1.0f : 0.0f);
}

void GameState::ToggleSoundMute() {
  int value = (UserInt("soundoff", 0) + 1) % 2;
  SetUserInt("soundoff", value, true);
  GameSetMasterVolume(value == 0 ? 1.0f : 0.0f);
}

// ---- Modes and tables ----

int GameState::GetHiscoreTableNumber() const {
  if (mGameMode != kGameModeEndless) return 0;
  // Endless levels 0, 1 and 2 give tables 1, 2 and 3; any other level falls back to table 1.
  return (mLevel == 1 || mLevel == 2) ? 1 + mLevel : 1;
}

TString GameState::GetHiscoreTableName(int number) {
  return (number >= 0 && number < 4) ? TString(kHiscoreTables[number]) : TString();
}

void GameState::SelectHiscoreTable() {
  mHiscoreClient->SetParameter(THiscoreClient::kParamGameType, GetHiscoreTableName(GetHiscoreTableNumber()));
}

void GameState::SetCurrentGameMode(int mode) {
  // Unknown modes are ignored and the current table stays selected.
  if (mode != kGameModeCareer && mode != kGameModeEndless) return;
  mGameMode = mode;
  SelectHiscoreTable();
}

void GameState::SetCurrentLevel(int level) {
  mLevel = level;
  SelectHiscoreTable();
}

// ---- Users ----

int GameState::GetNumUsers() const { return mPrefs->GetUserCount(); }

int GameState::GetCurrentUser() const { return mPrefs->GetInt("curuser", -1, -1); }

TString GameState::GetCurrentUserName() const {
  return mPrefs->GetString("name", mPrefs->GetInt("curuser", 0, -1), TString(""));
}

TString GameState::GetUserName(int index) const { return mPrefs->GetString("name", index, TString("")); }

void GameState::SetCurrentUser(int index) {
  // An index past the last user is refused. A negative one is stored as "no user", leaving the
  // client's player name and the volumes unchanged.
  if (index >= GetNumUsers()) return;
  mPrefs->SetInt("curuser", index, -1, true);
  if (index < 0) return;
  mHiscoreClient->SetParameter(THiscoreClient::kParamPlayer, GetUserName(index));
  ApplyVolumes();
}

// The new profile takes the next free index and inherits sound, music and mute settings from the
// current user. SetCurrentUser comes last because it refuses k until the user count has grown past
// it.
void GameState::CreateNewUser(const TString& name) {
  int k = GetNumUsers();
  mPrefs->SetString("name", name, k, false);
  mPrefs->SetString("version", GameVersionText(), k, false);
  int current = GetCurrentUser();
  int sound = mPrefs->GetInt("soundlevel", kDefaultVolume, current);
  int music = mPrefs->GetInt("musiclevel", kDefaultVolume, current);
  int off = mPrefs->GetInt("soundoff", 0, current);
  mPrefs->SetInt("soundlevel", sound, k, false);
  mPrefs->SetInt("musiclevel", music, k, false);
  mPrefs->SetInt("soundoff", off, k, true);
  SetCurrentUser(k);
}

void GameState::ChangeCurrentUserName(const TString& name) {
  mPrefs->SetString("name", name, mPrefs->GetInt("curuser", 0, -1), true);
}

void GameState::DeleteUser(int index) {
  if (index < 0 || index >= GetNumUsers()) return;
  mPrefs->DeleteUser(index);
  // Selects the user before the deleted one; deleting index 0 wraps to the last remaining user.
  int m = index - 1;
  if (m < 0) m = GetNumUsers() - 1;  // -1 when no user is left
  SetCurrentUser(m);
}

// The comparison is exact, so names differing only in case count as different.
bool GameState::IsNameInUse(const TString& name) const {
  for (int i = 0; i < GetNumUsers(); ++i)
    if (std::strcmp(GetUserName(i).CStr(), name.CStr()) == 0) return true;
  return false;
}

// ---- Levels ----

int GameState::GetLevelIndex(int restaurant, int level) {
  // Restaurant 2, level 3 gives 23; values too large are capped, so the highest index is 59.
  // Negative values are not capped.
  return std::min(level, 9) + 10 * std::min(restaurant, 5);
}

void GameState::SplitLevelIndex(int index, int& restaurant, int& level) {
  // Reverses GetLevelIndex: 23 gives 2 and 3, while 75 is first capped to 59 and gives 5 and 9.
  index = std::min(index, kLastLevelIndex);
  restaurant = index / 10;
  level = index % 10;
}

TString GameState::GetRestaurantName() const {
  return (mRestaurant >= 0 && mRestaurant < 6) ? TString(kRestaurantNames[mRestaurant]) : TString("");
}

TString GameState::GetRestaurantFolder() const { return TString("restaurants/") + GetRestaurantName() + TString("/"); }

int GameState::GetLevelScore(int restaurant, int level) const {
  return UserInt(Key("levelscore%d", GetLevelIndex(restaurant, level)).CStr(), 0);
}

bool GameState::IsLevelExpert(int restaurant, int level) const {
  return UserInt(Key("levelexpert%d", GetLevelIndex(restaurant, level)).CStr(), 0) > 0;
}

// Covers indices 0 to 49, so bonus levels do not count; an index outside that range leaves nothing
// out.
int GameState::GetTotalScoreExcept(int index) const {
  int total = 0;
  for (int i = 0; i < 50; ++i)
    if (i != index) total += UserInt(Key("levelscore%d", i).CStr(), 0);
  return total;
}

int GameState::GetNumUnlockedLevels() const { return std::min(UserInt("levelsunlocked", 0), 50); }

int GameState::GetNumBonusLevelsUnlocked() const { return std::min(UserInt("bonuslevelsunlocked", 0), 5); }

int GameState::GetNumUnlockedRestaurants() const {
  int n = GetNumUnlockedLevels();
  // 10 unlocked levels give 1 restaurant and 11 give 2. With 0 levels, -1 / 10 truncates to 0, so
  // the first restaurant is still open.
  return std::min((n - 1) / 10 + 1, 6);
}

int GameState::GetNumUnlockedLevelsIn(int restaurant) const {
  // With 23 levels unlocked, restaurant 0 has 10, restaurant 2 has 3 and restaurant 3 has none.
  return std::clamp(GetNumUnlockedLevels() - 10 * restaurant, 0, 10);
}

bool GameState::HasBeatGame() const { return UserInt("beatgame", 0) == 1; }
// The key must stay spelled exactly as in SaveLevelResult, which writes it.
bool GameState::HasBeatBonusGame() const { return UserInt("beatbounsgame", 0) == 1; }
void GameState::SetBeatGame() { SetUserInt("beatgame", 1, true); }

bool GameState::HasAllExpert() const {
  if (!HasBeatGame()) return false;
  for (int r = 0; r < 5; ++r)
    for (int l = 0; l < 10; ++l)
      if (!IsLevelExpert(r, l)) return false;
  return true;
}

int GameState::GetDecorLevel(int restaurant, int level) const {
  // -1 means no decor has been stored for this level.
  return UserInt(Key("decor_%d", GetLevelIndex(restaurant, level)).CStr(), -1);
}

void GameState::SetDecorLevel(int restaurant, int level, int value) {
  SetUserInt(Key("decor_%d", GetLevelIndex(restaurant, level)).CStr(), value, true);
}

int GameState::GetLastLevel() const { return std::clamp(UserInt("lastlevel", 0), 0, kLastLevelIndex); }

void GameState::SetLastLevel(int index) { SetUserInt("lastlevel", index, true); }

bool GameState::HasSeenEndlessTutorial() const { return UserInt("endlesstutorial", 0) > 0; }

void GameState::SetSeenEndlessTutorial() { SetUserInt("endlesstutorial", 1, true); }

void GameState::UnlockLevel(int restaurant, int level) {
  // The target is a count, not an index: restaurant 2, level 3 needs 24 levels unlocked. Stored
  // counts only ever grow here.
  int target = std::min(level, 9) + 1 + 10 * std::min(restaurant, 5);
  if (restaurant >= 5) {
    // Bonus levels have their own count: restaurant 5, level 0 gives 51 - 50 = 1.
    if (UserInt("bonuslevelsunlocked", 0) < target - 50) SetUserInt("bonuslevelsunlocked", target - 50, true);
    return;
  }
  if (UserInt("levelsunlocked", 0) >= target) return;
  SetUserInt("levelsunlocked", target, true);
  // The first bonus level opens with the first unlocked level of the third restaurant.
  if (restaurant >= 2 && UserInt("bonuslevelsunlocked", 0) == 0) SetUserInt("bonuslevelsunlocked", 1, true);
}

bool GameState::SaveLevelResult(int restaurant, int level, int score, bool expert) {
  int i = GetLevelIndex(restaurant, level);
  // A tie is not saved, nor is a first score of 0, because a missing score reads as 0. The expert
  // flag is stored with the best score.
  if (UserInt(Key("levelscore%d", i).CStr(), 0) >= score) return false;
  SetUserInt(Key("levelscore%d", i).CStr(), score, false);
  SetUserInt(Key("levelexpert%d", i).CStr(), expert ? 1 : 0, true);
  if (restaurant == 4 && level == 9) SetUserInt("beatgame", 1, true);
  if (restaurant == 5 && level == 4) SetUserInt("beatbounsgame", 1, true);
  // Opens the following level: index 9 leads to restaurant 1, level 0, and 49 to the first bonus
  // level. The cap keeps 59 from running past the end.
  int n = std::min(i + 1, kLastLevelIndex);
  UnlockLevel(n / 10, n % 10);
  return true;
}

// ---- Clocks ----

void GameState::ActivateHelpClock(bool on) {
  if (on) mHelpClock.Resume();
  else mHelpClock.Pause();
}

void GameState::ActivatePauseClock(bool on) {
  if (on) mPauseClock.Resume();
  else mPauseClock.Pause();
}
