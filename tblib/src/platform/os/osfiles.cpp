// Files and folders of the host system.
#include "platform/os/osfiles.h"

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {
// Locates per-user folders, creates folder chains and wraps path queries. The lookups fall back in
// layers: OsRuntimeFolder uses OsUserDataHome when its variable does not qualify, and that uses
// HomeFolder, which tries HOME, the password database and finally /tmp.
std::string HomeFolder() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/tmp";
}
}  // namespace

std::string OsUserDataHome() {
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return xdg;
  return HomeFolder() + "/.local/share";
}

std::string OsRuntimeFolder() {
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg == '/') {
    struct stat st {};
    // The folder must exist and belong to this user; otherwise the private folder below is used.
    if (stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return xdg;
  }
  std::string dir = OsUserDataHome() + "/Tambrook/run";
  OsMakeFolders(dir);
  return dir;
}

bool OsMakeFolders(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  size_t i = 0;
  // Each pass extends the prefix by one part: "/a/b" gives an empty prefix, which is skipped, then
  // "/a", then "/a/b".
  while (i <= path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    if (!partial.empty()) {
      if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    i = next + 1;
  }
  // mkdir also reports EEXIST for a plain file, so only this check proves that the path is a
  // folder.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string OsProgramPath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts a long path without an error and adds no terminator. A completely filled
    // buffer may therefore hold a cut path, and is doubled for another try.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string OsCanonicalPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string result = real;
  free(real);
  return result;
}

std::string OsCurrentFolder() {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return std::string();
  std::string result = cwd;
  free(cwd);
  return result;
}

bool OsSetCurrentFolder(const std::string& path) { return chdir(path.c_str()) == 0; }
