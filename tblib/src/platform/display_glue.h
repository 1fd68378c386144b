// The platform's calls into the display handler, in one place. Without a handler the window
// is its own canvas: positions pass through and the device is always ready.
#pragma once

#include <cstdint>

class TPlatformData;

bool DisplayIsDeviceReady(TPlatformData& data);
bool DisplayRestore(TPlatformData& data);
void DisplayResetWorkingCount(TPlatformData& data);
// Canvas position of the mouse.
void DisplayGetMousePosition(TPlatformData& data, int& x, int& y);
bool DisplayIsFullscreen(TPlatformData& data);
void DisplaySetFullscreen(TPlatformData& data, bool on);
// Draws the software cursor at window position x, y (-1, -1: the current position); returns the
// position handed on with the mouse message.
void DisplayDrawCursor(TPlatformData& data, int& x, int& y);
void DisplayEraseCursor(TPlatformData& data);
void DisplayUpdateWindowBounds(TPlatformData& data);
bool DisplayHideSystemCursor(TPlatformData& data);
void DisplayHandleDisplayChange(TPlatformData& data, int bitsPerPixel, int width, int height);
void DisplayGetViewportSize(TPlatformData& data, int& width, int& height);
// Cursor-thread step: returns the x the handler reported (-1 when nothing was drawn).
int DisplayCursorThreadStep(TPlatformData& data);
// Idle pass: shows the front surface again when the cursor thread changed it.
void DisplayIdle(TPlatformData& data);
void DisplayDestroy(TPlatformData& data);
