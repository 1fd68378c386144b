// The multimedia-timer stand-in on the monotonic clock.
#include "platform/os/ostime.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {
// The clock reads steady time cut to 32 bits, unless a replacement source is installed; one lock
// guards that source for readers and setter.
std::mutex gSourceLock;
std::function<uint32_t()> gSource;
}  // namespace

uint32_t OsTimeGetTime() {
  {
    std::lock_guard<std::mutex> guard(gSourceLock);
    // The source runs with the lock held, so it must not call OsTimeGetTime or OsSetTimeSource
    // itself.
    if (gSource) return gSource();
  }
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void OsSetTimeSource(std::function<uint32_t()> source) {
  std::lock_guard<std::mutex> guard(gSourceLock);
  gSource = std::move(source);
}

void OsSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
