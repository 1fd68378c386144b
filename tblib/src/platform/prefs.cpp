// TPrefs: loading, merging and crash-safe saving of "prefs.dat".
#include "prefs.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "datacodec.h"
#include "debug.h"
#include "platform.h"
#include "platform/os/osdatafile.h"
#include "platform/os/osfiles.h"
#include "platformservices.h"

namespace {
// Keeps settings in an XML tree that has one "install" section per installation, and works on the
// section whose key matches its own. Construction finds that key, reads the file, and picks or
// creates the section. Getters and setters then use it in memory, with the "global" node for user
// -1 and "user" nodes by position. Saving reads the file again under a lock, swaps in this
// installation's section and writes the whole. With a key text the tree is stored encoded, next to
// a checksum that reading verifies.
std::function<bool()>& BeforeRenameHook() {
  static std::function<bool()> hook;
  return hook;
}

bool IsInstallOf(const TXmlNode* node, const TString& key) {
  return node->GetName() == TString("install") && node->GetAttribute("tbinstallkey") == key;
}

// The path cut before its last "/" (or "\"); a separator at the very start, or none, keeps it whole.
TString CutBeforeLastSeparator(const TString& path) {
  int at = path.FindChar('/', TString::kBackwards);
  if (at < 0) at = path.FindChar('\\', TString::kBackwards);
  if (at <= 0) return path;
  return path.Mid(0, at);
}
}  // namespace

// XORs the text in lanes of four bytes, byte i shifted left by 8 * (i % 4) bits: "ab" gives 0x61 ^
// 0x6200 = 0x6261, or 25185, and empty text gives 0. Bytes from 0x80 up are widened with their
// sign and so also set the bits above them. That is part of the stored value; changing it would
// make existing keyed files fail their check.
int32_t TPrefs::Checksum(const char* text, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    uint32_t widened = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    sum ^= widened << (8 * (i % 4));
  }
  return static_cast<int32_t>(sum);
}

// There is one hook for the program, not one per TPrefs, and a later call replaces it.
void TPrefs::SetBeforeRenameHook(std::function<bool()> hook) { BeforeRenameHook() = std::move(hook); }

TPrefs::TPrefs(const TString& keyText, bool save) : mKeyText(keyText), mSave(save) {
  TPlatform* platform = GetPlatform();
  TString folder = platform ? platform->GetDataFolder(false) : TString(".");
  mPath = folder + "/prefs.dat";
  Init("");
}

TPrefs::TPrefs(const TString& keyText, bool save, const TString& path, const TString& installFolder)
    : mKeyText(keyText), mPath(path), mSave(save) {
  Init(installFolder);
}

void TPrefs::Init(const TString& installFolder) {
  mInstallFolder = installFolder;
  // Default install key: the folder of the first file the install folder lists.
  mInstallKey = "unknown";
  TFileFind find(installFolder.IsEmpty() ? TString(".") : installFolder);
  TString first;
  if (find.Next(first)) {
    TString resolved;
    TPlatform* platform = GetPlatform();
    if (platform && installFolder.IsEmpty()) resolved = platform->FindFile(first);
    if (resolved.IsEmpty()) {
      // A given folder is joined with the file name: "/game" and "a.dat" give "/game/a.dat", and
      // the key becomes "/game".
      std::string base = installFolder.IsEmpty() ? OsCurrentFolder() : installFolder.CStr();
      if (!base.empty() && base.back() != '/') base += '/';
      resolved = (base + first.CStr()).c_str();
    }
    mInstallKey = CutBeforeLastSeparator(resolved);
  }
  // Has to come after the default key is set, because Load may replace it from install.txt and
  // then selects the section by it.
  Load();
}

bool TPrefs::ReadImage(const std::string& image, TXmlNode& doc) const {
  // The stored text ends at its zero byte.
  std::string text = image.substr(0, image.find('\0'));
  // The parse result is not examined here, so only images stored with a key text can be turned
  // down as unreadable.
  if (mKeyText.IsEmpty()) {
    doc.ParseString(text.c_str());
    return true;
  }
  TXmlNode wrapper;
  wrapper.ParseString(text.c_str());
  TXmlNode* data1 = wrapper.FindChild("data1");
  TXmlNode* data2 = wrapper.FindChild("data2");
  if (!data1 || !data2) return false;
  TDataCodec codec(mKeyText);
  TString plain = codec.DecodeString(data1->GetAttribute("data"));
  TString stored = data2->GetAttribute("data");
  // The sum covers the decoded text, so damage and a different key text both show up here, before
  // doc is touched. An empty stored value is refused separately, since it could pass for 0, the
  // checksum of empty text.
  if (stored.IsEmpty() || Checksum(plain.CStr(), static_cast<size_t>(plain.Length())) != stored.ToInt()) return false;
  doc.ParseString(plain.CStr());
  return true;
}

void TPrefs::Load() {
  mDocument = std::make_unique<TXmlNode>();
  // The old pointer led into the tree that was just replaced; SelectInstall sets it anew at the
  // end.
  mInstall = nullptr;
  std::string image;
  if (OsReadFile(mPath.CStr(), image) && !image.empty()) {
    TXmlNode* doc = new TXmlNode;
    if (ReadImage(image, *doc)) {
      mDocument.reset(doc);
    } else {
      delete doc;
      LogPrintf("Preferences file %s is unreadable; settings start empty and it is kept as %s.bad",
                mPath.CStr(), mPath.CStr());
    }
  }

  // Install key file: empty means the key of the last install element; otherwise its whole text.
  std::string folder = mInstallFolder.IsEmpty() ? std::string() : std::string(mInstallFolder.CStr()) + "/";
  std::string keyText;
  if (OsReadFile(folder + "assets/install.txt", keyText)) {
    if (keyText.empty()) {
      // Going backwards finds the last section. If there is none, the key that Init derived stays
      // in force.
      for (int i = mDocument->GetChildCount() - 1; i >= 0; --i) {
        TXmlNode* child = mDocument->GetChild(i);
        if (child->GetName() == TString("install")) {
          mInstallKey = child->GetAttribute("tbinstallkey");
          break;
        }
      }
    } else {
      mInstallKey = TString(keyText.c_str(), static_cast<int>(keyText.size()));
    }
  }
  SelectInstall();
}

// Leaves mInstall set, which the getters, setters and Save rely on without checking. The first
// section with the key wins; a new one exists only in memory until the next Save.
void TPrefs::SelectInstall() {
  mInstall = nullptr;
  for (int i = 0; i < mDocument->GetChildCount() && !mInstall; ++i)
    if (IsInstallOf(mDocument->GetChild(i), mInstallKey)) mInstall = mDocument->GetChild(i);
  if (!mInstall) {
    mInstall = mDocument->AddChild("install");
    mInstall->SetAttribute("tbinstallkey", mInstallKey);
  }
}

std::string TPrefs::MakeImage() const {
  std::string text;
  mDocument->WriteTo(text, 0);
  if (!mKeyText.IsEmpty()) {
    TDataCodec codec(mKeyText);
    TXmlNode wrapper;
    wrapper.AddChild("data1")->SetAttribute("data", codec.EncodeString(TString(text.c_str())));
    // Taken over the plain text and not the encoded one, to match what ReadImage computes after
    // decoding.
    wrapper.AddChild("data2")->SetAttribute("data", Checksum(text.c_str(), text.size()));
    text.clear();
    wrapper.WriteTo(text, 0);
  }
  // This byte is counted in the size and written too; ReadImage cuts the text at it.
  text += '\0';
  return text;
}

bool TPrefs::Save() {
  if (!mSave) return false;
  std::string path = mPath.CStr();
  // Held until the method returns, so that reading, merging and writing are one step for other
  // programs that take the same lock.
  TOsFileLock lock(path + ".lock");
  if (!lock.IsLocked()) LogPrintf("Could not lock %s; saving without the lock", mPath.CStr());

  // Another installation may have saved since this one read the file: keep its sections and
  // put this installation's section, from memory, where it was.
  // Nodes of this installation's section stay the same objects, so callers' pointers stay valid.
  std::string image;
  if (OsReadFile(path, image) && !image.empty()) {
    TXmlNode disk;
    if (ReadImage(image, disk)) {
      // Has to be taken out before mDocument is replaced below, which frees whatever is left in
      // the old tree.
      std::unique_ptr<TXmlNode> ours = mDocument->TakeChild(mInstall);
      auto merged = std::make_unique<TXmlNode>();
      // Taking child 0 each time keeps the file's order. With sections A, B and C on disk and B
      // being ours, the result is A, our B from memory, C. A second section with our key is
      // dropped, because ours has been moved out by then.
      while (disk.GetChildCount() > 0) {
        std::unique_ptr<TXmlNode> child = disk.TakeChild(disk.GetChild(0));
        if (!IsInstallOf(child.get(), mInstallKey)) merged->AdoptChild(std::move(child));
        else if (ours) merged->AdoptChild(std::move(ours));
      }
      // Still set only when the file had no section with our key; it then goes to the end.
      if (ours) merged->AdoptChild(std::move(ours));
      mDocument = std::move(merged);
    } else {
      // Never overwrite a file that cannot be read: keep it for recovery.
      if (OsRenameFile(path, path + ".bad")) LogPrintf("Kept unreadable preferences as %s.bad", mPath.CStr());
    }
  }

  std::string out = MakeImage();
  bool ok = OsWriteFileAtomic(path, out.data(), out.size(), BeforeRenameHook());
  if (!ok) LogPrintf("Could not save preferences to %s", mPath.CStr());
  return ok;
}

// Creates the node when it is missing, so even reading a global setting can add to the tree.
TXmlNode* TPrefs::GetGlobalNode() {
  TXmlNode* global = mInstall->FindChild("global");
  if (!global) global = mInstall->AddChild("global");
  return global;
}

int TPrefs::GetUserCount() const {
  int count = 0;
  for (int i = 0; i < mInstall->GetChildCount(); ++i)
    if (mInstall->GetChild(i)->GetName() == TString("user")) ++count;
  return count;
}

// Counts only "user" children: among global, user, user, an n of 1 gives the third child. The name
// is tested first so that n drops only on user nodes.
TXmlNode* TPrefs::GetUserNode(int n) const {
  if (n < 0) return nullptr;
  for (int i = 0; i < mInstall->GetChildCount(); ++i) {
    TXmlNode* child = mInstall->GetChild(i);
    if (child->GetName() == TString("user") && n-- == 0) return child;
  }
  return nullptr;
}

// Users are numbered by position, so those after the deleted one move down by one. The file keeps
// the user until the next Save.
void TPrefs::DeleteUser(int n) {
  if (TXmlNode* user = GetUserNode(n)) mInstall->DeleteChild(user);
}

TString TPrefs::GetString(const TString& key, int user, const TString& defaultValue) {
  TXmlNode* node = user == -1 ? GetGlobalNode() : GetUserNode(user);
  if (!node) return defaultValue;
  TString value = node->GetAttribute(key);
  // An empty stored value counts as missing, so storing an empty string brings the default back.
  return value.IsEmpty() ? defaultValue : value;
}

// Creates missing users up to the index: with one user present, setting a value for user 2 adds
// two. A user below -1 changes nothing and does not save.
void TPrefs::SetString(const TString& key, const TString& value, int user, bool saveNow) {
  TXmlNode* node = nullptr;
  if (user == -1) {
    node = GetGlobalNode();
  } else if (user >= 0) {
    while (GetUserCount() <= user) mInstall->AddChild("user");
    node = GetUserNode(user);
  }
  if (!node) return;
  node->SetAttribute(key, value);
  if (saveNow) Save();
}

int TPrefs::GetInt(const TString& key, int defaultValue, int user) {
  // The default travels as text, so it takes the same path through ToInt as a stored value.
  return GetString(key, user, TString::Format("%d", defaultValue)).ToInt();
}

void TPrefs::SetInt(const TString& key, int value, int user, bool saveNow) {
  SetString(key, TString::Format("%d", value), user, saveNow);
}
