// TEvent: one input or state-change record produced by TPlatform::GetEvent.
#pragma once

#include <cstdint>

enum TEventType : int32_t {
  kEventIdle = 1,              // no message waited; the idle work ran
  kEventNone = 2,              // a message was consumed without an event
  kEventClose = 4,             // the window was asked to close
  kEventQuit = 5,              // the program must end
  kEventMouseDown = 6,         // left button down at x, y
  kEventMouseButton = 7,       // code: 1/0 right down/up, 3/2 middle down/up, 4/5 extra buttons down
  kEventMouseUp = 8,           // left button up at x, y
  kEventMouseMove = 9,         // x, y
  kEventMouseLeave = 10,       // last x, y; 0, 0 when the capture went elsewhere
  kEventMouseHover = 11,       // x, y
  kEventKeyDown = 12,          // code = virtual key, modifiers
  kEventKeyUp = 13,            // code = virtual key
  kEventChar = 14,             // code = character
  kEventRedraw = 15,           // the window must be redrawn
  kEventDisplayReset = 17,     // the display was re-created
  kEventActivate = 18,         // code = new active or focus state
  kEventFullscreenToggle = 19  // code = full-screen state after the switch
};

// Modifier bits of TEvent::mModifiers.
enum : int32_t {
  kModShift = 1,
  kModControl = 2,
  kModAlt = 4,
  kModExtended = 8  // the key is an extended key (arrows, Ins/Del/Home/End/PgUp/PgDn, right Ctrl/Alt...)
};

struct TEvent {
  int32_t mType = 0;
  int32_t mCode = 0;
  int32_t mX = 0;
  int32_t mY = 0;
  int32_t mModifiers = 0;
};
