// TFlashHost without a movie control: no control-hosting component exists on this platform, so
// Play fails before any window is made, nothing is shown and drawing is never paused.
#include "flashhost.h"

#include "platform.h"
#include "windowmanager.h"

TFlashHost::TFlashHost(const TString& movieFile) : mMovieFile(movieFile) {}

TFlashHost::~TFlashHost() { Stop(); }

// Without the control its version reads as 0, below the 4 a movie needs: the failure path, with
// no window made and the movie flag left alone.
bool TFlashHost::Play(bool) { return false; }

bool TFlashHost::IsPlaying() const { return false; }

int TFlashHost::GetFlashVersion() const { return 0; }

void TFlashHost::Stop() {
  // No control or windows to destroy; the window manager draws again.
  TPlatform* platform = GetPlatform();
  if (!platform) return;
  if (TWindowManager* manager = platform->GetWindowManager()) manager->SetMoviePlaying(false);
}
