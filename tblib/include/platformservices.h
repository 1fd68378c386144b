// Small platform services: folder listing, unique ids and the Windows-family test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tstring.h"

// Lists the files of a folder in byte-wise order; folders are skipped.
class TFileFind {
 public:
  TFileFind() = default;
  explicit TFileFind(const TString& folder) { Start(folder); }
  void Start(const TString& folder);
  // Copies the next file name (cut to size - 1 characters, terminated); false when none is left.
  bool Next(char* buffer, int size);
  bool Next(TString& name);

 private:
  std::vector<std::string> mNames;
  size_t mNext = 0;
};

// 16 bytes from the system's random source, shaped as a version-4 GUID.
void CreateGuid(uint8_t out[16]);
// Four 32-bit words in memory order (each little-endian) as "%08x%08x%08x%08x".
TString CreateGuidString();
// The older Windows family: never here.
inline bool IsWindows9x() { return false; }
