// Hosting on X11: the host's window by id, embedding the main window in it, host command messages.
#pragma once

#include <cstdint>

// Client messages of this type carry a host command: format 32, data.l[0] the command number,
// data.l[1] its parameter; the host sends them to the embedded window (a child of its own).
inline constexpr const char kX11HostCommandAtom[] = "_TB_HOST_COMMAND";

// False without an X display or when the id is not a live window.
bool OsHostWindowIsWindow(uint64_t id);
// Client width of the window, -1 when it is not one.
int OsHostWindowClientWidth(uint64_t id);
// Makes the SDL window a child of the host window and starts delivering window-system messages.
bool OsHostEmbedWindow(void* sdlWindow, uint64_t parent);
// For one SDL window-system message: true when it is a host command.
bool OsHostCommandMessage(const void* sdlSysWmMessage, uint32_t& command, uint64_t& parameter);
