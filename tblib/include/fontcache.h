// Cache of loaded vector fonts by file name, shared by all text.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "vectorfont.h"

class TFontCache {
public:
  // The font of a file name, loaded on first use; a file that cannot be opened falls back to
  // "fonts\default.mvec". Null when neither loads (or the file is no usable font); logged once.
  const TVectorFont* Get(const std::string& name);
  void Clear() { mFonts.clear(); }

  // Folder that font names are looked up in first (then the name itself).
  void SetAssetsFolder(const std::string& folder) { mAssetsFolder = folder; }

private:
  bool ReadFontFile(const std::string& name, std::vector<uint8_t>* data) const;

  std::map<std::string, std::unique_ptr<TVectorFont>> mFonts;
  std::string mAssetsFolder = "assets/";
};

// The program's font cache.
TFontCache& GetFontCache();
