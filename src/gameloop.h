// The game's event loop step, the quit-confirmation flags and emptying the window stack.
#pragma once

#include "event.h"

class TPlatform;

// Set by the script functions AllowQuitCofirm and InQuitCofirm.
void AllowQuitCofirm(bool on);
void InQuitCofirm(bool on);
bool IsQuitConfirmAllowed();
bool IsQuitConfirmRunning();

// true: pauses the game clock; true when it was running. false: resumes it; true.
bool QuitConfirmPause(bool pause);

// One turn of the event loop for an event other than kEventQuit.
void GameHandleEvent(TPlatform& platform, const TEvent& event);

// Unwinds the modal stack down to the root and queues every remaining window for deletion.
void MakeSureWindowStackIsEmpty();
