#!/usr/bin/env bash
# Builds everything and runs the whole test suite headless. Extra arguments go to cmake configure.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TB_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel "$(nproc)"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
