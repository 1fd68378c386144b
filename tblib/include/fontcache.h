// Cache of loaded vector fonts by file name, shared by all text.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "tstring.h"
#include "vectorfont.h"

class TFontCache {
public:
  // The font of a file name, loaded on first use; a file that cannot be opened falls back to
  // "fonts\default.mvec". Null when neither loads (or the file is no usable font); logged once.
  const TVectorFont* Get(const TString& name);
  void Clear() { mFonts.clear(); }

  // Folder that font names are looked up in first (then the name itself); without one set,
  // the platform's assets folder.
  void SetAssetsFolder(const TString& folder) { mAssetsFolder = folder; }

private:
  bool ReadFontFile(const TString& name, std::vector<uint8_t>* data) const;

  std::map<TString, std::unique_ptr<TVectorFont>> mFonts;
  TString mAssetsFolder;
};

// The program's font cache (the platform's, once it has one).
TFontCache& GetFontCache();
