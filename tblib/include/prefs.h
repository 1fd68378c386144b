// TPrefs: the settings store "prefs.dat": global values and numbered user values per installation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tstring.h"
#include "xmlnode.h"

class TPrefs {
 public:
  // Path: user data folder + "/prefs.dat"; the install key comes from the current folder.
  TPrefs(const TString& keyText, bool save);
  // Explicit file and install folder (where "assets/install.txt" and the first file are looked for).
  TPrefs(const TString& keyText, bool save, const TString& path, const TString& installFolder);
  TPrefs(const TPrefs&) = delete;
  TPrefs& operator=(const TPrefs&) = delete;

  void Load();
  // Locks the file, re-reads it so other installations' sections are kept, and writes it through a
  // temporary file. False when nothing was written (also without the save flag).
  bool Save();

  // user -1: the global values. The default is returned for a missing user or an empty value.
  TString GetString(const TString& key, int user, const TString& defaultValue);
  void SetString(const TString& key, const TString& value, int user, bool saveNow);
  int GetInt(const TString& key, int defaultValue, int user);
  void SetInt(const TString& key, int value, int user, bool saveNow);

  int GetUserCount() const;
  TXmlNode* GetUserNode(int n) const;
  TXmlNode* GetGlobalNode();
  // Removes user n; later users move down by one. Nothing is saved.
  void DeleteUser(int n);

  const TString& GetInstallKey() const { return mInstallKey; }
  const TString& GetPath() const { return mPath; }

  // XOR of each byte, widened with its sign, shifted left by 8 * (i mod 4).
  static int32_t Checksum(const char* text, size_t length);
  // Tests: called after the temporary file is written; returning false stops the save there.
  static void SetBeforeRenameHook(std::function<bool()> hook);

 private:
  void Init(const TString& installFolder);
  // Reads a file image into doc; false when the image is not a readable store.
  bool ReadImage(const std::string& image, TXmlNode& doc) const;
  std::string MakeImage() const;
  void SelectInstall();

  std::unique_ptr<TXmlNode> mDocument;
  TXmlNode* mInstall = nullptr;
  TString mKeyText;
  TString mPath;
  TString mInstallKey;
  TString mInstallFolder;
  bool mSave = true;
};
