// TFlashHost without a movie control: the control-hosting library does not exist on this
// platform, so Play fails before any window is made and drawing is never paused.
#include "flashhost.h"

TFlashHost::TFlashHost(const TString& movieFile) : mMovieFile(movieFile) {}

TFlashHost::~TFlashHost() { Stop(); }

bool TFlashHost::Play(bool) { return false; }

bool TFlashHost::IsPlaying() const { return mPlaying; }

int TFlashHost::GetFlashVersion() const { return 0; }

void TFlashHost::Stop() { mPlaying = false; }
