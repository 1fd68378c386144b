// The platform's calls into the sound manager, in one place. Before a manager exists the master
// volume is kept here so host muting still saves and restores it.
#include "platform/sound_glue.h"

#include "platform.h"
#include "soundmanager.h"

namespace {
float gMasterVolume = 1.0f;
}

float SoundGetMasterVolume(TPlatform* platform) {
  TSoundManager* manager = platform ? platform->GetSoundManager() : nullptr;
  return manager ? manager->GetVolume(-1) : gMasterVolume;
}

void SoundSetMasterVolume(TPlatform* platform, float volume) {
  gMasterVolume = volume;
  if (TSoundManager* manager = platform ? platform->GetSoundManager() : nullptr) manager->SetMasterVolume(volume);
}

void SoundSetActive(TPlatform* platform, bool active) {
  if (TSoundManager* manager = platform ? platform->GetSoundManager() : nullptr) manager->SetActive(active);
}

void SoundDispatchCompletions(TPlatform* platform) {
  if (TSoundManager* manager = platform ? platform->GetSoundManager() : nullptr) manager->DispatchCompletions();
}

// Created on first use; in screen-saver mode Init leaves it without a device, so nothing plays.
void SoundCreate(TPlatform* platform) {
  if (!platform) return;
  TPlatformData* data = platform->GetData();
  if (!data->mSoundManager) {
    data->mSoundManager = new TSoundManager(platform);
    data->mSoundManager->SetMasterVolume(gMasterVolume);
  }
  data->mSoundManager->Init(nullptr);
}

// Waits for the sound thread, then releases every stream and the device.
void SoundDestroy(TPlatform* platform) {
  if (!platform) return;
  TPlatformData* data = platform->GetData();
  delete data->mSoundManager;
  data->mSoundManager = nullptr;
}
