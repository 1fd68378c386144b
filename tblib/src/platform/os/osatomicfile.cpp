// Files written through a temporary file, fsync and rename.
#include "platform/os/osatomicfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {
// Replaces a file by filling a sibling with the suffix .tmp, flushing it and renaming it over the
// target. gInjectFailure is shared by the whole process and makes an otherwise good write stop
// short of its rename, leaving the .tmp file behind.
std::atomic<bool> gInjectFailure{false};
}

void OsInjectAtomicWriteFailure(bool on) { gInjectFailure = on; }

bool OsWriteFileAtomic(const std::string& path, const void* data, size_t size, unsigned mode) {
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // close stands first in the expression, so the descriptor is released even when a write or fsync
  // has failed.
  ok = ::close(fd) == 0 && ok;
  if (ok && gInjectFailure.load()) return false;  // as if the program died before the rename
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}
