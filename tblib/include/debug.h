// The engine log, assertions and traces: one sink, and execution always continues.
#pragma once

#include <exception>

#include "tstring.h"

// Starts the log file folder + "/logfile.txt": creates the folder, deletes the old file.
void LogInit(const TString& folder);
// Formats and writes one line: ctime text, ": ", the message (at most 19,999 characters), newline.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The file used before LogInit and in hosted mode; per user, never followed through a symlink.
void LogSetFallbackPath(const TString& path);
TString LogGetPath();
TString LogGetFallbackPath();
// Debugger output: goes to standard error.
void OutputDebugText(const char* text);

// Called by the smart-pointer library instead of throwing. Logs the failure; it must not return
// into the library, so the process stops.
[[noreturn]] void ReportBoostException(const std::exception& e);

#define ASSERT(cond)                                                          \
  do {                                                                        \
    if (!(cond)) LogPrintf("ASSERT(%s) FAILED!! %s, %d", #cond, __FILE__, __LINE__); \
  } while (0)

// Logs "TRACE:<name> <file>, <line>".
#define TRACE(name) LogPrintf("TRACE:" name " %s, %d", __FILE__, __LINE__)
