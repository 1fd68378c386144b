// The configuration reader and the metrics of a run (screen times, level lines, summary line).
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "datacodec.h"
#include "gameservices.h"
#include "gamestate.h"
#include "platform.h"
#include "prefs.h"

namespace {
// Through the data files when the platform exists (the assets folder first, no names outside
// it); a plain path otherwise.
bool ReadWhole(const std::string& path, std::string& out) {
  FILE* f = nullptr;
  if (TPlatform* platform = GetPlatform()) {
    TString resolved;
    f = platform->GetData()->OpenDataFile(path.c_str(), resolved);
  } else {
    f = std::fopen(path.c_str(), "rb");
  }
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // An empty file, or a size that cannot be read (ftell gives -1), leaves the text empty but still
  // returns true, so false means only that the file did not open.
  out.assign(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  size_t got = size > 0 ? std::fread(out.data(), 1, out.size(), f) : 0;
  out.resize(got);
  std::fclose(f);
  return true;
}
}  // namespace

// Tries the path itself first and returns its text undecoded. Only when that does not open does it
// read the encoded twin and decode it with the config key. The result is empty when neither opens,
// and plain text ends at its first zero byte because it passes through c_str().
TString GameState::ReadConfigFile(const TString& path) {
  std::string text;
  if (ReadWhole(path.CStr(), text)) return TString(text.c_str());
  std::string twin = path.CStr();
  // size() is unsigned, so on a shorter path the subtraction below would wrap round to a huge
  // position.
  if (twin.size() < 3) return TString();
  // Swaps the last three characters whatever they are: "setup.txt" becomes "setup.bin".
  twin.replace(twin.size() - 3, 3, "bin");
  if (!ReadWhole(twin, text)) return TString();
  TDataCodec codec(DataCodecConfigKey());
  return codec.DecodeString(TString(text.c_str()));
}

TString FormatMetricsTimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm t {};
  localtime_r(&now, &t);
  // The trailing comma and space belong to the stamp: the summary line prints it directly before
  // the version with "%s%s" and relies on it to separate the two fields. tm_mon counts from 0 and
  // tm_year from 1900, so 0 and 100 print as 01 and 2000.
  return TString::Format("%02d.%02d.%04d %02d:%02d:%02d, ", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour,
                         t.tm_min, t.tm_sec);
}

void GameState::OpenMetrics() {
  std::string path = std::string(GameUserDataFolder().CStr()) + "/metrics.txt";
  // Mode "w" discards the metrics of the previous run. If the open fails, the null file makes both
  // write methods return at once.
  mMetricsFile = std::fopen(path.c_str(), "w");
  if (mMetricsFile) mStartStamp = FormatMetricsTimeStamp();
}

void GameState::WriteMetric(const TString& first, const TString& second) {
  if (!mMetricsFile) return;
  // Built by concatenation: a long line is never cut.
  std::string line = std::string(first.CStr()) + ", " + second.CStr() + "\n";
  std::fputs(line.c_str(), mMetricsFile);
  // Flushed after each line, so that lines already written survive if the program dies later.
  std::fflush(mMetricsFile);
}

// Books no time itself; UpdateScreenMetrics reads the top modal's name and does the booking.
void GameState::SetWindowNameMetric(const TString& name) { GameRenameTopModal(name); }

void GameState::UpdateScreenMetrics() {
  TString name;
  // Without a name the clock keeps running, so this time goes to the screen last seen.
  if (!GameTopModalName(name)) return;
  if (name == mScreenName) return;
  // The elapsed time belongs to the screen being left, so it is added before the clock is reset
  // and the name replaced. Repeated visits add up: 1500 and then 2500 give 4000. The screen now
  // showing has nothing booked for its present visit until the name changes.
  mScreenTimes[mScreenName] += mScreenClock.GetTime();
  mScreenClock.Reset();
  mScreenClock.Resume();
  mScreenName = name;
}

float GameState::GetScreenSeconds(const TString& name) const {
  auto it = mScreenTimes.find(name);
  if (it == mScreenTimes.end()) return 0.0f;
  // The stored times are milliseconds: 2500 gives 2.5.
  return static_cast<float>(static_cast<uint32_t>(it->second)) * 0.001f;
}

void GameState::WriteSummaryMetrics() {
  if (!mMetricsFile) return;
  auto sum = [this](std::initializer_list<const char*> names) {
    float total = 0.0f;
    for (const char* n : names) total += GetScreenSeconds(n);
    return total;
  };
  float v[14];
  v[0] = sum({"scripts/mainmenu.lua"});
  v[1] = mCareerSeconds;
  v[2] = mEndlessSeconds;
  v[3] = sum({"scripts/pause.lua"});
  v[4] = sum({"scripts/help4.lua", "scripts/help3.lua", "scripts/help2.lua", "scripts/help1.lua"});
  v[5] = sum({"scripts/comic_6_1.lua", "scripts/comic_5_1.lua", "scripts/comic_4_1.lua", "scripts/comic_3_1.lua",
              "scripts/comic_2_1.lua", "scripts/comic_1_2.lua", "scripts/comic_1_1.lua"});
  v[6] = sum({"scripts/chooserestaurant.lua"});
  v[7] = sum({"scripts/options.lua"});
  v[8] = sum({"scripts/careerupgrade.lua", "scripts/upgrade.lua"});
  v[9] = sum({"scripts/levelintro.lua"});
  v[10] = sum({"scripts/levelover.lua"});
  v[11] = sum({"scripts/hiscore.lua"});
  v[12] = sum({"scripts/zuliscorner1.lua"});
  float booked = 0.0f;
  for (int i = 0; i < 13; ++i) booked += v[i];
  // The rest of the run, outside the thirteen figures above: a run of 100 seconds with 80 booked
  // leaves 20. The present visit to the screen still showing falls in here too, as it is not yet
  // in the map.
  v[13] = static_cast<float>(static_cast<uint32_t>(mRunClock.GetTime())) * 0.001f - booked;
  int user = GetCurrentUser();
  TString line = TString::Format(
      "SessionData, %s%s, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %d, %d, %d, %d\n", mStartStamp.CStr(),
      GameVersionText().CStr(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
      mPrefs->GetInt("fullscreen", 1, -1), mPrefs->GetInt("soundoff", 0, user), mPrefs->GetInt("soundlevel", 750, user),
      mPrefs->GetInt("musiclevel", 750, user));
  std::fputs(line.CStr(), mMetricsFile);
  std::fflush(mMetricsFile);
}
