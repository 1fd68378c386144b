// The engine services the game state uses. Without a platform (or before a manager exists)
// each reports what a missing service means: labels are missing, nothing changes.
#include "gameservices.h"

#include "modalwindow.h"
#include "platform.h"
#include "soundmanager.h"
#include "stringtable.h"
#include "windowmanager.h"

// Forwards the game state's requests to the platform and its string table, sound manager and
// window manager. Every call fetches the platform afresh and tests each pointer on the way, so
// nothing is cached and calls made before a manager exists fall through to a fixed answer.
TString GameLabelText(const char* label) {
  TPlatform* platform = GetPlatform();
  TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
  return strings ? strings->GetString(label) : TString("#####");
}

// False means either no platform or a refused switch; ToggleFullScreen then leaves the stored
// setting alone.
bool GameSetFullscreen(bool on) {
  TPlatform* platform = GetPlatform();
  return platform && platform->SetFullscreen(on);
}

bool GameIsFullscreen() {
  TPlatform* platform = GetPlatform();
  return platform && platform->IsFullscreen();
}

bool GameSetDisplay(int width, int height, bool fullscreen) {
  TPlatform* platform = GetPlatform();
  return platform && platform->SetDisplay(width, height, fullscreen);
}

// The volume is a fraction, 0.75 for the default level of 750; without a sound manager the call is
// dropped.
void GameSetVolume(int soundType, float volume) {
  TPlatform* platform = GetPlatform();
  if (TSoundManager* sound = platform ? platform->GetSoundManager() : nullptr) sound->SetVolume(soundType, volume);
}

void GameSetMasterVolume(float volume) {
  TPlatform* platform = GetPlatform();
  if (TSoundManager* sound = platform ? platform->GetSoundManager() : nullptr) sound->SetMasterVolume(volume);
}

// On false, name keeps the value the caller gave it.
bool GameTopModalName(TString& name) {
  TPlatform* platform = GetPlatform();
  TWindowManager* manager = platform ? platform->GetWindowManager() : nullptr;
  TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
  if (!top) return false;
  name = top->GetName();
  return true;
}

bool GameRenameTopModal(const TString& name) {
  TPlatform* platform = GetPlatform();
  TWindowManager* manager = platform ? platform->GetWindowManager() : nullptr;
  TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
  if (!top) return false;
  top->SetName(name);
  return true;
}

// The result goes to the high-score client and into each new profile, so the fallback is a
// complete version string too.
TString GameVersionText() {
  TPlatform* platform = GetPlatform();
  return platform ? platform->GetVersionString() : TString("1.0.0.0");
}

TString GameUserDataFolder() {
  TPlatform* platform = GetPlatform();
  return platform ? platform->GetDataFolder(false) : TString(".");
}
