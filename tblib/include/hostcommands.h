// Commands from a hosting program (pause, resume, focus) and the paused time left out of engine time.
#pragma once

#include <cstdint>

void SetOzmHostMode();
void SetDrevoHostMode();
bool IsOzmHostMode();
bool IsDrevoHostMode();
// Obeyed only in one of the two host modes; the parameter is unused.
void HandleHostCommand(uint32_t command, uint64_t parameter);
bool IsHostPaused();
// Total paused milliseconds, including the running pause, so engine time never jumps back.
uint32_t GetHostPausedTime();
void HostPause();
void HostResume();
void UpdateHostMute();
bool IsHostMuted();
// Returns every host-command state to its start (tests).
void ResetHostCommandState();
