// The log file: line format, wrap-around and the fallback file, serialised across threads.
#include "debug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/os/osfiles.h"

namespace {
constexpr unsigned kWrapAt = 102400;     // past this offset writing restarts at kRestartAt
// Half of kWrapAt, so the first 51200 bytes of the log survive each wrap and only what lies after
// them is overwritten.
constexpr unsigned kRestartAt = 51200;
constexpr int kMaxMessage = 19999;
const char kWrapBanner[] = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";

struct LogState {
  std::mutex mLock;
  std::string mPath;          // empty until LogInit
  std::string mFallbackPath;  // empty: computed on first use
  // Offsets are remembered here because the file is closed after each line; each file has its own,
  // set back to zero when its path is set.
  unsigned mWritePos = 0;
  unsigned mFallbackPos = 0;
};

LogState& State() {
  static LogState* state = new LogState;  // never destroyed: threads may log during exit
  return *state;
}

std::string DefaultFallbackPath() {
  std::string dir = OsUserDataHome() + "/Tambrook";
  OsMakeFolders(dir);
  return dir + "/quernfield.log";
}

// Opens for read-write without truncation, creating when missing; never through a symlink.
int OpenLog(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      // A signal only interrupts the write, so it is tried again; other errors silently drop the
      // rest of the data.
      if (errno == EINTR) continue;
      return;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}
}  // namespace

void LogInit(const TString& folder) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.mLock);
  OsMakeFolders(folder.CStr());
  s.mPath = std::string(folder.CStr()) + "/logfile.txt";
  ::unlink(s.mPath.c_str());
  // The old file was just unlinked, so the next line creates a new one and starts at offset zero;
  // the fallback file keeps its own position.
  s.mWritePos = 0;
}

void LogSetFallbackPath(const TString& path) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.mLock);
  s.mFallbackPath = path.CStr();
  s.mFallbackPos = 0;
}

TString LogGetPath() {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.mLock);
  return TString(s.mPath.c_str());
}

TString LogGetFallbackPath() {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.mLock);
  if (s.mFallbackPath.empty()) s.mFallbackPath = DefaultFallbackPath();
  return TString(s.mFallbackPath.c_str());
}

void LogPrintf(const char* format, ...) {
  // One buffer per thread, so formatting needs no lock, and static, so its 20000 bytes stay off
  // the stack. Longer messages are cut at 19999 characters.
  static thread_local char message[kMaxMessage + 1];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (n < 0) message[0] = 0;

  std::time_t now = std::time(nullptr);
  char timeText[64];
  if (!ctime_r(&now, timeText)) timeText[0] = 0;
  // ctime_r ends its text with a newline, which would split the time from the message.
  timeText[std::strcspn(timeText, "\n")] = 0;

  std::string line = timeText;
  line += ": ";
  line += message;
  line += '\n';

  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.mLock);
  int fd = -1;
  // Follows whichever file gets opened, so the two files wrap independently.
  unsigned* pos = &s.mWritePos;
  if (!s.mPath.empty()) fd = OpenLog(s.mPath);
  if (fd < 0) {
    if (s.mFallbackPath.empty()) s.mFallbackPath = DefaultFallbackPath();
    fd = OpenLog(s.mFallbackPath);
    pos = &s.mFallbackPos;
  }
  if (fd < 0) return;
  // An offset of exactly 102400 still appends; from 102401 on, the banner goes in at 51200 and the
  // line follows it. Text beyond the new end stays until it is overwritten, since nothing
  // truncates the file.
  if (*pos <= kWrapAt) {
    ::lseek(fd, *pos, SEEK_SET);
  } else {
    ::lseek(fd, kRestartAt, SEEK_SET);
    *pos = kRestartAt;
    WriteAll(fd, kWrapBanner, sizeof kWrapBanner - 1);
  }
  WriteAll(fd, line.data(), line.size());
  // Asking the descriptor for the offset counts what was really written, even when WriteAll gave
  // up early.
  off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end >= 0) *pos = static_cast<unsigned>(end);
  ::close(fd);
}

void OutputDebugText(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

void ReportBoostException(const std::exception& e) {
  LogPrintf("BOOST exception thrown: %s", e.what());
  LogPrintf("ASSERT(%s) FAILED!! %s, %d", "0", "debug", 114);
  std::abort();
}

#ifdef BOOST_NO_EXCEPTIONS
namespace boost {
struct source_location;
[[noreturn]] void throw_exception(const std::exception& e) { ReportBoostException(e); }
[[noreturn]] void throw_exception(const std::exception& e, const boost::source_location&) {
  ReportBoostException(e);
}
}  // namespace boost
#endif
