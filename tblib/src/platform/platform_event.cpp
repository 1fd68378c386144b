// The event source: TPlatform::GetEvent, message conversion and the main window's procedure.
#include <cstdlib>

#include "debug.h"
#include "hostcommands.h"
#include "platform.h"
#include "platform/display_glue.h"
#include "platform/engine_glue.h"
#include "platform/os/osmessage.h"
#include "platform/sound_glue.h"

namespace {
// Window messages become game events in two ways. WindowProc and its Handle methods note changes
// as flags in the platform data, which GetEvent hands out on later calls; input is converted
// straight from the queued message, which is then sent on. GetEvent returns at most one event per
// call: quit, host pause and a lost display come first, then the flags, then one message. Idle
// work runs only when the queue is empty, so the caller has to keep calling.
constexpr uint32_t kClickGuardTime = 400;  // ms after an activating click during which clicks are swallowed

void SetEvent(TEvent& e, int type, int code = 0, int x = 0, int y = 0, int modifiers = 0) {
  e.mType = type;
  e.mCode = code;
  e.mX = x;
  e.mY = y;
  e.mModifiers = modifiers;
}
}  // namespace

void TPlatform::GetEvent(TEvent& event) {
  // Paths that return without setting anything, as while the display device is lost, report
  // kEventNone because of this.
  SetEvent(event, kEventNone);
  TPlatformData& d = *mData;
  TOsMessageSource* source = d.GetMessageSource();
  if (!source) {
    SetEvent(event, kEventQuit);
    return;
  }

  // 1. Host-portal mode two ends when the host window vanished.
  if (IsDrevoHostMode() && d.mExternalWindowParent && !HostWindowIsWindow(d.mExternalWindowParent)) {
    SetEvent(event, kEventQuit);
    return;
  }

  // 2. A hosting program holds the game paused: only pump messages.
  while (IsHostPaused()) {
    // A host that vanished while holding the game paused must not leave it waiting for ever.
    if (IsDrevoHostMode() && d.mExternalWindowParent && !HostWindowIsWindow(d.mExternalWindowParent)) {
      SetEvent(event, kEventQuit);
      return;
    }
    // The sleep keeps this loop from spinning. Messages fetched here are sent on without
    // conversion, so input that arrives during the pause yields no event.
    Sleep(1);
    TOsMessage msg;
    if (source->PeekMessage(msg)) {
      if (msg.mMessage == kWmQuit) {
        SetEvent(event, kEventQuit);
        return;
      }
      source->Send(msg);
    }
  }

  // 3. Lost display device: only a quit message counts; try to restore while active.
  if (!DisplayIsDeviceReady(d)) {
    TOsMessage msg;
    if (source->PeekQuitMessage(msg)) {
      SetEvent(event, kEventQuit);
      return;
    }
    if (d.mActive && !d.mActivationChangePending) DisplayRestore(d);
    return;
  }

  // 4. Pending notifications.
  if (d.mDisplayResetPending) {
    // Clearing the flag makes this a one-time event. One flag is handled per call, so a display
    // reset and a close request raised together come out in two calls, the reset first.
    d.mDisplayResetPending = false;
    SetEvent(event, kEventDisplayReset);
    return;
  }
  if (d.mActivationChangePending) {
    LogPrintf("Handling Active State Change to %s", d.mActive ? "ACTIVE" : "INACTIVE");
    d.mActivationChangePending = false;
    if (!d.mActive) DisplayResetWorkingCount(d);
    SetEvent(event, kEventActivate, d.mActive ? 1 : 0);
    return;
  }
  if (d.mForcedRedrawPending) {
    LogPrintf("FORCING REDRAW");
    d.mForcedRedrawPending = false;
    SetEvent(event, kEventRedraw);
    return;
  }
  if (d.mFocusChangePending) {
    d.mFocusChangePending = false;
    // Focus and activation share one event type. If both changed, the activation is reported first
    // and the focus on the next call.
    SetEvent(event, kEventActivate, d.mFocused ? 1 : 0);
    return;
  }
  if (d.mCloseRequest) {
    d.mCloseRequest = false;
    SetEvent(event, kEventClose);
    return;
  }
  if (d.mMouseLeftPending) {
    d.mMouseLeftPending = false;
    // The flag carries no position, so the event gets the one the display reports now, not the one
    // at the time of the leave message.
    int x, y;
    DisplayGetMousePosition(d, x, y);
    SetEvent(event, kEventMouseLeave, 0, x, y);
    return;
  }

  // 5. One message, or the idle work.
  TOsMessage msg;
  if (!source->PeekMessage(msg)) {
    if (DisplayIsFullscreen(d) && d.mActive && !d.mActivationChangePending) d.ForceForeground();
    // Reached only with no flag pending and no message queued, so everything down to DisplayIdle
    // waits while messages keep coming.
    d.PollInstanceChannel();
    SoundDispatchCompletions(this);
    d.mPlatformTasks.Run(TTaskList::kIdlePass);
    DisplayIdle(d);
    SetEvent(event, kEventIdle);
    source->Wait(1);
    return;
  }

  // 6. Convert, then dispatch in every case.
  if (!ConvertMessage(msg.mMessage, msg.mWParam, msg.mLParam, event)) SetEvent(event, kEventNone);
  if (event.mType == kEventKeyDown && (msg.mMessage == kWmKeyDown || msg.mMessage == kWmSysKeyDown)) {
    // Modifiers come from the key state when the message was queued.
    bool altPath = msg.mMessage == kWmSysKeyDown && (msg.mLParam & kKeyAltContextBit);
    // A system key-down can come without Alt being held, so the context bit decides on kModAlt and
    // not the message alone.
    int mods = altPath ? kModAlt : 0;
    if (msg.mKeyState & kKeyStateControl) mods |= kModControl;
    if (msg.mKeyState & kKeyStateShift) mods |= kModShift;
    if (msg.mLParam & kKeyExtendedBit) mods |= kModExtended;
    event.mModifiers = mods;
    // Without Alt, Insert passes only together with exactly Shift. The extended bit is masked out
    // first because it tells which Insert key was used: Shift+Insert passes from either one, while
    // Insert alone or Control+Shift+Insert turns into kEventNone.
    if (event.mCode == kVkInsert && !altPath && (mods & ~kModExtended) != kModShift) SetEvent(event, kEventNone);
  }
  if (msg.mMessage != kWmQuit) source->Send(msg);
}

// Tells whether a click belongs to the one that activated the window. A press leaves the guard
// armed so that its release can be swallowed too; the release disarms it whatever the time. For
// example, a press after 100 ms and its release after 200 ms are both swallowed, and the next
// click passes even at 300 ms. While a system movie plays the guard neither swallows nor disarms.
bool TPlatform::ClickGuardSwallows(bool buttonUp) {
  TPlatformData& d = *mData;
  if (!d.mClickGuardArmed || WindowSystemMoviePlaying(d)) return false;
  bool swallow = GetTime() - d.mClickGuardTime < kClickGuardTime;
  if (buttonUp) d.mClickGuardArmed = false;
  return swallow;
}

// Fills the event for one message; false when the message yields none.
bool TPlatform::ConvertMessage(uint32_t message, uint64_t wparam, int64_t lparam, TEvent& event) {
  TPlatformData& d = *mData;
  TOsMessageSource* source = d.GetMessageSource();
  bool saver = d.mScreenSaver;
  bool hosted = d.mHosted;
  int x = 0, y = 0;
  // Mouse events carry this position, read at conversion time. The one packed in lparam serves
  // only the screen saver's movement test.
  DisplayGetMousePosition(d, x, y);

  // Screen-saver input ends the program (nothing in the hosted preview).
  auto saverQuit = [&](const char* name) {
    if (hosted) return false;
    LogPrintf("Screen saver quit: %s", name);
    SetEvent(event, kEventQuit);
    return true;
  };
  auto buttonDown = [&](int type, int code) {
    // The guard is asked before focus and capture are touched, so a swallowed press leaves both as
    // they were.
    if (ClickGuardSwallows(false)) return false;
    if (hosted) source->SetKeyboardFocus();
    // With the capture held, the release still arrives when the pointer has left the window by
    // then.
    source->SetCapture(true);
    SetEvent(event, type, code, x, y);
    return true;
  };
  auto buttonUp = [&](int type, int code) {
    if (ClickGuardSwallows(true)) return false;
    source->SetCapture(false);
    SetEvent(event, type, code, x, y);
    return true;
  };

  switch (message) {
    case kWmPaint:
      SetEvent(event, kEventRedraw);
      return true;
    case kWmQuit:
      TRACE("TPlatform::GetEvent");
      SetEvent(event, kEventQuit);
      return true;
    case kWmKeyDown:
      if (saver) return saverQuit("WM_KEYDOWN");
      SetEvent(event, kEventKeyDown, static_cast<int>(wparam));
      return true;
    case kWmKeyUp:
      if (saver) return saverQuit("WM_KEYUP");
      SetEvent(event, kEventKeyUp, static_cast<int>(wparam));
      return true;
    case kWmChar:
      if (saver) return saverQuit("WM_CHAR");
      SetEvent(event, kEventChar, static_cast<int>(wparam));
      return true;
    case kWmSysKeyDown:
      if (saver) return saverQuit("WM_SYSKEYDOWN");
      // Return switches fullscreen only with the Alt context bit set; without the bit the key goes
      // out as an ordinary key-down.
      if (!(lparam & kKeyAltContextBit)) {
        SetEvent(event, kEventKeyDown, static_cast<int>(wparam));
        return true;
      }
      if (wparam == kVkReturn) {
        if (hosted) return false;
        bool on = !DisplayIsFullscreen(d);
        DisplaySetFullscreen(d, on);
        // The state is asked again after the switch, so the event tells what the display really
        // reached, even if that is not the value requested.
        SetEvent(event, kEventFullscreenToggle, DisplayIsFullscreen(d) ? 1 : 0);
        return true;
      }
      SetEvent(event, kEventKeyDown, static_cast<int>(wparam));
      return true;
    case kWmMouseMove:
      if (saver) {
        if (hosted) return false;
        int mx = LParamX(lparam), my = LParamY(lparam);
        // An mSaverLastX of -1 counts as no earlier position, so that move is only recorded and
        // cannot end the program.
        if (d.mSaverLastX != -1 && mx != d.mSaverLastX && my != d.mSaverLastY) {
          LogPrintf("Screen saver quit: WM_MOUSEMOVE");
          SetEvent(event, kEventQuit);
          return true;
        }
        d.mSaverLastX = mx;
        d.mSaverLastY = my;
        return false;
      }
      // Hover tracking has to be requested. The flag keeps further moves from asking again until
      // the leave message clears it in WindowProc.
      if (!d.mHoverTrackingArmed) {
        d.mHoverTrackingArmed = true;
        d.TrackMouseHover();
      }
      SetEvent(event, kEventMouseMove, 0, x, y);
      return true;
    case kWmLButtonDown:
      if (saver) {
        // Keeps the click that activated the window from ending the screen saver.
        if (ClickGuardSwallows(false)) return false;
        return saverQuit("WM_LBUTTONDOWN");
      }
      return buttonDown(kEventMouseDown, 0);
    case kWmLButtonUp:
      if (saver) {
        if (ClickGuardSwallows(true)) return false;
        return saverQuit("WM_LBUTTONUP");
      }
      return buttonUp(kEventMouseUp, 0);
    // The code of kEventMouseButton holds both button and direction: right is 1 down and 0 up,
    // middle is 3 down and 2 up, and the two extra buttons are 4 and 5 down. The left button has
    // event types of its own.
    case kWmRButtonDown: return buttonDown(kEventMouseButton, 1);
    case kWmRButtonUp: return buttonUp(kEventMouseButton, 0);
    case kWmMButtonDown: return buttonDown(kEventMouseButton, 3);
    case kWmMButtonUp: return buttonUp(kEventMouseButton, 2);
    case kWmXButtonDown: {
      if (ClickGuardSwallows(false)) return false;
      if (hosted) source->SetKeyboardFocus();
      source->SetCapture(true);
      // The button is named in bits 16 to 31 of wparam, so 0x00020000 gives 2; the low word is
      // shifted away.
      uint32_t which = static_cast<uint32_t>(wparam >> 16) & 0xFFFF;
      int code = (which & kXButton1) ? 4 : (which & kXButton2) ? 5 : 0;
      if (!code) return false;
      SetEvent(event, kEventMouseButton, code, x, y);
      return true;
    }
    case kWmCaptureChanged:
      if (lparam != 0) return false;  // the main window itself receives the capture
      SetEvent(event, kEventMouseLeave, 0, 0, 0);
      return true;
    case kWmMouseHover:
      if (saver) return false;
      // A hover request is used up by its message and is renewed here for the next hover.
      d.TrackMouseHover();
      SetEvent(event, kEventMouseHover, 0, x, y);
      return true;
    default:
      return false;
  }
}

int64_t TPlatform::WindowProc(uint32_t message, uint64_t wparam, int64_t lparam) {
  TPlatformData& d = *mData;
  TOsMessageSource* source = d.GetMessageSource();
  switch (message) {
    case kWmDestroy:
      Quit(0);
      return 0;
    case kWmSize:
      if (wparam == kSizeMinimized) {
        LogPrintf("WM_SIZE: SIZE_MINIMIZED");
        // Passing true for forced gets past the fullscreen check in HandleActivation, which would
        // otherwise ignore minimizing and restoring a fullscreen game.
        HandleActivation(false, true);
      } else if (wparam == kSizeRestored) {
        LogPrintf("WM_SIZE: SIZE_RESTORED");
        HandleActivation(true, true);
      }
      return 0;
    case kWmKillFocus:
      LogPrintf("WndProc: WM_KILLFOCUS, %d, %d", static_cast<int>(wparam), static_cast<int>(lparam));
      return 0;
    case kWmPaint:
      LogPrintf("WM_PAINT %x %x %x", 0u, static_cast<unsigned>(wparam), static_cast<unsigned>(lparam));
      HandlePaint();
      return 0;
    case kWmClose:
      HandleClose();
      return 0;
    case kWmEraseBkgnd:
      // Claims the background as erased, so the system does not paint it over before the next
      // redraw.
      return 1;
    case kWmActivateApp:
      HandleFocus(wparam == 1);
      return 0;
    case kWmSetCursor:
      return DisplayHideSystemCursor(d) ? 1 : 0;
    case kWmMouseActivate:
      if (!d.mHosted) d.StartClickGuard();
      return 0;
    case kWmDisplayChange:
      // Width and height are packed in lparam. The mask removes any sign extension, so a value
      // above 32767 does not turn negative.
      HandleDisplayChange(static_cast<int>(wparam), LParamX(lparam) & 0xFFFF, LParamY(lparam) & 0xFFFF);
      return 0;
    case kWmMouseMove: {
      // Tracking that is not armed marks the first move since the pointer entered, so the bounds
      // are refreshed once per entry and not on each move.
      if (!d.mLeaveTrackingArmed) DisplayUpdateWindowBounds(d);
      int x = LParamX(lparam), y = LParamY(lparam);
      DisplayDrawCursor(d, x, y);
      if (!d.mLeaveTrackingArmed && source) {
        source->TrackMouseLeave();
        d.mLeaveTrackingArmed = true;
      }
      return 0;
    }
    case kWmMouseLeave:
      DisplayEraseCursor(d);
      // Both tracking flags are cleared so that the first move after the pointer returns requests
      // hover and leave messages again.
      d.mHoverTrackingArmed = false;
      d.mMouseLeftPending = true;
      d.mLeaveTrackingArmed = false;
      return 0;
    case kWmHostCommand:
      HandleHostCommand(static_cast<uint32_t>(wparam), static_cast<uint64_t>(lparam));
      return 1;
    default:
      return 0;
  }
}

// Records the change for GetEvent to report. A second change before that report cancels the first:
// going inactive and back to active leaves nothing pending, and the caller sees neither. The sound
// follows at once, ahead of the early returns, so it is switched even when no event results.
void TPlatform::HandleActivation(bool active, bool forced) {
  TPlatformData& d = *mData;
  LogPrintf("HandleActivation: %d", active ? 1 : 0);
  SoundSetActive(this, active);
  if (!forced && DisplayIsFullscreen(d)) return;
  if (active == d.mActive) return;
  LogPrintf("HandleActivation[%x]: Switching to %s", 0u, active ? "ACTIVE" : "INACTIVE");
  if (d.mActivationChangePending) {
    LogPrintf("HandleActivation: Cancelling last ACTIVATE message prior to handling");
    d.mActivationChangePending = false;
  } else {
    d.mActivationChangePending = true;
  }
  d.mActive = active;
}

// Unlike HandleActivation, two quick changes do not cancel out: the flag stays set and GetEvent
// reports the state that holds by then.
void TPlatform::HandleFocus(bool focused) {
  TPlatformData& d = *mData;
  if (focused == d.mFocused) return;
  d.mFocused = focused;
  d.mFocusChangePending = true;
  SoundSetActive(this, focused);
}

// Paint messages that come before the next redraw report merge into one, since they only set
// flags.
void TPlatform::HandlePaint() {
  mData->mFullRedrawRequested = true;
  mData->mForcedRedrawPending = true;
}

void TPlatform::HandleClose() { mData->mCloseRequest = true; }

void TPlatform::HandleDisplayChange(int bitsPerPixel, int width, int height) {
  LogPrintf("HandleDisplayChange: %d, %dx%d", bitsPerPixel, width, height);
  // While the game is active the change is only logged.
  if (!mData->mActive) DisplayHandleDisplayChange(*mData, bitsPerPixel, width, height);
}
