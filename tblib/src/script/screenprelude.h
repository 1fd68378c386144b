// The screen prelude's precompiled chunk, generated at build time from screenprelude.lua.
#pragma once

#include <cstddef>

extern const unsigned char kScreenPrelude[];
extern const size_t kScreenPreludeSize;
