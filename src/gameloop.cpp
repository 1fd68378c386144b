// The event loop step of GameMain: close requests, full-screen state, lost activation, routing.
#include "gameloop.h"

#include "gamemain_steps.h"
#include "gamestate.h"
#include "message.h"
#include "platform.h"
#include "windowmanager.h"

namespace {
bool gQuitConfirmAllowed = false;  // a close request runs the confirmation script
bool gQuitConfirmRunning = false;  // close requests are ignored
}  // namespace

void AllowQuitCofirm(bool on) { gQuitConfirmAllowed = on; }
void InQuitCofirm(bool on) { gQuitConfirmRunning = on; }
bool IsQuitConfirmAllowed() { return gQuitConfirmAllowed; }
bool IsQuitConfirmRunning() { return gQuitConfirmRunning; }

bool QuitConfirmPause(bool pause) {
  GameState* state = GetGameState();
  if (!state) return false;
  if (!pause) {
    state->mGameClock.Resume();
    return true;
  }
  return !state->mGameClock.Pause();
}

void GameHandleEvent(TPlatform& platform, const TEvent& event) {
  TWindowManager* manager = platform.GetWindowManager();
  switch (event.mType) {
    case kEventClose:
      if (gQuitConfirmRunning) break;
      if (gQuitConfirmAllowed && manager)
        manager->RunScript(manager->GetTopModal(), "scripts/closeconfirm.lua");
      else
        platform.Quit(0);  // comes back as kEventQuit
      break;
    case kEventFullscreenToggle:
      GameStepSaveFullScreen(event.mCode != 0);
      break;
    case kEventActivate:
      if (event.mCode == 0 && manager) manager->PostMessage(new TMessage(kAppInactive, TString(), nullptr));
      break;
    default:
      break;
  }
  GameStepUpdateScreenMetrics();
  if (manager) manager->HandleEvent(event);
}

void MakeSureWindowStackIsEmpty() {
  TPlatform* platform = GetPlatform();
  TWindowManager* manager = platform ? platform->GetWindowManager() : nullptr;
  if (!manager) return;
  for (TModalWindow* top = manager->GetTopModal(); top; top = manager->GetTopModal()) {
    // The caller may be a button inside it: unlinked now, deleted before the next event.
    TWindow* menu = nullptr;
    for (TWindow* child : top->GetChildren())
      if ((menu = child->FindChild("mainmenuwindow", -1))) break;
    if (menu) {
      if (TWindow* parent = menu->GetParent()) parent->RemoveChild(menu);
      manager->DestroyWindowLater(menu);
    }
    top->DestroyChildren();
    if (top == manager->GetRootWindow()) break;
    manager->PopModal();
  }
}
