// The game's main function: prepares the game, runs the first script and the event loop.
#include "gamemain.h"

#include "gameloop.h"
#include "gamemain_steps.h"
#include "platform.h"
#include "windowmanager.h"

// Runs the setup steps in a fixed order, then handles one event at a time until the quit event
// arrives. The game state is created before the display settings are applied, because that step
// does nothing without a state.
void GameMain(TPlatform* platform, const TString& commandLine) {
  if (!platform) return;
  GameStepSetFontMetrics();
  GameStepSetWindowTitle(*platform);
  GameStepCreateGameState(*platform);
  GameStepApplyDisplaySettings(*platform);

  if (TWindowManager* manager = platform->GetWindowManager()) {
    GameStepRegisterWindowTypes(*manager);
    GameStepRegisterFactories(*manager);
    GameStepRegisterScriptFunctions(*manager);
    bool saver = platform->IsScreenSaver();
    TString script = saver ? "scripts/loading.lua" : "scripts/mainloop.lua";
    if (TModalWindow* root = manager->GetTopModal()) root->SetName(saver ? script : TString("splashscreen"));
    GameStepRunFirstScript(*manager, script);
  }
  GameStepSelectArrowCursor();

  TEvent event;
  for (;;) {
    platform->GetEvent(event);
    // Tested before GameHandleEvent, so the quit event never reaches the window manager.
    if (event.mType == kEventQuit) break;
    GameHandleEvent(*platform, event);
  }

  // Deleting the state also writes the metrics summary and closes its file.
  GameStepDestroyGameState();
  GameStepReleasePreloaded();
}
