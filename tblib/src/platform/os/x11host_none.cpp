// Hosting without X11: no handle is a window.
#include "platform/os/x11host.h"

bool OsHostWindowIsWindow(uint64_t) { return false; }
int OsHostWindowClientWidth(uint64_t) { return -1; }
bool OsHostEmbedWindow(void*, uint64_t) { return false; }
bool OsHostCommandMessage(const void*, uint32_t&, uint64_t&) { return false; }
