// Files written so that a crash never leaves a half-written one: temporary file, flush, rename.
#pragma once

#include <cstddef>
#include <string>

// Writes the bytes to path with the given mode; false (and the old file untouched) on failure.
bool OsWriteFileAtomic(const std::string& path, const void* data, size_t size, unsigned mode = 0600);
// Test hook: a failure injected after the temporary file was written, before the rename.
void OsInjectAtomicWriteFailure(bool on);
