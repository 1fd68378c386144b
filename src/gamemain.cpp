// The game's main function: runs the event loop until the program must end.
#include "gamemain.h"

#include "datacodec.h"
#include "debug.h"
#include "platform.h"
#include "prefs.h"
#include "stringtable.h"

void GameMain(TPlatform* platform, const TString& commandLine) {
  if (TStringTable* strings = platform->GetStringTable()) platform->SetWindowTitle(strings->GetString("windowtitle"));
  // The settings store, read at start-up (the game state takes it over once it exists).
  TPrefs prefs(DataCodecConfigKey(), true);
  TEvent event;
  for (;;) {
    platform->GetEvent(event);
    if (event.mType == kEventQuit) break;
    if (event.mType == kEventClose) platform->Quit(0);
  }
}
