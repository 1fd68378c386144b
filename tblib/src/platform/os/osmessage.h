// The Windows-shaped message queue that stands in front of the window procedure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Message numbers and parameter bits keep the values the window procedure's rules are written in.
enum : uint32_t {
  kWmDestroy = 0x0002,
  kWmSize = 0x0005,           // wparam: kSizeRestored or kSizeMinimized
  kWmKillFocus = 0x0008,
  kWmPaint = 0x000F,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,           // wparam: exit code
  kWmEraseBkgnd = 0x0014,
  kWmActivateApp = 0x001C,    // wparam: 1 active, 0 inactive
  kWmSetCursor = 0x0020,
  kWmMouseActivate = 0x0021,  // a click is activating the window
  kWmWindowPosChanging = 0x0046,
  kWmDisplayChange = 0x007E,  // wparam: bits per pixel; lparam: width | height << 16
  kWmNcDestroy = 0x0082,
  kWmNcHitTest = 0x0084,
  kWmKeyDown = 0x0100,
  kWmKeyUp = 0x0101,
  kWmChar = 0x0102,
  kWmSysKeyDown = 0x0104,
  kWmSysKeyUp = 0x0105,
  kWmSysChar = 0x0106,
  kWmInitMenuPopup = 0x0117,
  kWmMouseMove = 0x0200,      // lparam: x | y << 16 in window coordinates
  kWmLButtonDown = 0x0201,
  kWmLButtonUp = 0x0202,
  kWmRButtonDown = 0x0204,
  kWmRButtonUp = 0x0205,
  kWmMButtonDown = 0x0207,
  kWmMButtonUp = 0x0208,
  kWmXButtonDown = 0x020B,    // wparam high word: kXButton1 or kXButton2
  kWmXButtonUp = 0x020C,
  kWmCaptureChanged = 0x0215, // lparam: the window that receives the capture (0 = another program)
  kWmMouseHover = 0x02A1,
  kWmMouseLeave = 0x02A3,
  kWmHostCommand = 0x0400     // wparam: host command number
};

enum : uint32_t {
  kSizeRestored = 0,
  kSizeMinimized = 1,
  kXButton1 = 1,
  kXButton2 = 2,
  kKeyExtendedBit = 1u << 24,  // lparam of key messages: extended key
  kKeyAltContextBit = 1u << 29 // lparam of key messages: Alt was held
};

// Virtual-key codes the engine and game test.
enum : int32_t {
  kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkShift = 16, kVkControl = 17, kVkMenu = 18,
  kVkPause = 19, kVkCapital = 20, kVkEscape = 27, kVkSpace = 32, kVkPrior = 33, kVkNext = 34,
  kVkEnd = 35, kVkHome = 36, kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40,
  kVkInsert = 45, kVkDelete = 46, kVkF1 = 112, kVkF10 = 121
};

// Key-state bits of TOsMessage::mKeyState: the modifier keys held when the message was queued.
enum : uint32_t { kKeyStateShift = 1, kKeyStateControl = 2, kKeyStateAlt = 4 };

struct TOsMessage {
  uint32_t mMessage = 0;
  uint64_t mWParam = 0;
  int64_t mLParam = 0;
  uint32_t mKeyState = 0;
};

inline int64_t MakeLParam(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}
// Low and high words widened with their sign.
inline int32_t LParamX(int64_t lp) { return static_cast<int16_t>(lp & 0xFFFF); }
inline int32_t LParamY(int64_t lp) { return static_cast<int16_t>((lp >> 16) & 0xFFFF); }

// The window procedure: called for dispatched queued messages and for sent messages.
using TWindowProc = std::function<int64_t(const TOsMessage&)>;

// A source of window messages: the real window (SDL) or a scripted one for tests.
class TOsMessageSource {
 public:
  virtual ~TOsMessageSource() = default;

  // The procedure that receives sent and dispatched messages.
  void SetWindowProc(TWindowProc proc) { mWindowProc = std::move(proc); }
  int64_t Send(const TOsMessage& msg) { return mWindowProc ? mWindowProc(msg) : 0; }

  // Takes one queued message. Pumps the window system first; window-state changes reach the
  // window procedure at once, as sent messages, input stays queued.
  virtual bool PeekMessage(TOsMessage& out) = 0;
  // Takes a queued quit message only, leaving everything else queued (still pumping).
  virtual bool PeekQuitMessage(TOsMessage& out) = 0;
  virtual void PostMessage(const TOsMessage& msg) = 0;
  void PostQuit(int code) { PostMessage(TOsMessage{kWmQuit, static_cast<uint64_t>(code), 0}); }
  // Waits up to ms milliseconds without waking on input.
  virtual void Wait(uint32_t ms) = 0;

  // Window services the event rules use.
  virtual void SetCapture(bool on) {}
  virtual void TrackMouseHover() {}
  virtual void TrackMouseLeave() {}
  virtual void SetKeyboardFocus() {}
  virtual void SetTitle(const std::string& title) {}
  virtual void Raise() {}
  virtual bool IsForeground() const { return true; }
  // Last mouse position in window coordinates.
  virtual void GetMouse(int& x, int& y) const { x = y = 0; }
  // The SDL window when there is one (for the presenter), else null.
  virtual void* NativeWindow() const { return nullptr; }

 private:
  TWindowProc mWindowProc;
};
