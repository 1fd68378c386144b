// The multimedia-timer stand-in: milliseconds since an arbitrary start, wrapping as unsigned 32 bits.
#pragma once

#include <cstdint>
#include <functional>

uint32_t OsTimeGetTime();
// Replaces the clock (tests); an empty function restores the system clock.
void OsSetTimeSource(std::function<uint32_t()> source);
void OsSleep(uint32_t ms);
