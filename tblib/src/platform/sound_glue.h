// The platform's calls into the sound manager, in one place.
#pragma once

class TPlatform;

float SoundGetMasterVolume(TPlatform* platform);
void SoundSetMasterVolume(TPlatform* platform, float volume);
void SoundSetActive(TPlatform* platform, bool active);
void SoundDispatchCompletions(TPlatform* platform);
void SoundCreate(TPlatform* platform);
void SoundDestroy(TPlatform* platform);
