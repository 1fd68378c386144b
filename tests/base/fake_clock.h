// A settable engine clock for tests.
#pragma once

#include <cstdint>

#include "platform/os/ostime.h"

// Installs itself as the engine's time source while it lives. The lambda captures this, so the
// destructor must uninstall it.
class TFakeClock {
 public:
  explicit TFakeClock(uint32_t start = 100000) : mNow(start) {
    OsSetTimeSource([this] { return mNow; });
  }
  ~TFakeClock() { OsSetTimeSource(nullptr); }
  void Advance(uint32_t ms) { mNow += ms; }
  uint32_t Now() const { return mNow; }

 private:
  uint32_t mNow;
};
