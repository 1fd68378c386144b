// The engine services the game state uses, in one place: labels, display mode, volumes and the
// top modal window.
#pragma once

#include "tstring.h"

// The string-table text of a label ("#####" when missing).
TString GameLabelText(const char* label);
bool GameSetFullscreen(bool on);
bool GameIsFullscreen();
bool GameSetDisplay(int width, int height, bool fullscreen);
void GameSetVolume(int soundType, float volume);
void GameSetMasterVolume(float volume);
// Name of the top modal window; false when no modal window is on the stack.
bool GameTopModalName(TString& name);
bool GameRenameTopModal(const TString& name);
TString GameVersionText();
TString GameUserDataFolder();
