// The main window on SDL2: SDL events become window messages as the Windows message loop
// would deliver them (key codes, system keys, characters, capture, leave and hover, activation).
#include "platform/os/sdlwindow.h"

#include <SDL.h>

#include <cstdio>
#include <deque>

#include "platform/os/ostime.h"
#include "platform/os/x11host.h"

namespace {
// SDL events are turned into window messages that the caller takes from a queue one at a time. A
// peek first drains SDL's events through Translate, which queues input and paint messages with
// Post and hands close, focus, activation, size and display changes to Send. The mouse position,
// armed hover and leave requests and the time of activation are kept between events and decide
// which extra messages follow. OsCreateMainWindow starts video and text input and returns the
// source that owns the window.
constexpr uint32_t kHoverTime = 400;       // ms the mouse must rest for a hover message
constexpr int kHoverSize = 4;              // the rest rectangle, in pixels
constexpr uint32_t kActivateClickWindow = 500;  // a click this soon after activation activated the window

// The KMOD masks cover the left and right keys together, so either side sets the same bit.
uint32_t KeyState(uint16_t mod) {
  uint32_t state = 0;
  if (mod & KMOD_SHIFT) state |= kKeyStateShift;
  if (mod & KMOD_CTRL) state |= kKeyStateControl;
  if (mod & KMOD_ALT) state |= kKeyStateAlt;
  return state;
}

// Owns the SDL window and one reference to the video subsystem. The queue and the mouse state have
// no lock, so posting and peeking belong on one thread, the one that started SDL video.
class TSdlMessageSource : public TOsMessageSource {
 public:
  explicit TSdlMessageSource(SDL_Window* window) : mWindow(window) {}
  ~TSdlMessageSource() override {
    SDL_StopTextInput();
    SDL_DestroyWindow(mWindow);
    // Balances the SDL_InitSubSystem in OsCreateMainWindow, and comes after the window that
    // depends on it is gone.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool PeekMessage(TOsMessage& out) override {
    Pump();
    if (mQueue.empty()) return false;
    out = mQueue.front();
    mQueue.pop_front();
    // Once the paint message is taken, the next exposure may queue another.
    if (out.mMessage == kWmPaint) mPaintQueued = false;
    return true;
  }

  // Looks through the whole queue and takes the quit message out of turn; messages ahead of it
  // stay queued in order.
  bool PeekQuitMessage(TOsMessage& out) override {
    Pump();
    for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
      if (it->mMessage == kWmQuit) {
        out = *it;
        mQueue.erase(it);
        return true;
      }
    }
    return false;
  }

  void PostMessage(const TOsMessage& msg) override { mQueue.push_back(msg); }
  // Sleeps the full time even when events arrive; the next peek collects them.
  void Wait(uint32_t ms) override { SDL_Delay(ms); }

  void SetCapture(bool on) override { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }
  // Arms one hover message, timed from now at the current mouse position. It is disarmed when it
  // fires, so a further hover needs another call.
  void TrackMouseHover() override {
    mHoverArmed = true;
    mHoverX = mMouseX;
    mHoverY = mMouseY;
    mHoverSince = OsTimeGetTime();
  }
  // Also good for one message: the next leave event clears it.
  void TrackMouseLeave() override { mLeaveArmed = true; }
  void SetKeyboardFocus() override { SDL_SetWindowInputFocus(mWindow); }
  void SetTitle(const std::string& title) override { SDL_SetWindowTitle(mWindow, title.c_str()); }
  void Raise() override {
    SDL_RestoreWindow(mWindow);
    SDL_ShowWindow(mWindow);
    SDL_RaiseWindow(mWindow);
  }
  bool IsForeground() const override { return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_INPUT_FOCUS) != 0; }
  void GetMouse(int& x, int& y) const override {
    x = mMouseX;
    y = mMouseY;
  }
  void* NativeWindow() const override { return mWindow; }

 private:
  void Post(uint32_t message, uint64_t wparam, int64_t lparam, uint32_t keyState = 0) {
    mQueue.push_back(TOsMessage{message, wparam, lparam, keyState});
  }

  // Hover is checked here, after the events, because a resting mouse sends none; it is therefore
  // noticed only when somebody peeks.
  void Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
    // Hover: the mouse rested in a small rectangle for the hover time.
    if (mHoverArmed && mInside) {
      // Half the size is allowed each way: from x = 100, positions 98 to 102 count as rest, and
      // 103 restarts the time from the new spot.
      if (std::abs(mMouseX - mHoverX) > kHoverSize / 2 || std::abs(mMouseY - mHoverY) > kHoverSize / 2) {
        mHoverX = mMouseX;
        mHoverY = mMouseY;
        mHoverSince = OsTimeGetTime();
      } else if (OsTimeGetTime() - mHoverSince >= kHoverTime) {
        // The unsigned difference survives the clock's wrap: from 0xFFFFFF00 to 0x00000090 it is
        // 0x190, which is 400 ms.
        mHoverArmed = false;
        Post(kWmMouseHover, 0, MakeLParam(mMouseX, mMouseY));
      }
    }
  }

  void Translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_WINDOWEVENT: TranslateWindow(e.window); break;
      case SDL_QUIT: Send(TOsMessage{kWmClose, 0, 0}); break;  // a termination signal asks to close
      case SDL_MOUSEMOTION:
        mMouseX = e.motion.x;
        mMouseY = e.motion.y;
        // Motion counts as being inside, so hover works even if no enter event came first.
        mInside = true;
        Post(kWmMouseMove, 0, MakeLParam(mMouseX, mMouseY));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: TranslateButton(e.button); break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: TranslateKey(e.key); break;
      case SDL_TEXTINPUT: TranslateText(e.text.text, KeyState(SDL_GetModState())); break;
      case SDL_SYSWMEVENT: {
        uint32_t command = 0;
        uint64_t parameter = 0;
        if (OsHostCommandMessage(e.syswm.msg, command, parameter))
          Post(kWmHostCommand, command, static_cast<int64_t>(parameter));
        break;
      }
      default: break;
    }
  }

  void TranslateWindow(const SDL_WindowEvent& w) {
    switch (w.event) {
      case SDL_WINDOWEVENT_EXPOSED:
        // Exposures that arrive while a paint message is waiting are folded into it.
        if (!mPaintQueued) {
          mPaintQueued = true;
          Post(kWmPaint, 0, 0);
        }
        break;
      case SDL_WINDOWEVENT_CLOSE: Send(TOsMessage{kWmClose, 0, 0}); break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        // TranslateButton uses this time to tell whether the next press is the click that
        // activated the window.
        mActivatedAt = OsTimeGetTime();
        mActivationClickPossible = true;
        Send(TOsMessage{kWmActivateApp, 1, 0});
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        mActivationClickPossible = false;
        // Loss of keyboard focus is reported before the application's deactivation.
        Send(TOsMessage{kWmKillFocus, 0, 0});
        Send(TOsMessage{kWmActivateApp, 0, 0});
        break;
      case SDL_WINDOWEVENT_MINIMIZED: Send(TOsMessage{kWmSize, kSizeMinimized, 0}); break;
      case SDL_WINDOWEVENT_RESTORED: Send(TOsMessage{kWmSize, kSizeRestored, 0}); break;
      case SDL_WINDOWEVENT_ENTER: mInside = true; break;
      case SDL_WINDOWEVENT_LEAVE:
        mInside = false;
        if (mLeaveArmed) {
          mLeaveArmed = false;
          Post(kWmMouseLeave, 0, 0);
        }
        break;
      case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
        SDL_DisplayMode mode;
        // For this event data1 is the index of the display the window has moved to. If its mode
        // cannot be read, no message is sent.
        if (SDL_GetCurrentDisplayMode(w.data1, &mode) == 0)
          Send(TOsMessage{kWmDisplayChange, static_cast<uint64_t>(SDL_BITSPERPIXEL(mode.format)),
                          MakeLParam(mode.w, mode.h)});
        break;
      }
      default: break;
    }
  }

  void TranslateButton(const SDL_MouseButtonEvent& b) {
    mMouseX = b.x;
    mMouseY = b.y;
    bool down = b.type == SDL_MOUSEBUTTONDOWN;
    // Only the first press after activation is tested, and its message goes out before the
    // button's own. With focus gained at 1000 ms, a press at 1499 counts and one at 1500 does not.
    if (down && mActivationClickPossible) {
      mActivationClickPossible = false;
      if (OsTimeGetTime() - mActivatedAt < kActivateClickWindow) Send(TOsMessage{kWmMouseActivate, 0, 0});
    }
    int64_t lp = MakeLParam(b.x, b.y);
    switch (b.button) {
      case SDL_BUTTON_LEFT: Post(down ? kWmLButtonDown : kWmLButtonUp, 0, lp); break;
      case SDL_BUTTON_RIGHT: Post(down ? kWmRButtonDown : kWmRButtonUp, 0, lp); break;
      case SDL_BUTTON_MIDDLE: Post(down ? kWmMButtonDown : kWmMButtonUp, 0, lp); break;
      // The side buttons share one message, so the high word of wparam tells which of them it was.
      case SDL_BUTTON_X1: Post(down ? kWmXButtonDown : kWmXButtonUp, uint64_t{kXButton1} << 16, lp); break;
      case SDL_BUTTON_X2: Post(down ? kWmXButtonDown : kWmXButtonUp, uint64_t{kXButton2} << 16, lp); break;
      default: break;
    }
  }

  void TranslateKey(const SDL_KeyboardEvent& k) {
    bool extended = false;
    int vk = OsVirtualKey(k.keysym.sym, extended);
    // Keys without a virtual code produce no key message.
    if (vk == 0) return;
    uint32_t state = KeyState(k.keysym.mod);
    bool alt = (state & kKeyStateAlt) != 0;
    // The low 1 is the repeat count: each SDL key event, auto-repeat included, becomes its own
    // message.
    int64_t lp = (extended ? int64_t{kKeyExtendedBit} : 0) | (alt ? int64_t{kKeyAltContextBit} : 0) | 1;
    bool down = k.type == SDL_KEYDOWN;
    // Alt combinations, Alt itself and F10 are system keys.
    bool system = alt || vk == kVkMenu || vk == kVkF10;
    if (down) {
      Post(system ? kWmSysKeyDown : kWmKeyDown, static_cast<uint64_t>(vk), lp, state);
      // Control characters, synthesised as the key translation would.
      int ch = 0;
      // These characters are made here because TranslateText drops codes below 32 and text typed
      // with Ctrl or Alt. Ctrl+C gives 'C' - 'A' + 1 = 3.
      if (vk == kVkBack || vk == kVkTab || vk == kVkReturn || vk == kVkEscape) ch = vk;
      else if ((state & kKeyStateControl) && vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 1;
      if (ch) Post(alt ? kWmSysChar : kWmChar, static_cast<uint64_t>(ch), lp, state);
    } else {
      // Bits 30 and 31 say that the key was down before and is now being released, as Windows
      // marks a key-up.
      Post(system ? kWmSysKeyUp : kWmKeyUp, static_cast<uint64_t>(vk), lp | (int64_t{3} << 30), state);
    }
  }

  // Text input becomes one character message per code point that fits in a byte.
  void TranslateText(const char* utf8, uint32_t state) {
    if (state & (kKeyStateControl | kKeyStateAlt)) return;  // those come from the key itself
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
      uint32_t cp;
      int extra;
      // The lead byte gives the number of bytes that follow and the top bits of the code. For C3
      // A9, the lead leaves 3 and one more byte; (3 << 6) | 0x29 = 233, which is posted. A byte
      // that cannot lead is skipped.
      if (*p < 0x80) { cp = *p; extra = 0; }
      else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
      else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
      else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
      else { ++p; continue; }
      ++p;
      bool ok = true;
      for (int i = 0; i < extra; ++i) {
        // The failing byte is not consumed, so it is read again as a possible lead. The closing
        // zero fails this test too, which keeps a cut-off sequence from running past the end of
        // the string.
        if ((*p & 0xC0) != 0x80) { ok = false; break; }
        cp = (cp << 6) | (*p & 0x3F);
        ++p;
      }
      // Codes from 256 up, such as the euro sign (8364), are dropped, as are control codes, which
      // TranslateKey supplies.
      if (ok && cp >= 32 && cp < 256 && cp != 127) Post(kWmChar, cp, 1, state);
    }
  }

  SDL_Window* mWindow;
  std::deque<TOsMessage> mQueue;
  // True while a paint message made by an exposure waits in the queue.
  bool mPaintQueued = false;
  // Last position from a motion or button event, relative to the window; GetMouse and the hover
  // check read it without asking SDL.
  int mMouseX = 0, mMouseY = 0;
  bool mInside = false;
  bool mLeaveArmed = false;
  bool mHoverArmed = false;
  int mHoverX = 0, mHoverY = 0;
  uint32_t mHoverSince = 0;
  uint32_t mActivatedAt = 0;
  // Set on gaining focus, cleared by the first press or by losing focus.
  bool mActivationClickPossible = false;
};
}  // namespace

// The extended flag separates keys that share a code, such as the two Enter or the two Ctrl keys.
// It is cleared first, so the caller's old value does not leak into the result.
int OsVirtualKey(int sdlKey, bool& extended) {
  extended = false;
  if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return 'A' + (sdlKey - SDLK_a);
  if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return '0' + (sdlKey - SDLK_0);
  if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return kVkF1 + (sdlKey - SDLK_F1);
  // SDL numbers keypad 1 to 9 in a row but puts 0 after 9, so 0 has its own case below. Keypad 5
  // gives 97 + 4 = 101.
  if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return 97 + (sdlKey - SDLK_KP_1);
  switch (sdlKey) {
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_TAB: return kVkTab;
    case SDLK_RETURN: return kVkReturn;
    case SDLK_KP_ENTER: extended = true; return kVkReturn;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_SPACE: return kVkSpace;
    // Both Shift keys give the same result, without the extended flag.
    case SDLK_LSHIFT: case SDLK_RSHIFT: return kVkShift;
    case SDLK_LCTRL: return kVkControl;
    case SDLK_RCTRL: extended = true; return kVkControl;
    case SDLK_LALT: return kVkMenu;
    case SDLK_RALT: extended = true; return kVkMenu;
    case SDLK_PAUSE: return kVkPause;
    case SDLK_CAPSLOCK: return kVkCapital;
    case SDLK_PAGEUP: extended = true; return kVkPrior;
    case SDLK_PAGEDOWN: extended = true; return kVkNext;
    case SDLK_END: extended = true; return kVkEnd;
    case SDLK_HOME: extended = true; return kVkHome;
    case SDLK_LEFT: extended = true; return kVkLeft;
    case SDLK_UP: extended = true; return kVkUp;
    case SDLK_RIGHT: extended = true; return kVkRight;
    case SDLK_DOWN: extended = true; return kVkDown;
    case SDLK_INSERT: extended = true; return kVkInsert;
    case SDLK_DELETE: extended = true; return kVkDelete;
    case SDLK_PRINTSCREEN: extended = true; return 44;
    case SDLK_LGUI: extended = true; return 91;
    case SDLK_RGUI: extended = true; return 92;
    case SDLK_APPLICATION: extended = true; return 93;
    case SDLK_KP_0: return 96;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD: return 110;
    case SDLK_KP_DIVIDE: extended = true; return 111;
    case SDLK_NUMLOCKCLEAR: extended = true; return 144;
    case SDLK_SCROLLLOCK: return 145;
    case SDLK_SEMICOLON: return 186;
    case SDLK_EQUALS: return 187;
    case SDLK_COMMA: return 188;
    case SDLK_MINUS: return 189;
    case SDLK_PERIOD: return 190;
    case SDLK_SLASH: return 191;
    case SDLK_BACKQUOTE: return 192;
    case SDLK_LEFTBRACKET: return 219;
    case SDLK_BACKSLASH: return 220;
    case SDLK_RIGHTBRACKET: return 221;
    case SDLK_QUOTE: return 222;
    // Zero means no virtual code, and TranslateKey drops the key.
    default: return 0;
  }
}

// Returns null on failure, after printing SDL's reason and undoing the video start if that had
// succeeded. On success the returned source owns the window.
std::unique_ptr<TOsMessageSource> OsCreateMainWindow(const std::string& caption, int width, int height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return nullptr;
  }
  // Lets the click that focuses the window arrive as a button event as well; the activation check
  // in TranslateButton depends on seeing it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_Window* window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        width, height, SDL_WINDOW_SHOWN);
  if (!window) {
    std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // SDL_TEXTINPUT events, the source of ordinary character messages, arrive only while text input
  // is on.
  SDL_StartTextInput();
  return std::make_unique<TSdlMessageSource>(window);
}

void OsMessageBox(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  const char* driver = SDL_GetCurrentVideoDriver();
  // The text has already gone to stderr. The box is added only when a video driver is running and
  // it is not one of the two without a visible screen, where nobody could close it.
  if (driver && SDL_strcmp(driver, "dummy") != 0 && SDL_strcmp(driver, "offscreen") != 0)
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}
