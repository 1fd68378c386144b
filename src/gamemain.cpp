// The game's main function: runs the event loop until the program must end.
#include "gamemain.h"

#include "debug.h"
#include "platform.h"

void GameMain(TPlatform* platform, const TString& commandLine) {
  TEvent event;
  for (;;) {
    platform->GetEvent(event);
    if (event.mType == kEventQuit) break;
    if (event.mType == kEventClose) platform->Quit(0);
  }
}
