// Preferences store: values and users, enciphered form, damaged files, shared files, safe saving.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "datacodec.h"
#include "prefs.h"

namespace {
// Each test gets a new temporary folder with one preferences file and two install folders, whose
// install.txt texts, A and B, name the section a store uses. Values are mostly saved by one store
// and read by another, so the file is tested and not the memory. Damage is written straight into
// the file, sharing is tested with two stores open at once, and a hook stops a save just before
// its rename. That hook is static, so teardown clears it.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tbprefsXXXXXX";
    mDir = mkdtemp(tmpl);
    mFile = mDir + "/prefs.dat";
    mInstallA = mDir + "/a";
    mInstallB = mDir + "/b";
    for (const std::string& d : {mInstallA, mInstallB}) {
      // mkdir creates one level only, so the install folder has to come before its assets folder.
      mkdir(d.c_str(), 0700);
      mkdir((d + "/assets").c_str(), 0700);
    }
    WriteAll(mInstallA + "/assets/install.txt", "A");
    WriteAll(mInstallB + "/assets/install.txt", "B");
  }
  void TearDown() override {
    TPrefs::SetBeforeRenameHook({});
    std::system(("rm -rf " + mDir).c_str());
  }
  // The caller owns the returned store. All stores made here use the same file and differ only in
  // install folder and key.
  TPrefs* Make(const std::string& install, const TString& key = DataCodecConfigKey()) {
    return new TPrefs(key, true, mFile.c_str(), install.c_str());
  }

  std::string mDir, mFile, mInstallA, mInstallB;
};
}  // namespace

TEST_F(PrefsTest, ValuesUsersAndDefaults) {
  std::unique_ptr<TPrefs> p(Make(mInstallA));
  EXPECT_EQ(p->GetUserCount(), 0);
  // Writing to user 2 of an empty store also creates users 0 and 1, so the count becomes 3.
  p->SetString("name", "Ann", 2, false);
  EXPECT_EQ(p->GetUserCount(), 3);
  EXPECT_EQ(std::string(p->GetString("name", 2, "none").CStr()), "Ann");
  EXPECT_EQ(std::string(p->GetString("name", 7, "none").CStr()), "none");
  p->SetString("empty", "", -1, false);
  // An empty value reads as if it were not set, so the default comes back.
  EXPECT_EQ(std::string(p->GetString("empty", -1, "dflt").CStr()), "dflt");
  p->SetString("word", "abc", -1, false);
  // A value that is present but not a number reads as 0; the default is used only when the name is
  // missing.
  EXPECT_EQ(p->GetInt("word", 5, -1), 0);
  EXPECT_EQ(p->GetInt("missing", 5, -1), 5);
  p->SetInt("volume", -800, -1, false);
  EXPECT_EQ(p->GetInt("volume", 0, -1), -800);
  p->SetString("id", "u0", 0, false);
  p->SetString("id", "u1", 1, false);
  // Later users move down by one: "Ann" was stored for user 2 and is found at index 1 below.
  p->DeleteUser(1);
  p->DeleteUser(5);  // out of range: nothing
  ASSERT_EQ(p->GetUserCount(), 2);
  EXPECT_EQ(std::string(p->GetString("id", 0, "").CStr()), "u0");
  EXPECT_EQ(std::string(p->GetString("name", 1, "").CStr()), "Ann");
  EXPECT_FALSE(Exists(mFile));  // nothing saved without save-now
}

TEST_F(PrefsTest, EncipheredFileRoundTripAndMode) {
  {
    std::unique_ptr<TPrefs> p(Make(mInstallA));
    // The byte above 0x7F and the markup characters have to survive both the XML escaping and the
    // cipher.
    p->SetString("name", "Zo\xEB & <co>", 0, false);
    // The last argument saves at once, and that save also writes the name set without it.
    p->SetInt("fullscreen", 0, -1, true);
  }
  std::string image = ReadAll(mFile);
  EXPECT_NE(image.find("data1"), std::string::npos);
  EXPECT_NE(image.find("data2"), std::string::npos);
  // The wrapper's element names stay readable, but the names of stored values must not show.
  EXPECT_EQ(image.find("fullscreen"), std::string::npos);
  EXPECT_EQ(image.back(), '\0');
  struct stat st {};
  ASSERT_EQ(stat(mFile.c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::unique_ptr<TPrefs> q(Make(mInstallA));
  EXPECT_EQ(q->GetInt("fullscreen", 1, -1), 0);
  EXPECT_EQ(std::string(q->GetString("name", 0, "").CStr()), "Zo\xEB & <co>");
}

TEST_F(PrefsTest, PlainFormWithoutKey) {
  {
    // An empty key turns the cipher off, so the section and its values can be found as plain XML
    // below.
    std::unique_ptr<TPrefs> p(Make(mInstallA, ""));
    p->SetString("k", "v", -1, true);
  }
  std::string image = ReadAll(mFile);
  EXPECT_NE(image.find("tbinstallkey=\"A\""), std::string::npos);
  EXPECT_NE(image.find("k=\"v\""), std::string::npos);
  std::unique_ptr<TPrefs> q(Make(mInstallA, ""));
  EXPECT_EQ(std::string(q->GetString("k", -1, "").CStr()), "v");
}

TEST_F(PrefsTest, DamagedFilesStartEmptyAndAreKept) {
  {
    std::unique_ptr<TPrefs> p(Make(mInstallA));
    p->SetString("k", "precious", -1, true);
  }
  std::string good = ReadAll(mFile);
  // The search text is 6 characters long, so adding 10 lands on the fifth character of the first
  // data value. Swapping one letter for another keeps the length and the Base64 alphabet intact,
  // so only the content is wrong.
  size_t at = good.find("data=\"") + 10;
  std::string tampered = good;
  tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
  // The four cases are a changed character, a file cut in half, bytes that are not XML, and a
  // well-formed wrapper with no data and a checksum that is not 0.
  std::string damaged[] = {tampered, good.substr(0, good.size() / 2), std::string("\x01\x02garbage"),
                           "<data1 data=\"\"/><data2 data=\"7\"/>"};
  for (const std::string& bad : damaged) {
    WriteAll(mFile, bad);
    std::unique_ptr<TPrefs> p(Make(mInstallA));
    EXPECT_EQ(std::string(p->GetString("k", -1, "empty").CStr()), "empty");
    p->SetString("k", "new", -1, true);
    EXPECT_EQ(ReadAll(mFile + ".bad"), bad);  // the unreadable file is kept, not overwritten
    std::unique_ptr<TPrefs> q(Make(mInstallA));
    EXPECT_EQ(std::string(q->GetString("k", -1, "").CStr()), "new");
  }
}

TEST_F(PrefsTest, TwoInstallationsSharingTheFileKeepBothSections) {
  std::unique_ptr<TPrefs> a(Make(mInstallA));
  std::unique_ptr<TPrefs> b(Make(mInstallB));  // both read the file before either saved
  a->SetString("who", "a", -1, true);
  // This store read the file before A was saved, so its own copy lacks that section. Saving has to
  // merge what is now on disk, or the value of A would be lost.
  b->SetString("who", "b", -1, true);
  a->SetString("more", "a2", 0, true);
  TXmlNode* user = a->GetUserNode(0);
  a->SetString("more", "a3", 0, true);  // the merge keeps this section's nodes: pointers stay valid
  EXPECT_EQ(a->GetUserNode(0), user);
  a->SetString("more", "a2", 0, true);
  std::unique_ptr<TPrefs> a2(Make(mInstallA)), b2(Make(mInstallB));
  EXPECT_EQ(std::string(a2->GetString("who", -1, "").CStr()), "a");
  EXPECT_EQ(std::string(a2->GetString("more", 0, "").CStr()), "a2");
  EXPECT_EQ(std::string(b2->GetString("who", -1, "").CStr()), "b");
  EXPECT_EQ(std::string(b2->GetInstallKey().CStr()), "B");
}

TEST_F(PrefsTest, InterruptedSaveLeavesOldFile) {
  {
    std::unique_ptr<TPrefs> p(Make(mInstallA));
    p->SetString("k", "old", -1, true);
  }
  std::string before = ReadAll(mFile);
  // Returning false from the hook ends the save after the temporary file is written but before it
  // replaces the real one.
  TPrefs::SetBeforeRenameHook([] { return false; });
  {
    std::unique_ptr<TPrefs> p(Make(mInstallA));
    // Not saving here leaves the explicit Save call to report the failure.
    p->SetString("k", "new", -1, false);
    EXPECT_FALSE(p->Save());
  }
  TPrefs::SetBeforeRenameHook({});
  EXPECT_TRUE(Exists(mFile + ".tmp"));  // the half-done save, as a crash would leave it
  EXPECT_EQ(ReadAll(mFile), before);
  std::unique_ptr<TPrefs> q(Make(mInstallA));
  EXPECT_EQ(std::string(q->GetString("k", -1, "").CStr()), "old");
}

TEST_F(PrefsTest, InstallKeyRules) {
  // Without install.txt: the folder of the first listed file (folders skipped).
  std::string c = mDir + "/c";
  mkdir(c.c_str(), 0700);
  mkdir((c + "/0folder").c_str(), 0700);
  WriteAll(c + "/zeta", "");
  WriteAll(c + "/beta", "");
  // Both files lie directly in c, so the key is the path of c itself.
  EXPECT_EQ(std::string(std::unique_ptr<TPrefs>(Make(c))->GetInstallKey().CStr()), c);
  // An empty folder gives "unknown".
  std::string e = mDir + "/e";
  mkdir(e.c_str(), 0700);
  EXPECT_EQ(std::string(std::unique_ptr<TPrefs>(Make(e))->GetInstallKey().CStr()), "unknown");
  // An empty install.txt takes the last install element's key, or keeps the default.
  mkdir((e + "/assets").c_str(), 0700);
  WriteAll(e + "/assets/install.txt", "");
  // No preferences file has been saved yet, so there is no install element to take a key from and
  // the default stays.
  EXPECT_EQ(std::string(std::unique_ptr<TPrefs>(Make(e))->GetInstallKey().CStr()), "unknown");
  // Each temporary store is destroyed at the end of its statement. A saves first and B second,
  // which makes B the last element, and the store for e then reads B's value "2".
  std::unique_ptr<TPrefs>(Make(mInstallA))->SetString("x", "1", -1, true);
  std::unique_ptr<TPrefs>(Make(mInstallB))->SetString("x", "2", -1, true);
  std::unique_ptr<TPrefs> last(Make(e));
  EXPECT_EQ(std::string(last->GetInstallKey().CStr()), "B");
  EXPECT_EQ(std::string(last->GetString("x", -1, "").CStr()), "2");
}

TEST(PrefsChecksum, SignExtendedBytes) {
  EXPECT_EQ(TPrefs::Checksum("\xFF", 1), -1);
  // Bytes are sign-extended and combined by XOR at shifts of 0, 8, 16 and 24, starting again at 0
  // with the fifth. Here 0x80 becomes -128, whose bit 8 is set; XOR with 1 << 8 clears it, which
  // gives -384.
  EXPECT_EQ(TPrefs::Checksum("\x80\x01", 2), -384);
  EXPECT_EQ(TPrefs::Checksum("abcde", 5), ('a' ^ ('b' << 8) ^ ('c' << 16) ^ ('d' << 24) ^ 'e'));
  EXPECT_EQ(TPrefs::Checksum("x", 0), 0);
}
