// Data files on the host system: whole-file reads, crash-safe writes, file locks, folder listing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Reads the whole file; false when it cannot be opened or read.
bool OsReadFile(const std::string& path, std::string& out);
bool OsFileExists(const std::string& path);
bool OsIsFolder(const std::string& path);

// Writes data to path + ".tmp" (mode 0600), flushes it to disk and renames it over path, so a
// crash leaves either the old or the new file. `beforeRename` (tests) may stop the save there.
bool OsWriteFileAtomic(const std::string& path, const void* data, size_t size,
                       const std::function<bool()>& beforeRename = {});
bool OsRenameFile(const std::string& from, const std::string& to);

// An exclusive advisory lock on a lock file, held while the object lives.
class TOsFileLock {
 public:
  explicit TOsFileLock(const std::string& lockPath);
  ~TOsFileLock();
  TOsFileLock(const TOsFileLock&) = delete;
  TOsFileLock& operator=(const TOsFileLock&) = delete;
  bool IsLocked() const { return mFd >= 0; }

 private:
  int mFd = -1;
};

// The regular files of a folder (folders skipped), sorted byte-wise.
std::vector<std::string> OsListFiles(const std::string& folder);
// Resolves a relative path under root, matching each part case-insensitively when the exact
// name is missing; empty when nothing matches.
std::string OsFindCaseInsensitive(const std::string& root, const std::string& relative);

// Fills the buffer from the system's random source.
bool OsRandomBytes(void* out, size_t size);
// Starts program with the arguments (fork and exec, no shell) and does not wait for it.
bool OsSpawn(const std::string& program, const std::vector<std::string>& arguments);
