// The host-command state machine: modes, pause spans and muting.
#include "hostcommands.h"

#include "platform.h"
#include "platform/os/ostime.h"
#include "platform/sound_glue.h"

namespace {
// Tracks a hosted session in one shared record, gHost, driven by numbered commands that are
// ignored until a host mode is set. Each accepted command changes focus, pause or start state, and
// UpdateHostMute then derives silence from the result. Paused time is banked when a pause ends.
struct HostState {
  bool mModeOne = false;     // "-ozm": silent until command 7
  bool mModeTwo = false;     // "-drevo": ends when the host window vanishes
  bool mFocusLost = false;
  bool mPaused = false;
  uint32_t mPauseStart = 0;
  uint32_t mPausedTotal = 0;
  bool mStarted = false;
  bool mMuted = false;
  float mSavedVolume = 1.0f;
};
HostState gHost;
}  // namespace

void SetOzmHostMode() { gHost.mModeOne = true; }
void SetDrevoHostMode() { gHost.mModeTwo = true; }
bool IsOzmHostMode() { return gHost.mModeOne; }
bool IsDrevoHostMode() { return gHost.mModeTwo; }
bool IsHostMuted() { return gHost.mMuted; }

void ResetHostCommandState() { gHost = HostState(); }

void HandleHostCommand(uint32_t command, uint64_t) {
  if (!gHost.mModeOne && !gHost.mModeTwo) return;
  switch (command) {
    case 2: gHost.mFocusLost = true; break;
    case 3: gHost.mFocusLost = false; break;
    case 4: HostPause(); break;
    case 5: case 6: case 9: case 10: HostResume(); break;
    case 7:
      gHost.mStarted = true;
      HostResume();
      break;
    default: break;
  }
  UpdateHostMute();
}

bool IsHostPaused() { return (gHost.mModeOne || gHost.mModeTwo) && gHost.mPaused; }

uint32_t GetHostPausedTime() {
  if (!gHost.mModeOne && !gHost.mModeTwo) return 0;
  uint32_t total = gHost.mPausedTotal;
  // Adds the span still running. Unsigned subtraction survives a clock wrap: from 0xFFFFFFF0 to
  // 0x10 is 32.
  if (gHost.mPaused) total += OsTimeGetTime() - gHost.mPauseStart;
  return total;
}

void HostPause() {
  // A repeated pause keeps the first start time.
  if (gHost.mPaused) return;
  gHost.mPaused = true;
  gHost.mPauseStart = OsTimeGetTime();
}

void HostResume() {
  if (!gHost.mPaused) return;
  gHost.mPaused = false;
  gHost.mPausedTotal += OsTimeGetTime() - gHost.mPauseStart;
}

void UpdateHostMute() {
  bool silent = gHost.mFocusLost || gHost.mPaused || (gHost.mModeOne && !gHost.mStarted);
  TPlatform* platform = GetPlatform();
  if (silent && !gHost.mMuted) {
    // Saved only on the change to silence; saving again while muted would store 0 and lose the
    // volume.
    gHost.mSavedVolume = SoundGetMasterVolume(platform);
    SoundSetMasterVolume(platform, 0.0f);
    gHost.mMuted = true;
  } else if (!silent && gHost.mMuted) {
    SoundSetMasterVolume(platform, gHost.mSavedVolume);
    gHost.mMuted = false;
  }
}
