// EngineMain: the whole life of the program, from the command line to the shutdown.
#include <cstdlib>
#include <string>

#include "debug.h"
#include "hostcommands.h"
#include "platform.h"
#include "platform/engine_glue.h"

// Joins the program arguments after the program name into one string and runs the program from it.
// The switches shape the platform data first; then the window, the sound and the display handler
// are set up in that order before gameMain takes over. A failed start ends with -1 or with the
// code that CreatePlatformData gave, a finished run with 0.
TString BuildCommandLine(int argc, char** argv) {
  TString line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += TString(argv[i]);
  }
  return line;
}

int EngineMain(const TString& commandLine, int showFlag, TGameMainFunction gameMain, bool allowSeveral) {
  // Switches are plain case-sensitive substrings of the command line.
  bool hostedSwitch = commandLine.Find("-wnd=") >= 0;
  bool saverSwitch = commandLine.Find("screensaver") >= 0;
  int exitCode = 0;
  TPlatformData* data = CreatePlatformData(commandLine, showFlag, allowSeveral || hostedSwitch || saverSwitch, &exitCode);
  if (!data) return exitCode;

  data->mScreenSaver = saverSwitch;
  if (hostedSwitch) {
    data->mHosted = true;
    // The 5 skips "-wnd=" itself. The rest is read as hexadecimal up to the first other character,
    // so "-wnd=1A2 -ozm" gives 418.
    int at = commandLine.Find("-wnd=") + 5;
    data->mExternalWindowParent = std::strtoull(commandLine.CStr() + at, nullptr, 16);
    if (data->mExternalWindowParent == 0 || !HostWindowIsWindow(data->mExternalWindowParent)) {
      delete data;
      return -1;
    }
  }
  if (commandLine.Find("-ozm") >= 0) SetOzmHostMode();
  if (commandLine.Find("-drevo") >= 0) SetDrevoHostMode();

  auto* platform = new TPlatform(data);
  if (!platform->CreateMainWindow()) {
    delete platform;
    return -1;
  }
  platform->InitSound();
  DisplayInstallHandler(*platform);
  gameMain(platform, commandLine);
  delete platform;
  return 0;
}
