// The hosting window: an X11 window id from "-wnd="; the main window becomes its child.
#include "debug.h"
#include "platform.h"
#include "platform/engine_glue.h"
#include "platform/os/osmessage.h"
#include "platform/os/x11host.h"

bool HostWindowIsWindow(uint64_t handle) { return OsHostWindowIsWindow(handle); }

int HostWindowClientWidth(uint64_t handle) {
  int width = OsHostWindowClientWidth(handle);
  return width > 0 ? width : 800;
}

bool HostWindowEmbed(TPlatformData& data) {
  TOsMessageSource* source = data.GetMessageSource();
  if (!source || !source->NativeWindow()) return false;
  if (!OsHostEmbedWindow(source->NativeWindow(), data.mExternalWindowParent)) {
    LogPrintf("Could not make the main window a child of the hosting window");
    return false;
  }
  return true;
}
