// The platform's calls into the window system. Until the window manager exists there is none.
#include "platform/engine_glue.h"
#include "platform.h"

void WindowSystemCreate(TPlatformData&) {}
void WindowSystemInstallScript(TPlatform&) {}
void WindowSystemUseStringTable(TPlatform&, bool) {}
bool WindowSystemMoviePlaying(TPlatformData&) { return false; }
void WindowSystemCreateRootScreen(TPlatform&, int, int) {}
void WindowSystemDestroy(TPlatformData& data) { data.mWindowManager.store(nullptr); }
