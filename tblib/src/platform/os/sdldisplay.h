// Main-window services of the display set-up on SDL2: desktop full screen or a sizable window,
// client size, placement, showing, the system cursor and the desktop's mode.
#pragma once

#include <cstdint>

// window is the SDL_Window* of the main window (null: nothing happens).
void OsDisplaySetFullscreen(void* window, bool fullscreen);
// The client area becomes width x height; the window stays inside the usable desktop area.
void OsDisplaySizeClient(void* window, int32_t width, int32_t height);
void OsDisplayWindowOrigin(void* window, int32_t* x, int32_t* y);
// flags 1: centre on its display, else clamp into it; 2: the usable area, else the whole display.
void OsDisplayCenter(void* window, int32_t flags);
void OsDisplayShow(void* window, bool activate);
void OsDisplayShowCursor(bool show);
// Bits per pixel, width and height of the desktop; false without a video system.
bool OsDisplayDesktopMode(int32_t* bits, int32_t* width, int32_t* height);
