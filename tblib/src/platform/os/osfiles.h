// Files and folders of the host system: data homes, the program's path, folder creation.
#pragma once

#include <string>

// XDG_DATA_HOME, or ~/.local/share; never empty.
std::string OsUserDataHome();
// Per-user folder for run-time files (locks, sockets): XDG_RUNTIME_DIR or a private folder.
std::string OsRuntimeFolder();
// Creates the folder and its parents with mode 0700; true when it exists afterwards.
bool OsMakeFolders(const std::string& path);
// The running program's full path (/proc/self/exe), canonical.
std::string OsProgramPath();
// Canonical form of an existing path (the stand-in for the short form); the input when it fails.
std::string OsCanonicalPath(const std::string& path);
std::string OsCurrentFolder();
bool OsSetCurrentFolder(const std::string& path);
