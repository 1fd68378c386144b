// GameMain steps owned by later subsystems. An empty body marks a step whose subsystem has not
// landed yet; the comment names the call that fills it.
#include "gamemain_steps.h"

#include "gamestate.h"
#include "platform.h"
#include "stringtable.h"
#include "vectorfont.h"
#include "windowmanager.h"

// Top margin 0.05 (bottom margin as default) and descent measured from 'y', before any font loads.
void GameStepSetFontMetrics() { SetVectorFontMetrics(0.05f, 0.05f, true); }

void GameStepSetWindowTitle(TPlatform& platform) {
  if (TStringTable* strings = platform.GetStringTable()) platform.SetWindowTitle(strings->GetString("windowtitle"));
}

void GameStepCreateGameState(TPlatform&) { CreateGameState(); }

void GameStepApplyDisplaySettings(TPlatform&) {
  if (GameState* state = GetGameState()) state->ApplyDisplaySettings();
}

// Game windows: the 21 RegisterWindowType calls, "GameWindow" to "Slider".
void GameStepRegisterWindowTypes(TWindowManager&) {}

// Game windows: the "linktext" and "_button" factories.
void GameStepRegisterFactories(TWindowManager&) {}

// Script binding: InstallScreenSaver, SetVersion, AllowQuitCofirm, InQuitCofirm,
// QuitConfirmPause, MakeSureWindowStackIsEmpty as globals of the window script.
void GameStepRegisterScriptFunctions(TWindowManager&) {}

// Runs through the window script once the script host installs one.
void GameStepRunFirstScript(TWindowManager& manager, const TString& fileName) {
  if (TWindowScriptLink* script = manager.GetScript()) script->DoLuaFile(fileName);
}

// Cursors: GameCursors::Select(0).
void GameStepSelectArrowCursor() {}

void GameStepSaveFullScreen(bool) {
  if (GameState* state = GetGameState()) state->SaveFullScreen();
}

void GameStepUpdateScreenMetrics() {
  if (GameState* state = GetGameState()) state->UpdateScreenMetrics();
}

void GameStepDestroyGameState() { DestroyGameState(); }

// Preloader: ReleasePreloaded().
void GameStepReleasePreloaded() {}
