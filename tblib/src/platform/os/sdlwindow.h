// The main window on SDL2 and the Windows-shaped message queue fed from SDL's events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/osmessage.h"

// Creates the main window (caption, size); null when the window system cannot be opened.
std::unique_ptr<TOsMessageSource> OsCreateMainWindow(const std::string& caption, int width, int height);
// A modal message box with the caption "Error" style; logs to stderr when no display exists.
void OsMessageBox(const std::string& caption, const std::string& text);
// Maps an SDL key code to a virtual-key code and tells whether it is an extended key; 0 when unmapped.
int OsVirtualKey(int sdlKey, bool& extended);
