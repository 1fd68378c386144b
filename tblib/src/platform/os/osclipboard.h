// The system clipboard as UTF-8 text.
#pragma once

#include <string>

bool OsSetClipboardText(const std::string& utf8);
// False when there is no text or the clipboard cannot be reached.
bool OsGetClipboardText(std::string& utf8);
