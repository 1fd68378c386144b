// Data files on the host system: whole-file reads, crash-safe writes, locks, listing, spawning.
#include "platform/os/osdatafile.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

// Wraps POSIX calls for reading, replacing, locking, listing and finding files, and for random
// bytes and starting programs. Failed system calls come back as false, an empty result or an
// unlocked TOsFileLock. The functions share no state, and calls that a signal may interrupt in the
// read, write, lock and random loops are repeated on EINTR.
extern char** environ;

bool OsReadFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[16384];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      // Bytes read before the error stay in out, so callers must go by the return value and not by
      // whether out is empty.
      return false;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool OsFileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool OsIsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool OsWriteFileAtomic(const std::string& path, const void* data, size_t size,
                       const std::function<bool()>& beforeRename) {
  std::string temp = path + ".tmp";
  // The mode given to open applies only to a newly created file; the fchmod below also covers a
  // .tmp left by an earlier run. O_NOFOLLOW makes the open fail if the temporary name is a
  // symbolic link.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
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
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && beforeRename && !beforeRename()) return false;  // as if the program stopped here
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  std::string folder = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  // For "a/b.dat" this opens "a", for "b.dat" the current folder. A failure here is not reported,
  // since the rename has already taken effect.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool OsRenameFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

TOsFileLock::TOsFileLock(const std::string& lockPath) {
  mFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (mFd < 0) return;
  // Blocks until the other holder lets go. Any error but EINTR closes the file and leaves mFd at
  // -1, which IsLocked reports as false.
  while (::flock(mFd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(mFd);
      mFd = -1;
      return;
    }
  }
}

TOsFileLock::~TOsFileLock() {
  if (mFd >= 0) {
    ::flock(mFd, LOCK_UN);
    ::close(mFd);
  }
}

std::vector<std::string> OsListFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  std::string base = folder.empty() ? "." : folder;
  if (base.back() != '/') base += '/';
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // stat follows links, so a link to a folder is skipped too, as is a dangling link or a name
    // deleted since readdir returned it.
    if (::stat((base + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Walks the path part by part, and scans a folder only when the exact name is missing. With
// "data/a.BMP" on disk under "/g", the relative path "Data//A.bmp" first becomes "/g/data", skips
// the empty part, then gives "/g/data/a.BMP".
std::string OsFindCaseInsensitive(const std::string& root, const std::string& relative) {
  std::string current = root.empty() ? "." : root;
  if (current.back() == '/') current.pop_back();
  size_t i = 0;
  while (i < relative.size()) {
    size_t next = relative.find('/', i);
    if (next == std::string::npos) next = relative.size();
    std::string part = relative.substr(i, next - i);
    i = next + 1;
    if (part.empty() || part == ".") continue;
    std::string exact = current + "/" + part;
    struct stat st {};
    if (::stat(exact.c_str(), &st) == 0) {
      current = exact;
      continue;
    }
    DIR* dir = ::opendir(current.c_str());
    if (!dir) return std::string();
    std::vector<std::string> matches;
    while (dirent* e = ::readdir(dir))
      if (::strcasecmp(e->d_name, part.c_str()) == 0) matches.push_back(e->d_name);
    ::closedir(dir);
    if (matches.empty()) return std::string();
    std::sort(matches.begin(), matches.end());  // several spellings: the first, byte-wise
    current += "/" + matches.front();
  }
  return current;
}

bool OsRandomBytes(void* out, size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    // getrandom may deliver fewer bytes than asked for, so the loop goes on from where it stopped.
    ssize_t n = ::getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OsSpawn(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  // The vector only borrows the strings' memory; program and arguments must stay unchanged until
  // posix_spawnp returns.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // Reap the child whenever it ends, without making the caller wait.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}
