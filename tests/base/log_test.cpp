// The log: line format, wrap-around, message cut, fallback file, assertions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "debug.h"

namespace {
// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// match.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Only builds a name unique to this process; the folder itself is not created here.
std::string TempFolder(const char* name) {
  std::string dir = std::string(TB_TEST_BINARY_DIR) + "/" + name + "_" + std::to_string(getpid());
  return dir;
}
}  // namespace

TEST(Log, LineFormatAndRestart) {
  std::string dir = TempFolder("logfmt");
  LogInit(dir.c_str());
  LogPrintf("hello %d", 5);
  std::string text = ReadFile(dir + "/logfile.txt");
  // Weekday, month, a day padded with a space or digit, time and year, then the message. The match
  // covers the whole file, so it also proves that nothing else was written.
  std::regex line("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}: hello 5\n");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
  LogInit(dir.c_str());  // a new start deletes the old log
  LogPrintf("second");
  text = ReadFile(dir + "/logfile.txt");
  EXPECT_EQ(text.find("hello"), std::string::npos);
  EXPECT_NE(text.find(": second\n"), std::string::npos);
}

TEST(Log, WrapsAroundWithBanner) {
  std::string dir = TempFolder("logwrap");
  LogInit(dir.c_str());
  std::string filler(1000, 'a');
  size_t written = 0;
  int lines = 0;
  // A line takes 1027 bytes: 24 for the date, 2 for the separator, 1000 of filler and a newline.
  // The loop therefore ends after 100 lines, at 102700 bytes, and the next line has to wrap.
  while (written <= 102400) {
    LogPrintf("%s", filler.c_str());
    written = ReadFile(dir + "/logfile.txt").size();
    ++lines;
  }
  LogPrintf("after-wrap");
  std::string text = ReadFile(dir + "/logfile.txt");
  const std::string banner = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";
  // Stops the test here if the file is too short, because substr throws when its start lies past
  // the end.
  ASSERT_GE(text.size(), 51200 + banner.size());
  // Writing resumes at byte 51200, so the first half of the log survives the wrap.
  EXPECT_EQ(text.substr(51200, banner.size()), banner);
  EXPECT_NE(text.find(": after-wrap\n", 51200 + banner.size()), std::string::npos);
  EXPECT_EQ(text.size(), written);  // the file never shrinks
}

TEST(Log, LongMessageIsCutAndAssertContinues) {
  std::string dir = TempFolder("logcut");
  LogInit(dir.c_str());
  std::string longText(25000, 'z');
  LogPrintf("%s", longText.c_str());
  int after = 0;
  // A failed assertion is logged with its expression and source file, and execution carries on to
  // the next statement.
  ASSERT(1 == 2);
  after = 1;
  EXPECT_EQ(after, 1);
  std::string text = ReadFile(dir + "/logfile.txt");
  size_t first = text.find('\n');
  std::string firstLine = text.substr(0, first);
  // The colons in the time are followed by digits, so the first ": " is the separator; subtracting
  // its 2 characters leaves the message, cut from 25000 to 19999.
  EXPECT_EQ(firstLine.size() - firstLine.find(": ") - 2, 19999u);
  EXPECT_NE(text.find("ASSERT(1 == 2) FAILED!! "), std::string::npos);
  EXPECT_NE(text.find("log_test.cpp, "), std::string::npos);
}

TEST(Log, FallbackFileIsPrivateAndNeverFollowsLinks) {
  std::string dir = TempFolder("logfallback");
  mkdir(dir.c_str(), 0700);
  std::string path = dir + "/fallback.log";
  LogSetFallbackPath(path.c_str());
  // A log folder that vanished after LogInit sends lines to the fallback file.
  std::string gone = dir + "/gone";
  LogInit(gone.c_str());
  // rmdir removes only empty folders, so this relies on LogInit leaving no file behind.
  rmdir(gone.c_str());
  LogPrintf("to fallback");
  std::string text = ReadFile(path);
  EXPECT_NE(text.find(": to fallback\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the owner may read or write the fallback file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string target = dir + "/target";
  unlink(path.c_str());
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  LogSetFallbackPath(path.c_str());
  LogPrintf("not through the link");
  // The link's target did not exist, so opening through the link would have created it; its
  // absence shows the link was not followed.
  EXPECT_NE(access(target.c_str(), F_OK), 0);
}
