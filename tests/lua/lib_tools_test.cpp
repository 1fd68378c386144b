// Tests of the tblua and tbluac tools: exit codes, standard output and error messages.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lib_test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the two command-line programs as child processes through a shell and checks what they leave
// behind. Each test works in a folder of its own: Write puts scripts there, and Run makes it the
// working directory, so tests pass bare file names and expect them unchanged in messages. Run
// sends both output streams to files and copies them into a TResult, which stays valid when the
// next run overwrites those files.
struct TResult {
  int mCode;
  std::string mOut;
  std::string mErr;
};

class LuaTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // one folder per test: ctest runs the tests of this file in parallel
    mDir = fs::path(TB_TEST_BINARY_DIR) / ("tools_" + std::string(tbtest::CurrentTestName()));
    // Files from an earlier run must go first: a leftover bad.luac would break the check that a
    // failed compile writes nothing.
    fs::remove_all(mDir);
    fs::create_directories(mDir);
  }
  std::string Path(const std::string &name) const { return (mDir / name).string(); }
  void Write(const std::string &name, const std::string &bytes) const {
    std::ofstream(mDir / name, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Inside single quotes the shell expands nothing. A quote in the text closes the string, adds an
  // escaped quote and reopens it, so a'b becomes 'a'\''b'.
  static std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  // Runs the program with the given (already quoted) arguments.
  TResult Run(const char *program, const std::string &args) const {
    // `args' goes in raw, so callers quote whatever the shell would split or expand. With
    // /dev/null as input, a program that reads standard input meets end of file instead of
    // waiting.
    std::string cmd = "cd " + Quote(mDir.string()) + " && " + Quote(program) + " " + args + " >" + Quote(Path("out.txt")) + " 2>" +
                      Quote(Path("err.txt")) + " </dev/null";
    int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code; -1 stands for a shell that did not
    // exit normally.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {code, Read(Path("out.txt")), Read(Path("err.txt"))};
  }
  fs::path mDir;
};

TEST_F(LuaTools, TbluaRunsTextAndScriptsWithArguments) {
  TResult r = Run(TBLUA_PATH, "-e " + Quote("print(1 + 1, 'x')"));
  EXPECT_EQ(r.mCode, 0);
  EXPECT_EQ(r.mOut, "2\tx\n");
  EXPECT_EQ(r.mErr, "");

  // arg.n is 2 because it leaves out the script name in arg[0].
  Write("args.lua", "print(arg[0] ~= nil, arg[1], arg[2], arg.n)");
  r = Run(TBLUA_PATH, "args.lua a b");
  EXPECT_EQ(r.mCode, 0);
  EXPECT_EQ(r.mOut, "true\ta\tb\t2\n");
}

TEST_F(LuaTools, TbluaPrintsWideStringsAsUtf8) {
  TResult r = Run(TBLUA_PATH, "-e " + Quote("print(L\"abc\", 1, L\"\\x00e9\\x20AC\")"));
  EXPECT_EQ(r.mCode, 0);
  EXPECT_EQ(r.mOut, "abc\t1\t\xc3\xa9\xe2\x82\xac\n");
  r = Run(TBLUA_PATH, "-e " + Quote("print(towstring(string.rep('w', 2000)))"));
  EXPECT_EQ(r.mOut, std::string(2000, 'w') + "\n");
  // 8-bit text goes out byte for byte up to a zero byte; other values through tostring
  r = Run(TBLUA_PATH, "-e " + Quote("print('\\233x\\0y', nil, true, 12.5) print()"));
  // Lua escapes are decimal, so \233 is byte 0xE9, and the y after the zero byte is lost. The last
  // newline comes from the empty print().
  EXPECT_EQ(r.mOut, "\xe9x\tnil\ttrue\t12.5\n\n");
}

TEST_F(LuaTools, TbluaReportsErrorsOnStandardErrorAndExitsOne) {
  TResult r = Run(TBLUA_PATH, "-e " + Quote("error('boom')"));
  EXPECT_EQ(r.mCode, 1);
  EXPECT_EQ(r.mErr, "tblua: (command line):1: boom\n");

  r = Run(TBLUA_PATH, "missing.lua");
  EXPECT_EQ(r.mCode, 1);
  EXPECT_EQ(r.mErr, "tblua: cannot read missing.lua\n");

  Write("syntax.lua", "x = = 1");
  r = Run(TBLUA_PATH, "syntax.lua");
  EXPECT_EQ(r.mCode, 1);
  EXPECT_EQ(r.mErr, "tblua: syntax.lua:1: unexpected symbol near `='\n");

  r = Run(TBLUA_PATH, "-e " + Quote("error({})"));
  EXPECT_EQ(r.mCode, 1);
  EXPECT_EQ(r.mErr, "tblua: (error object is not a string)\n");

  r = Run(TBLUA_PATH, "");
  EXPECT_EQ(r.mCode, 1);
  EXPECT_NE(r.mErr.find("usage"), std::string::npos);
}

TEST_F(LuaTools, TbluacWritesChunksThatTbluaRuns) {
  Write("prog.lua", "local w = L\"h\\x00e9\"\nprint('compiled', tostring(w) == 'h\\233')\n");
  TResult r = Run(TBLUAC_PATH, "-o prog.luac prog.lua");
  EXPECT_EQ(r.mCode, 0);
  EXPECT_EQ(r.mErr, "");
  std::string chunk = Read(Path("prog.luac"));
  ASSERT_GE(chunk.size(), 22u);
  // A binary chunk opens with the escape byte, "Lua" and a version byte.
  EXPECT_EQ(chunk.substr(0, 5), "\x1bLua\x50");
  r = Run(TBLUA_PATH, "prog.luac");
  EXPECT_EQ(r.mCode, 0);
  EXPECT_EQ(r.mOut, "compiled\ttrue\n");
}

TEST_F(LuaTools, TbluacParseOnlyAndFailures) {
  Write("good.lua", "return 1");
  Write("bad.lua", "return return");
  TResult r = Run(TBLUAC_PATH, "-p good.lua");
  EXPECT_EQ(r.mCode, 0);
  EXPECT_EQ(r.mOut + r.mErr, "");

  r = Run(TBLUAC_PATH, "-p bad.lua");
  EXPECT_EQ(r.mCode, 1);
  EXPECT_EQ(r.mErr, "tbluac: bad.lua:1: unexpected symbol near `return'\n");

  // A failed compile must leave no output file behind.
  r = Run(TBLUAC_PATH, "-o bad.luac bad.lua");
  EXPECT_EQ(r.mCode, 1);
  EXPECT_FALSE(fs::exists(Path("bad.luac")));

  r = Run(TBLUAC_PATH, "-o nodir/x.luac good.lua");
  EXPECT_EQ(r.mCode, 1);
  EXPECT_EQ(r.mErr, "tbluac: cannot open nodir/x.luac\n");

  r = Run(TBLUAC_PATH, "");
  EXPECT_EQ(r.mCode, 1);
  EXPECT_NE(r.mErr.find("usage"), std::string::npos);
}

}  // namespace
