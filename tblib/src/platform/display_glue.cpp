// The platform's calls into the display handler.
#include "platform/display_glue.h"

#include "platform.h"
#include "platform/os/osmessage.h"

bool DisplayIsDeviceReady(TPlatformData&) { return true; }
bool DisplayRestore(TPlatformData&) { return true; }
void DisplayResetWorkingCount(TPlatformData&) {}

void DisplayGetMousePosition(TPlatformData& data, int& x, int& y) {
  if (TOsMessageSource* source = data.GetMessageSource()) {
    source->GetMouse(x, y);
    return;
  }
  x = data.mMouseX;
  y = data.mMouseY;
}

bool DisplayIsFullscreen(TPlatformData&) { return false; }
void DisplaySetFullscreen(TPlatformData&, bool) {}
void DisplayDrawCursor(TPlatformData&, int&, int&) {}
void DisplayEraseCursor(TPlatformData&) {}
void DisplayUpdateWindowBounds(TPlatformData&) {}
bool DisplayHideSystemCursor(TPlatformData&) { return false; }
void DisplayHandleDisplayChange(TPlatformData&, int, int, int) {}
void DisplayGetViewportSize(TPlatformData&, int& width, int& height) { width = 800; height = 600; }
int DisplayCursorThreadStep(TPlatformData&) { return -1; }
void DisplayDestroy(TPlatformData& data) { data.mDisplayHandler.store(nullptr); }

#include "platform/engine_glue.h"

void DisplayInstallHandler(TPlatform&) {}
bool DisplaySetDisplay(TPlatform&, int, int, bool, bool) { return false; }
void DisplayCreateTextRasterizer(TPlatform&) {}
void DisplayDestroyTextRasterizer(TPlatformData& data) { data.mTextRasterizer = nullptr; }
