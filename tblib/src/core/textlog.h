// Logging and assertions for the text code, until the engine's debug header is merged in.
#pragma once

#if __has_include("debug.h")
#include "debug.h"
#else
#include <cstdio>
#define LogPrintf(...) (std::fprintf(stderr, __VA_ARGS__), std::fputc('\n', stderr))
#define ASSERT(cond) \
  ((cond) ? (void)0 : (void)std::fprintf(stderr, "ASSERT(%s) FAILED!! %s, %d\n", #cond, __FILE__, __LINE__))
#endif
