// Program entry: hands the command line and the game's main function to the engine.
#include "gamemain.h"
#include "platform.h"

int main(int argc, char** argv) {
  return EngineMain(BuildCommandLine(argc, argv), 1, GameMain, false);
}
