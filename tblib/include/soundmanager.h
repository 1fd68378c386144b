// The sound manager: owner of every playing stream, its refill thread, volumes and activation.
#pragma once

#include <cstdint>
#include <memory>

#include "tasks.h"

class TPlatform;
class TSoundStream;
class TOsSoundDevice;
class TOsSoundEvent;
struct TSoundManagerData;

class TSoundManager {
 public:
  // Test and benchmark switches: a device without audio output whose mix the owner pulls
  // (MixFrames), and a worker thread that never refills by itself (Tick does it).
  struct TOptions {
    bool mManualDevice = false;
    bool mManualTicking = false;
  };

  explicit TSoundManager(TPlatform* platform);
  TSoundManager(TPlatform* platform, const TOptions& options);
  virtual ~TSoundManager();
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // Starts the sound thread and opens the device; false in screen-saver mode or on failure.
  bool Init(void* mainWindow);

  // The sound lock: private to the process, recursive; nesting is counted.
  void Lock();
  void Unlock();
  int GetLockDepth() const;

  // Takes ownership of a new stream.
  void AddStream(TSoundStream* stream);
  void RetireStream(TSoundStream* stream);
  void RemoveStream(TSoundStream* stream);

  float GetVolume(int type);
  void SetMasterVolume(float volume);
  void SetVolume(int type, float volume);
  void PauseType(bool pause, int type);
  void SetActive(bool active);
  void ApplyVolumes();
  void ApplyVolume(TSoundStream* stream);

  // One refill tick (the worker's, or Tick's).
  void Update(bool fromWorker);
  // Main thread: releases finished streams and reports switched sounds.
  void DispatchCompletions();

  bool IsInitialised() const { return mInitialised; }
  bool IsShuttingDown() const { return mShuttingDown; }
  bool IsActive() const { return mActive; }
  TOsSoundDevice* GetDevice() const;
  // Signalled by the streams' notification positions and at shutdown; wakes the worker.
  std::shared_ptr<TOsSoundEvent> GetWakeEvent() const;
  int GetActiveStreamCount();
  int GetRetiredStreamCount();

  // With manual ticking: one worker tick on the calling thread (lock, Update, unlock).
  void Tick();
  // With the manual device: mixes frames of 44,100 Hz stereo into out.
  void MixFrames(int16_t* out, int frames);

 private:
  void WorkerLoop();

  TSoundManagerData* mData;
  TClock mRefillClock;
  bool mInitialised = false;
  bool mShuttingDown = false;
  bool mActive = true;
};

// Holds the sound lock for a scope; does nothing without a manager.
class TSoundLock {
 public:
  explicit TSoundLock(TSoundManager* manager) : mManager(manager) {
    if (mManager) mManager->Lock();
  }
  ~TSoundLock() {
    if (mManager) mManager->Unlock();
  }
  TSoundLock(const TSoundLock&) = delete;
  TSoundLock& operator=(const TSoundLock&) = delete;

 private:
  TSoundManager* mManager;
};
