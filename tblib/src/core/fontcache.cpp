// Cache of loaded vector fonts by file name, shared by all text.
#include "fontcache.h"

#include <cstdio>
#include <string>

#include "debug.h"
#include "platform.h"

namespace {

// Names from data stay inside the data folders: no absolute paths, no "..".
bool IsSafeName(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

bool ReadOpenFile(std::FILE* f, std::vector<uint8_t>* data) {
  data->clear();
  uint8_t buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data->insert(data->end(), buffer, buffer + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

// Through the platform's data-file lookup; without a platform, or with a folder of our own
// (tools, tests), the folder first and then the name itself.
bool TFontCache::ReadFontFile(const TString& name, std::vector<uint8_t>* data) const {
  TPlatform* platform = GetPlatform();
  if (platform && mAssetsFolder.IsEmpty()) {
    TString resolved;
    std::FILE* f = platform->GetData()->OpenDataFile(name, resolved);
    return f && ReadOpenFile(f, data);
  }
  std::string path = name.CStr();
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!IsSafeName(path)) return false;
  const std::string folder = mAssetsFolder.IsEmpty() ? std::string("assets/") : std::string(mAssetsFolder.CStr());
  std::FILE* f = std::fopen((folder + path).c_str(), "rb");
  if (!f) f = std::fopen(path.c_str(), "rb");
  return f && ReadOpenFile(f, data);
}

const TVectorFont* TFontCache::Get(const TString& name) {
  auto it = mFonts.find(name);
  if (it != mFonts.end()) return it->second.get();
  std::vector<uint8_t> data;
  std::unique_ptr<TVectorFont> font;
  if (ReadFontFile(name, &data) || ReadFontFile("fonts\\default.mvec", &data)) {
    font = std::make_unique<TVectorFont>(std::move(data));
    if (!font->IsValid()) font.reset();  // an unusable font lets the fallback font take over
  }
  if (!font) LogPrintf("Font not found: %s", name.CStr());
  return (mFonts[name] = std::move(font)).get();
}

TFontCache& GetFontCache() {
  if (TPlatform* platform = GetPlatform())
    if (TFontCache* cache = platform->GetData()->mFontCache) return *cache;
  static TFontCache cache;
  return cache;
}
