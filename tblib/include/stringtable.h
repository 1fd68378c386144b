// TStringTable: texts by label from the spreadsheet "assets/strings.xml", with substitution.
#pragma once

#include <map>

#include "tstring.h"

class TStringTable {
 public:
  static constexpr const char* kMissing = "#####";  // the result whenever anything is missing

  // Empties the table, then reads the file; false when it could not be opened.
  bool Load(const TString& path);
  // Reads rows from memory (the scanner behind Load).
  void LoadFromMemory(const char* data, size_t length);

  // The label's text with "%n%" (argument n, 1 to 5), "%label%" and "%%" substituted. An argument
  // beginning with "%" is itself read as "%%" or "%label%". For program-made arguments only.
  TString GetString(const TString& label, const TString& a1 = TString(), const TString& a2 = TString(),
                    const TString& a3 = TString(), const TString& a4 = TString(),
                    const TString& a5 = TString()) const;
  // The same, but every argument is inserted as plain text, never read as a reference: for text
  // from outside the program (player names, clipboard, server replies).
  TString GetStringLiteral(const TString& label, const TString& a1 = TString(), const TString& a2 = TString(),
                           const TString& a3 = TString(), const TString& a4 = TString(),
                           const TString& a5 = TString()) const;

  bool Has(const TString& label) const { return mTexts.count(label) != 0; }
  size_t Size() const { return mTexts.size(); }

 private:
  TString Substitute(const TString& label, const TString* args, bool literal) const;

  std::map<TString, TString> mTexts;
};
