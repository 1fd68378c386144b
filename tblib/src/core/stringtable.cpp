// TStringTable: the raw row scanner over the spreadsheet file and the placeholder substitution.
#include "stringtable.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "debug.h"
#include "xmlnode.h"

namespace {
// First occurrence of needle in [from, end), or end.
const char* FindIn(const char* from, const char* end, const char* needle) {
  size_t n = std::strlen(needle);
  // A match has to fit wholly before end, so a needle cut off by the end of the row is not found.
  for (const char* p = from; p + n <= end; ++p)
    if (std::memcmp(p, needle, n) == 0) return p;
  return end;
}

// The cell starting at or after `from` within the row: its decoded text, and where it ends.
bool ReadCell(const char* from, const char* rowEnd, std::string& text, const char*& after) {
  // Looks no further than rowEnd, so a row with too few cells cannot borrow one from the next row.
  const char* data = FindIn(from, rowEnd, "<Data");
  if (data == rowEnd) return false;
  const char* open = static_cast<const char*>(std::memchr(data, '>', static_cast<size_t>(rowEnd - data)));
  if (!open) return false;
  const char* start = open + 1;
  const char* close = static_cast<const char*>(std::memchr(start, '<', static_cast<size_t>(rowEnd - start)));
  if (!close) close = rowEnd;
  text.assign(start, close);
  int length = static_cast<int>(text.size());
  bool entity = false;
  // Entities are decoded in place, and length comes back as the size of the decoded text.
  XmlUnescape(text.data(), length, entity);
  text.resize(static_cast<size_t>(length));
  // Stops at the opening bracket of the closing tag, from where the next call finds the following
  // cell.
  after = close;
  return true;
}

bool AllDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}
}  // namespace

// The old table is dropped before the file is opened, so a failed load leaves it empty. True means
// that the file could be opened, not that it held labels.
bool TStringTable::Load(const TString& path) {
  mTexts.clear();
  FILE* f = std::fopen(path.CStr(), "rb");
  if (!f) {
    LogPrintf("String table %s could not be opened", path.CStr());
    return false;
  }
  std::string data;
  char chunk[16384];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
  std::fclose(f);
  LoadFromMemory(data.data(), data.size());
  LogPrintf("String table %s: %d labels", path.CStr(), static_cast<int>(mTexts.size()));
  return true;
}

// Adds to the table without clearing it. The first cell of a row is the label and the second its
// text; when a label occurs twice, the later row wins.
void TStringTable::LoadFromMemory(const char* data, size_t length) {
  const char* end = data + length;
  for (const char* row = FindIn(data, end, "<Row"); row < end;) {
    // Starting 4 characters on steps over the "<Row" just found, which would otherwise be found
    // again.
    const char* next = FindIn(row + 4, end, "<Row");
    std::string label, text;
    const char* after = nullptr;
    if (ReadCell(row + 4, next, label, after)) {
      // A row with a label alone is stored with an empty text, so looking it up succeeds and gives
      // an empty string.
      if (!ReadCell(after, next, text, after)) text.clear();
      mTexts[TString(label.c_str())] = TString(text.c_str());
    }
    row = next;
  }
}

TString TStringTable::GetString(const TString& label, const TString& a1, const TString& a2, const TString& a3,
                                const TString& a4, const TString& a5) const {
  const TString args[5] = {a1, a2, a3, a4, a5};
  return Substitute(label, args, false);
}

TString TStringTable::GetStringLiteral(const TString& label, const TString& a1, const TString& a2,
                                       const TString& a3, const TString& a4, const TString& a5) const {
  const TString args[5] = {a1, a2, a3, a4, a5};
  return Substitute(label, args, true);
}

// Copies the text and replaces what stands between percent signs: a number from 1 to 5 by that
// argument, a label by its text, and an empty pair by one percent sign. "Score %1% of 100%%" with
// a1 "70" becomes "Score 70 of 100%". One bad reference makes the whole result kMissing.
TString TStringTable::Substitute(const TString& label, const TString* args, bool literal) const {
  auto fail = [&label]() {
    LogPrintf(" ##### : Missing string for label '%s'", label.CStr());
    return TString(kMissing);
  };
  auto found = mTexts.find(label);
  if (found == mTexts.end()) return fail();
  const char* text = found->second.CStr();
  size_t length = std::strlen(text);
  std::string out;
  for (size_t i = 0; i < length;) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    size_t close = i + 1;
    while (close < length && text[close] != '%') ++close;
    std::string ref(text + i + 1, close - (i + 1));
    // Without a closing percent sign the rest of the text counts as the reference.
    i = close < length ? close + 1 : length;
    if (ref.empty()) {
      out += '%';
    } else if (AllDigits(ref)) {
      // More than two digits become 0 and so fail the range test, which keeps atoi away from
      // numbers too large for an int.
      int n = ref.size() > 2 ? 0 : std::atoi(ref.c_str());
      if (n < 1 || n > 5) return fail();
      const char* arg = args[n - 1].CStr();
      size_t argLength = std::strlen(arg);
      // Unless literal is set, an argument that starts with a percent sign is itself a reference:
      // "%%" gives one sign, and "%name%" gives the text stored under name.
      if (literal || arg[0] != '%') {
        out += arg;
      } else if (std::strcmp(arg, "%%") == 0) {
        out += '%';
      } else if (argLength >= 3 && arg[argLength - 1] == '%' && !std::memchr(arg + 1, '%', argLength - 2)) {
        auto inner = mTexts.find(TString(std::string(arg + 1, argLength - 2).c_str()));
        if (inner == mTexts.end()) return fail();
        out += inner->second.CStr();
      } else {
        return fail();
      }
    } else {
      auto inner = mTexts.find(TString(ref.c_str()));
      if (inner == mTexts.end()) return fail();
      out += inner->second.CStr();  // inserted unchanged: its own placeholders stay
    }
  }
  return TString(out.c_str());
}
