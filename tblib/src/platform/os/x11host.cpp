// Hosting on X11 through Xlib: window checks on a connection of our own, embedding through SDL's.
#include "platform/os/x11host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {
// Opened on first use and kept; null when there is no X display.
Display* HostDisplay() {
  // The static initialiser runs once, so a failed open is not retried and later calls keep
  // returning null.
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

// Xlib's default error handler ends the process, so a query on a dead window id needs this one,
// which only records that an error came.
bool gXError = false;
int NoteXError(Display*, XErrorEvent*) {
  gXError = true;
  return 0;
}

bool GetAttributes(uint64_t id, XWindowAttributes& attributes) {
  Display* display = HostDisplay();
  if (!display || id == 0 || id > 0xFFFFFFFFu) return false;
  // Flushes errors of earlier requests to the previous handler first, so that gXError reflects
  // this query alone. The handler is process-wide, hence it is put back afterwards.
  XSync(display, False);
  gXError = false;
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(NoteXError);
  Status ok = XGetWindowAttributes(display, static_cast<Window>(id), &attributes);
  XSync(display, False);
  XSetErrorHandler(previous);
  return ok != 0 && !gXError;
}
}  // namespace

bool OsHostWindowIsWindow(uint64_t id) {
  XWindowAttributes attributes;
  return GetAttributes(id, attributes);
}

int OsHostWindowClientWidth(uint64_t id) {
  XWindowAttributes attributes;
  return GetAttributes(id, attributes) ? attributes.width : -1;
}

// True means the requests were sent, not that the server accepted them; the parent id is not
// checked here.
bool OsHostEmbedWindow(void* sdlWindow, uint64_t parent) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdlWindow || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) ||
      info.subsystem != SDL_SYSWM_X11)
    return false;
  // SDL leaves these events off by default, and without them no host command would reach
  // OsHostCommandMessage.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  XReparentWindow(info.info.x11.display, info.info.x11.window, static_cast<Window>(parent), 0, 0);
  XMapWindow(info.info.x11.display, info.info.x11.window);
  XFlush(info.info.x11.display);
  return true;
}

bool OsHostCommandMessage(const void* sdlSysWmMessage, uint32_t& command, uint64_t& parameter) {
  const auto* message = static_cast<const SDL_SysWMmsg*>(sdlSysWmMessage);
  if (!message || message->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = message->msg.x11.event;
  if (event.type != ClientMessage || event.xclient.format != 32) return false;
  // With only-if-exists set, the lookup gives None when nobody has created the atom, and then no
  // message can carry that type. Both outputs stay untouched on every false return.
  Atom type = XInternAtom(event.xclient.display, kX11HostCommandAtom, True);
  if (type == None || event.xclient.message_type != type) return false;
  command = static_cast<uint32_t>(event.xclient.data.l[0]);
  parameter = static_cast<uint64_t>(event.xclient.data.l[1]);
  return true;
}
