// The system clipboard through SDL (needs the video subsystem, as a window does).
#include "platform/os/osclipboard.h"

#include <SDL.h>

bool OsSetClipboardText(const std::string& utf8) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  return SDL_SetClipboardText(utf8.c_str()) == 0;
}

bool OsGetClipboardText(std::string& utf8) {
  utf8.clear();
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return false;
  char* text = SDL_GetClipboardText();
  if (!text) return false;
  utf8 = text;
  SDL_free(text);
  return !utf8.empty();
}
