// Fuzz target: the string table's row scanner and substitution on arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "stringtable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("XDG_DATA_HOME", "/tmp", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringTable table;
  table.LoadFromMemory(reinterpret_cast<const char*>(data), size);
  // Look up a few labels that the input itself may define.
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t at = text.find("<Data>"); at != std::string::npos && at + 6 < text.size(); at = text.find("<Data>", at + 1)) {
    std::string label = text.substr(at + 6, text.find('<', at + 6) - (at + 6));
    table.GetString(label.c_str(), "1", "%%", "%x%", "%", "");
    table.GetStringLiteral(label.c_str(), "%1%");
  }
  return 0;
}
