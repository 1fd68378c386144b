// Clipboard text: the engine's 8-bit (Latin-1) text converted to and from UTF-8.
#include <string>

#include "platform.h"
#include "platform/os/osclipboard.h"

namespace {
// Moves text between the engine's Latin-1 strings and the system's UTF-8 clipboard. Copying widens
// each byte from 0x80 up into two, so 0xE9 becomes 0xC3 0xA9; pasting decodes the sequences back
// and yields an empty string if the clipboard can't be read.
std::string Latin1ToUtf8(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x80) {
      out += static_cast<char>(*p);
    } else {
      out += static_cast<char>(0xC0 | (*p >> 6));
      out += static_cast<char>(0x80 | (*p & 0x3F));
    }
  }
  return out;
}

// Code points above 255, and broken sequences, become "?".
std::string Utf8ToLatin1(const std::string& text) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
  while (*p) {
    uint32_t cp;
    int extra;
    if (*p < 0x80) { cp = *p; extra = 0; }
    else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
    else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
    else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
    else { out += '?'; ++p; continue; }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      // The offending byte is not consumed, so it is decoded next as a start byte. The terminating
      // zero fails this test too, which keeps a cut-off sequence from running past the end.
      if ((*p & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (*p++ & 0x3F);
    }
    // A decoded zero also becomes "?", since it would end the C string handed to TString early.
    out += ok && cp <= 0xFF && cp != 0 ? static_cast<char>(cp) : '?';
  }
  return out;
}
}  // namespace

bool TPlatform::StringToClipboard(const TString& text) {
  if (!mData->GetMessageSource()) return false;  // the clipboard is opened for the main window
  return OsSetClipboardText(Latin1ToUtf8(text.CStr()));
}

TString TPlatform::GetClipboardString() {
  std::string utf8;
  if (!OsGetClipboardText(utf8)) return TString("");
  return TString(Utf8ToLatin1(utf8).c_str());
}
