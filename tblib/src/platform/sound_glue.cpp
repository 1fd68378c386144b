// The platform's calls into the sound manager. Until a sound manager exists they do nothing;
// the master volume is kept here so host muting still saves and restores it.
#include "platform/sound_glue.h"

#include "platform.h"

namespace {
float gMasterVolume = 1.0f;
}

float SoundGetMasterVolume(TPlatform*) { return gMasterVolume; }
void SoundSetMasterVolume(TPlatform*, float volume) { gMasterVolume = volume; }
void SoundSetActive(TPlatform*, bool) {}
void SoundDispatchCompletions(TPlatform*) {}
void SoundCreate(TPlatform*) {}
void SoundDestroy(TPlatform*) {}
