// Reads what the engine log received since the capture started.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "debug.h"

// Marks the log's size at construction; each query re-reads the whole file and keeps what lies
// beyond that mark. A file now shorter than the mark is returned whole, and an unreadable one
// gives empty text.
class LogCapture {
 public:
  LogCapture() { mStart = Read().size(); }
  std::string Text() const {
    std::string all = Read();
    return all.size() >= mStart ? all.substr(mStart) : all;
  }
  bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

 private:
  static std::string Read() {
    TString path = LogGetPath();
    if (path.IsEmpty()) path = LogGetFallbackPath();
    std::ifstream in(path.CStr(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  size_t mStart = 0;
};
