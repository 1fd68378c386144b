// Main-window services of the display set-up on SDL2.
#include "platform/os/sdldisplay.h"

#include <SDL.h>

#include <algorithm>

namespace {

// Free functions place, size and show the main window through an untyped pointer, which this cast
// turns back into the SDL type. They keep no state: each call asks SDL afresh for the position,
// size or display it needs. Where a display index is needed, a failed lookup (negative) falls back
// to display 0.
SDL_Window* Win(void* w) { return static_cast<SDL_Window*>(w); }

}  // namespace

void OsDisplaySetFullscreen(void* window, bool fullscreen) {
  SDL_Window* w = Win(window);
  if (!w) return;
  if (fullscreen) {
    // Take the display's size first: without a window manager the full-screen request alone
    // leaves the window as large as it was.
    SDL_Rect bounds{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &bounds) == 0) {
      SDL_SetWindowPosition(w, bounds.x, bounds.y);
      SDL_SetWindowSize(w, bounds.w, bounds.h);
    }
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    // Full screen has to end first, because SDL does not change the border or the resizable state
    // of a full-screen window.
    SDL_SetWindowFullscreen(w, 0);
    SDL_SetWindowBordered(w, SDL_TRUE);
    SDL_SetWindowResizable(w, SDL_TRUE);
  }
}

void OsDisplaySizeClient(void* window, int32_t width, int32_t height) {
  SDL_Window* w = Win(window);
  if (!w) return;
  SDL_SetWindowSize(w, width, height);
  int x = 0, y = 0;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_Rect usable;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(w));
  // A corner left of or above the usable area is pushed back to its edge: with usable.y = 30, a
  // window at y = 10 moves to 30.
  if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && (x < usable.x || y < usable.y))
    SDL_SetWindowPosition(w, std::max(x, usable.x), std::max(y, usable.y));
}

void OsDisplayWindowOrigin(void* window, int32_t* x, int32_t* y) {
  int wx = 0, wy = 0;
  if (SDL_Window* w = Win(window)) SDL_GetWindowPosition(w, &wx, &wy);
  if (x) *x = wx;
  if (y) *y = wy;
}

void OsDisplayCenter(void* window, int32_t flags) {
  SDL_Window* w = Win(window);
  if (!w) return;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(w));
  SDL_Rect area;
  // When the display cannot be queried the window stays where it is.
  if ((flags & 2 ? SDL_GetDisplayUsableBounds(display, &area) : SDL_GetDisplayBounds(display, &area)) != 0) return;
  int x = 0, y = 0, ww = 0, wh = 0;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_GetWindowSize(w, &ww, &wh);
  if (flags & 1) {
    x = area.x + (area.w - ww) / 2;
    y = area.y + (area.h - wh) / 2;
  } else {
    // The upper limit is raised to area.x because std::clamp needs low <= high. A window 2000 wide
    // in an area 1920 wide at 0 would give -80; it becomes 0, so the left edge stays visible.
    x = std::clamp(x, area.x, std::max(area.x, area.x + area.w - ww));
    y = std::clamp(y, area.y, std::max(area.y, area.y + area.h - wh));
  }
  SDL_SetWindowPosition(w, x, y);
}

void OsDisplayShow(void* window, bool activate) {
  SDL_Window* w = Win(window);
  if (!w) return;
  SDL_ShowWindow(w);
  if (activate) SDL_RaiseWindow(w);
}

void OsDisplayShowCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

bool OsDisplayDesktopMode(int32_t* bits, int32_t* width, int32_t* height) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  // Deeper than 16 bits reads as 32 (the device renders 16 and 32 bits).
  const int32_t b = static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format));
  // A format that reports 0 bits also counts as 32, while 15 and 16 pass through unchanged.
  if (bits) *bits = b <= 0 ? 32 : b <= 16 ? b : 32;
  if (width) *width = mode.w;
  if (height) *height = mode.h;
  return true;
}
