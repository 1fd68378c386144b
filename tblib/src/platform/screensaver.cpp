// TPlatform::InstallScreenSaver: copies the stub and its pointer file into the stand-in system
// folder (inside the user's data folder) and records it in the desktop settings file there.
#include <sys/stat.h>

#include <map>
#include <string>

#include "debug.h"
#include "platform.h"
#include "platform/os/osdatafile.h"
#include "platform/os/osfiles.h"

namespace {
// Installs the screen saver by copying its stub into the system folder, writing a text file beside
// it that names the program to run, and entering the stub in the desktop settings. Both files are
// attempted even if the first fails, so each failure is logged. The settings change only after
// both succeeded, so they are not pointed at an incomplete installation.
constexpr char kSettingsFile[] = "/desktop.ini";  // "key=value" lines: the desktop settings

// Adds the owner's write permission to a file that lacks it, ahead of replacing an earlier copy. A
// missing file, as on a first installation, is left alone.
void MakeWritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) ::chmod(path.c_str(), st.st_mode | S_IWUSR);
}

// Sets one key of the settings file, keeping the others.
bool SetDesktopSetting(const std::string& system, const std::string& key, const std::string& value) {
  std::string path = system + kSettingsFile;
  std::string text;
  // A missing file leaves the text empty, and the settings then start with just the new key.
  OsReadFile(path, text);
  std::map<std::string, std::string> settings;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(i, end - i);
    size_t eq = line.find('=');
    // Splits at the first '=', so "a=b=c" stores "b=c" under "a". Lines without '=' are not
    // carried over, and the map writes the rest sorted by key.
    if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
    i = end + 1;
  }
  settings[key] = value;
  std::string out;
  for (const auto& [k, v] : settings) out += k + "=" + v + "\n";
  return OsWriteFileAtomic(path, out.data(), out.size());
}
}  // namespace

bool TPlatform::InstallScreenSaver() {
  std::string programPath = mData->mProgramPath.CStr();
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole path.
  // "/opt/Game.exe" ends up as "Game", leading to ssGame.scr, ssGame.txt and Game_screensaver.exe.
  std::string name = programPath.substr(programPath.rfind('/') + 1);
  size_t exe = name.find(".exe");
  if (exe != std::string::npos) name.erase(exe);
  std::string folder = mData->mProgramFolder.CStr();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::string system = mData->mSystemFolder.CStr();
  OsMakeFolders(system);
  bool ok = true;

  std::string source = folder + "assets/screensaver/ss" + name + ".scr";
  std::string target = system + "/ss" + name + ".scr";
  std::string stub;
  MakeWritable(target);
  if (!OsReadFile(source, stub) || !OsWriteFileAtomic(target, stub.data(), stub.size())) {
    LogPrintf("ERROR: Could not copy file: %s to %s", source.c_str(), target.c_str());
    ok = false;
  }

  std::string pointer = system + "/ss" + name + ".txt";
  std::string program = folder + name + "_screensaver.exe";
  MakeWritable(pointer);
  if (!OsWriteFileAtomic(pointer, program.data(), program.size())) {
    LogPrintf("ERROR: Could not create file: %s", pointer.c_str());
    ok = false;
  }
  if (!ok) return false;

  if (!SetDesktopSetting(system, "SCRNSAVE.EXE", OsCanonicalPath(target))) {
    LogPrintf("ERROR: Could not write screen saver to registry key!");
    return false;
  }
  if (!SetDesktopSetting(system, "ScreenSaveActive", "1")) {
    LogPrintf("ERROR: SystemParametersInfo() failed");
    return false;
  }
  return true;
}
