// Data-file lookup (assets folder first), the found-file cache, folder listing and unique ids.
#include <algorithm>
#include <cstring>
#include <string>

#include "debug.h"
#include "platform.h"
#include "platform/os/osdatafile.h"
#include "platform/os/osfiles.h"
#include "platformservices.h"

namespace {
// "\" reads as "/"; empty when the name is absolute or climbs out with "..".
std::string SafeRelativeName(const TString& name) {
  // Backslashes are turned first, so that the checks below need to know one separator only.
  std::string n = name.CStr();
  for (char& c : n)
    if (c == '\\') c = '/';
  if (n.empty() || n[0] == '/') return std::string();
  size_t i = 0;
  while (i <= n.size()) {
    size_t next = n.find('/', i);
    if (next == std::string::npos) next = n.size();
    // Only a whole segment counts: "a/../b" is refused, while "a..b/c" passes.
    if (n.compare(i, next - i, "..") == 0 && next - i == 2) return std::string();
    i = next + 1;
  }
  return n;
}

// The existing regular file under root: exact name first, then case-insensitively.
std::string FindUnder(const std::string& root, const std::string& name) {
  std::string exact = root.empty() ? name : (root.back() == '/' ? root + name : root + "/" + name);
  if (OsFileExists(exact)) return exact;
  std::string folded = OsFindCaseInsensitive(root.empty() ? "." : root, name);
  // The search started at ".", so the leading "./" is cut to give a relative path like the exact
  // match does.
  if (!folded.empty() && OsFileExists(folded)) return root.empty() ? folded.substr(2) : folded;
  return std::string();
}
}  // namespace

// Returns an open file that the caller must close, or null with resolvedPath left empty. A file in
// the assets folder hides one of the same name in the current folder, but if it can't be opened
// the current folder is still tried.
FILE* TPlatformData::OpenDataFile(const TString& name, TString& resolvedPath) {
  resolvedPath = "";
  std::string n = SafeRelativeName(name);
  if (n.empty()) {
    // An empty name also ends up here, but fails without a log line.
    if (!name.IsEmpty()) LogPrintf("Refused data file name outside the program folder: %s", name.CStr());
    return nullptr;
  }
  std::string inAssets = FindUnder(mAssetsFolder.CStr(), n);
  if (!inAssets.empty()) {
    if (FILE* f = std::fopen(inAssets.c_str(), "rb")) {
      resolvedPath = inAssets.c_str();
      return f;
    }
  }
  std::string local = FindUnder("", n);
  if (local.empty()) return nullptr;
  FILE* f = std::fopen(local.c_str(), "rb");
  if (!f) return nullptr;
  if (local.find(':') != std::string::npos) {
    resolvedPath = local.c_str();
  } else {
    // A relative hit is made absolute: "data/a.txt" found from "/game" gives "/game/data/a.txt".
    std::string folder = OsCurrentFolder();
    if (folder.empty() || folder.back() != '/') folder += '/';
    resolvedPath = (folder + local).c_str();
  }
  return f;
}

// Opens the file just to learn its path. Only hits are cached, so a missing file is searched for
// again on each call and is found once it appears; a cached path is returned without checking the
// disk again.
TString TPlatform::FindFile(const TString& name) {
  auto it = mData->mFoundFiles.find(name);
  if (it != mData->mFoundFiles.end() && !it->second.IsEmpty()) return it->second;
  TString resolved;
  FILE* f = mData->OpenDataFile(name, resolved);
  if (!f) return TString("");
  std::fclose(f);
  mData->mFoundFiles[name] = resolved;
  return resolved;
}

void TFileFind::Start(const TString& folder) {
  // The listing is taken once here; both Next overloads then advance the same position through it.
  mNames = OsListFiles(folder.CStr());
  mNext = 0;
}

bool TFileFind::Next(char* buffer, int size) {
  if (mNext >= mNames.size() || !buffer || size <= 0) return false;
  const std::string& name = mNames[mNext++];
  // Long names are cut to leave room for the terminator: with size 5, "readme" becomes "read".
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return true;
}

bool TFileFind::Next(TString& name) {
  if (mNext >= mNames.size()) return false;
  name = mNames[mNext++].c_str();
  return true;
}

void CreateGuid(uint8_t out[16]) {
  if (!OsRandomBytes(out, 16)) {
    LogPrintf("CreateGuid: the system's random source failed");
    std::memset(out, 0, 16);
  }
  // Only the high four bits are replaced, so 0xAB becomes 0x4B.
  out[7] = static_cast<uint8_t>((out[7] & 0x0F) | 0x40);  // version 4 (little-endian third field)
  out[8] = static_cast<uint8_t>((out[8] & 0x3F) | 0x80);  // variant
}

// The "::" picks the free function; without it this method would call itself.
void TPlatform::CreateGuid(uint8_t out[16]) { ::CreateGuid(out); }

TString CreateGuidString() {
  uint8_t g[16];
  CreateGuid(g);
  uint32_t w[4];
  for (int i = 0; i < 4; ++i)
    w[i] = uint32_t{g[4 * i]} | (uint32_t{g[4 * i + 1]} << 8) | (uint32_t{g[4 * i + 2]} << 16) |
           (uint32_t{g[4 * i + 3]} << 24);
  // Each group of four bytes is read low byte first, so 01 02 03 04 prints as "04030201". The
  // result has 32 lower-case digits and no dashes.
  return TString::Format("%08x%08x%08x%08x", w[0], w[1], w[2], w[3]);
}
