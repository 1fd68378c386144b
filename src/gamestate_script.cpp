// The game state's script functions, bound as globals of the window script.
#include "gamestate.h"
#include "script.h"
#include "windowmanager.h"

// Each binding keeps the address of the state, so the state must outlive them or be passed to
// UnregisterGameStateFunctions before it goes away. The quoted names are what window scripts call,
// so changing one breaks the scripts that use it.
void RegisterGameStateFunctions(GameState& state) {
  TWindowManager* manager = GetWindowManager();
  // Yields null both when there is no window manager and when its script is not a TScript; nothing
  // is then bound and no error is reported.
  auto* script = manager ? dynamic_cast<TScript*>(manager->GetScript()) : nullptr;
  if (!script) return;
  lua_State* L = script->GetState();
  BindMember(L, "ToggleFullScreen", &state, &GameState::ToggleFullScreen);
  BindMember(L, "ToggleSoundMute", &state, &GameState::ToggleSoundMute);
  BindMember(L, "SetCurrentGameMode", &state, &GameState::SetCurrentGameMode);
  BindMember(L, "GetCurrentGameMode", &state, &GameState::GetCurrentGameMode);
  BindMember(L, "GetNumUsers", &state, &GameState::GetNumUsers);
  BindMember(L, "CreateNewUser", &state, &GameState::CreateNewUser);
  BindMember(L, "SetCurrentUser", &state, &GameState::SetCurrentUser);
  BindMember(L, "ChangeCurrentUserName", &state, &GameState::ChangeCurrentUserName);
  BindMember(L, "DeleteUser", &state, &GameState::DeleteUser);
  BindMember(L, "IsNameInUse", &state, &GameState::IsNameInUse);
  BindMember(L, "GetCurrentLevel", &state, &GameState::GetCurrentLevel);
  BindMember(L, "SetCurrentRestaurant", &state, &GameState::SetCurrentRestaurant);
  BindMember(L, "SetCurrentLevel", &state, &GameState::SetCurrentLevel);
  BindMember(L, "GetNumUnlockedLevels", &state, &GameState::GetNumUnlockedLevels);
  BindMember(L, "UnlockLevel", &state, &GameState::UnlockLevel);
  BindMember(L, "SetWindowNameMetric", &state, &GameState::SetWindowNameMetric);
  BindMember(L, "ShowBonusUnlockedDialog", &state, &GameState::ShowBonusUnlockedDialog);
  BindMember(L, "ActivateHelpClock", &state, &GameState::ActivateHelpClock);
  BindMember(L, "ActivatePauseClock", &state, &GameState::ActivatePauseClock);
  BindMember(L, "SetMainCharacter", &state, &GameState::SetMainCharacter);
  BindMember(L, "GetMainCharacter", &state, &GameState::GetMainCharacter);
}

// Counterpart of RegisterGameStateFunctions, matching bindings by the address of the state, so it
// needs the same object that was registered. The script is looked up afresh, so call this while
// the manager still holds the script that received the bindings; with no manager or script it does
// nothing.
void UnregisterGameStateFunctions(GameState& state) {
  TWindowManager* manager = GetWindowManager();
  if (auto* script = manager ? dynamic_cast<TScript*>(manager->GetScript()) : nullptr)
    ForgetBoundObject(script->GetState(), &state);
}
