// Platform services: data-file lookup, listing, ids, links, clipboard, screen saver, rectangles.
#include <gtest/gtest.h>

#include <set>

#include "platform_fixture.h"
#include "platformservices.h"
#include "rect.h"
#include "stringtable.h"
#include "vertexset.h"

// Exercises the platform services through their visible results: the paths they return, the files
// they write and the helper program they start. Fixture tests build small folder trees below mRoot
// and mProgram, call through mPlatform and reach shared state through mData. GUID strings,
// rectangles and vertex sets need no platform object, so they run as plain tests. Hosted mode
// takes two steps: a command line filled in before the base set-up, then the mHosted flag.
TEST_F(PlatformTest, StartupLoadsStringTable) {
  ASSERT_NE(mPlatform->GetStringTable(), nullptr);
  EXPECT_EQ(std::string(mPlatform->GetStringTable()->GetString("windowtitle").CStr()), "Test Title");
  ASSERT_NE(GetAssetRegistry(), nullptr);
}

TEST_F(PlatformTest, FindFileOrderCaseAndSafety) {
  mkdir((mProgram + "assets/Sub").c_str(), 0700);
  WriteText(mProgram + "assets/both.txt", "a");
  WriteText(mProgram + "both.txt", "p");
  WriteText(mProgram + "only.txt", "p");
  WriteText(mProgram + "assets/Sub/Mixed.XML", "m");
  WriteText(mRoot + "/outside.txt", "x");
  // both.txt exists in both folders and the assets copy wins; only.txt shows the fallback to the
  // program folder.
  EXPECT_EQ(std::string(mPlatform->FindFile("both.txt").CStr()), mProgram + "assets/both.txt");
  EXPECT_EQ(std::string(mPlatform->FindFile("only.txt").CStr()), mProgram + "only.txt");
  // The query differs from the disk in letter case and uses a backslash, so on a case-sensitive
  // file system a plain open of this name would miss.
  EXPECT_EQ(std::string(mPlatform->FindFile("sub\\mixed.xml").CStr()), mProgram + "assets/Sub/Mixed.XML");
  // "Sub" does exist below assets, so its empty result shows that a folder is not accepted as a
  // file.
  for (const char* refused : {"../outside.txt", "assets/../../outside.txt", "/etc/passwd", "", "Sub"})
    EXPECT_EQ(std::string(mPlatform->FindFile(refused).CStr()), "") << refused;
  // A miss is not cached: the file is found once it exists.
  EXPECT_EQ(std::string(mPlatform->FindFile("later.txt").CStr()), "");
  WriteText(mProgram + "assets/later.txt", "l");
  EXPECT_EQ(std::string(mPlatform->FindFile("later.txt").CStr()), mProgram + "assets/later.txt");
  TString resolved;
  FILE* f = mData->OpenDataFile("SUB/mixed.xml", resolved);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'm');
  std::fclose(f);
}

TEST_F(PlatformTest, FileListingSortedWithoutFolders) {
  std::string dir = mRoot + "/list";
  mkdir(dir.c_str(), 0700);
  mkdir((dir + "/afolder").c_str(), 0700);
  for (const char* n : {"c.ogg", "a.ogg", "B.ogg"}) WriteText(dir + "/" + n, "");
  TFileFind find((dir + "/").c_str());
  std::string names;
  char buffer[3];
  while (find.Next(buffer, sizeof buffer)) names += std::string(buffer) + ",";
  // Uppercase sorts first because 'B' (0x42) is below 'a' (0x61) in byte order. A listed folder
  // would have shown up as "af,".
  EXPECT_EQ(names, "B.,a.,c.,");  // cut to size - 1 characters
  std::string folders = mRoot + "/onlyfolders";
  mkdir(folders.c_str(), 0700);
  mkdir((folders + "/x").c_str(), 0700);
  TString name;
  EXPECT_FALSE(TFileFind(folders.c_str()).Next(name));
}

TEST(PlatformServices, GuidStrings) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string g = CreateGuidString().CStr();
    ASSERT_EQ(g.size(), 32u);
    EXPECT_EQ(g.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(g);
  }
  // The set drops duplicates, so a size of 50 proves that no two ids were equal.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(PlatformServices, RectAndVertexSet) {
  TRect u, i;
  // Corners are left, top, right, bottom. The union takes the outer edges, giving 0, 0, 20, 10;
  // the intersection takes the inner ones, giving 5, 5, 10, 8.
  u.SetUnion(TRect(0, 0, 10, 10), TRect(5, 5, 20, 8));
  i.SetIntersection(TRect(0, 0, 10, 10), TRect(5, 5, 20, 8));
  EXPECT_EQ(u, TRect(0, 0, 20, 10));
  EXPECT_EQ(i, TRect(5, 5, 10, 8));
  float vertices[8] = {};
  TVertexSet set(vertices, 2);
  set.SetCount(1);
  EXPECT_EQ(set.GetFormat(), 452u);
  EXPECT_EQ(set.GetCount(), 1);
  // The set works on the caller's array, so the array has to outlive it.
  EXPECT_EQ(set.GetVertices(), vertices);
}

class HostedPlatformTest : public PlatformTest {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and lets the test body rebuild the same script
    // path.
    mCommandLine = "-wnd=1 -host=" + std::string("/tmp/tbrecorder_") + std::to_string(getpid()) + ".sh x";
    PlatformTest::SetUp();
  }
};

TEST_F(HostedPlatformTest, OpenUrlOnlyWebLinksAsOneArgument) {
  mData->mHosted = true;
  std::string recorder = "/tmp/tbrecorder_" + std::to_string(getpid()) + ".sh";
  std::string out = mRoot + "/args.txt";
  // The script prints a bar after each argument, so one bar at the end means one argument. Writing
  // to ".part" and renaming keeps the wait loop from reading a half-written file.
  WriteText(recorder, "#!/bin/sh\nprintf '%s|' \"$@\" > " + out + ".part && mv " + out + ".part " + out + "\n");
  chmod(recorder.c_str(), 0700);
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "; touch x", "ftp://a", ""})
    EXPECT_FALSE(mPlatform->OpenUrl(refused)) << refused;
  std::string url = "https://a.example/?q=$(touch " + mRoot + "/pwned);`id` 'x'";
  ASSERT_TRUE(mPlatform->OpenUrl(url.c_str()));
  // The recorder runs in its own process, so wait for its output, at most 200 times 10 ms, or two
  // seconds.
  for (int i = 0; i < 200 && access(out.c_str(), F_OK) != 0; ++i) usleep(10000);
  EXPECT_EQ(ReadText(out), url + "|");
  // This file would exist if a shell had expanded the $(touch ...) part of the link.
  EXPECT_NE(access((mRoot + "/pwned").c_str(), F_OK), 0);
  unlink(recorder.c_str());
}

TEST_F(PlatformTest, ClipboardConvertsEightBitText) {
  if (!mPlatform->CreateMainWindow()) GTEST_SKIP() << "no video driver";
  EXPECT_TRUE(mPlatform->StringToClipboard("caf\xE9 & co"));
  EXPECT_EQ(std::string(mPlatform->GetClipboardString().CStr()), "caf\xE9 & co");
}

TEST_F(PlatformTest, ScreenSaverInstallsIntoStandInSystemFolder) {
  std::string system = mData->mSystemFolder.CStr();
  EXPECT_EQ(system, std::string(mData->mUserDataFolder.CStr()) + "/system");
  // Without the stub: the copy fails, the pointer file is still written, nothing is switched on.
  EXPECT_FALSE(mPlatform->InstallScreenSaver());
  EXPECT_EQ(ReadText(system + "/ssGame.txt"), mProgram + "Game_screensaver.exe");
  EXPECT_NE(access((system + "/desktop.ini").c_str(), F_OK), 0);
  mkdir((mProgram + "assets/screensaver").c_str(), 0700);
  WriteText(mProgram + "assets/screensaver/ssGame.scr", "stub");
  // The file is there to be changed only because the failed attempt above already wrote it.
  chmod((system + "/ssGame.txt").c_str(), 0400);  // a read-only target is made writable
  ASSERT_TRUE(mPlatform->InstallScreenSaver());
  EXPECT_EQ(ReadText(system + "/ssGame.scr"), "stub");
  std::string settings = ReadText(system + "/desktop.ini");
  // The newline in the search text pins the end of the path, so a longer value would not match.
  EXPECT_NE(settings.find("SCRNSAVE.EXE=" + system + "/ssGame.scr\n"), std::string::npos);
  EXPECT_NE(settings.find("ScreenSaveActive=1\n"), std::string::npos);
}
