// Single instance through flock on a per-user lock file and a Unix socket for the raise request.
#include "platform/os/osinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/os/osfiles.h"

namespace {
// Socket paths are short; long names are replaced by a hash of themselves.
std::string ShortName(const std::string& name) {
  if (name.size() <= 60) return name;
  size_t h = std::hash<std::string>{}(name);
  char text[32];
  std::snprintf(text, sizeof text, "%016zx", h);
  return name.substr(name.size() - 40) + text;
}

std::string SocketPath(const std::string& name) {
  return OsRuntimeFolder() + "/" + ShortName(name) + "_WNDCLASS";
}

bool FillAddress(sockaddr_un& addr, const std::string& path) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}
}  // namespace

std::unique_ptr<TOsInstanceLock> TOsInstanceLock::Acquire(const std::string& name, bool& alreadyRunning) {
  alreadyRunning = false;
  std::unique_ptr<TOsInstanceLock> lock(new TOsInstanceLock);
  std::string lockPath = OsRuntimeFolder() + "/" + ShortName(name) + "_MUTEX";
  lock->mLockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock->mLockFd < 0) return lock;  // no lock possible: run anyway
  if (::flock(lock->mLockFd, LOCK_EX | LOCK_NB) != 0) {
    alreadyRunning = true;
    return nullptr;
  }
  lock->mSocketPath = SocketPath(name);
  sockaddr_un addr;
  if (!FillAddress(addr, lock->mSocketPath)) return lock;
  ::unlink(lock->mSocketPath.c_str());  // a stale socket of a crashed copy; we hold the lock
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return lock;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return lock;
  }
  lock->mListenFd = fd;
  return lock;
}

bool TOsInstanceLock::SignalRunningCopy(const std::string& name) {
  sockaddr_un addr;
  if (!FillAddress(addr, SocketPath(name))) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::write(fd, "raise\n", 6) == 6;
  ::close(fd);
  return ok;
}

bool TOsInstanceLock::PollRaiseRequest() {
  if (mListenFd < 0) return false;
  bool raised = false;
  for (;;) {
    int client = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) break;
    ucred cred {};
    socklen_t len = sizeof cred;
    // Only a copy run by the same user may ask.
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid()) raised = true;
    ::close(client);
  }
  return raised;
}

TOsInstanceLock::~TOsInstanceLock() {
  if (mListenFd >= 0) {
    ::close(mListenFd);
    ::unlink(mSocketPath.c_str());
  }
  if (mLockFd >= 0) ::close(mLockFd);
}
