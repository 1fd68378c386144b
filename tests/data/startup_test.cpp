// The game program at start-up reads "assets/strings.xml" and "prefs.dat" from their folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform_fixture.h"

// Runs the real game program in a child process, with a temporary data folder and dummy video and
// audio drivers, and polls its log for proof that both files were read. The child is then asked to
// quit and must end with status 0.
TEST(GameStartup, ReadsStringTableAndPreferences) {
  char tmpl[] = "/tmp/tbstartXXXXXX";
  std::string root = mkdtemp(tmpl);
  std::string folder = root + "/Tambrook/" TB_PRODUCT_NAME;
  std::system(("mkdir -p '" + folder + "'").c_str());
  WriteText(folder + "/prefs.dat", "<data1 data=\"AAAA\"/><data2 data=\"1\"/>");

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Set after the fork, so the test process keeps its own environment.
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(TB_GAME_BINARY, TB_GAME_BINARY, static_cast<char*>(nullptr));
    // Reached only when execl fails; the final status check then reports it.
    _exit(127);
  }
  std::string log;
  bool strings = false, prefs = false;
  // Waits up to 500 times 10 ms, or five seconds, for both messages.
  for (int i = 0; i < 500 && !(strings && prefs); ++i) {
    usleep(10000);
    log = ReadText(folder + "/logfile.txt");
    strings = log.find("assets/strings.xml: ") != std::string::npos;
    prefs = log.find("prefs.dat is unreadable") != std::string::npos;
  }
  kill(pid, SIGTERM);  // a termination request closes the window, and the stand-in loop quits
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(strings) << log;
  EXPECT_TRUE(prefs) << log;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::system(("rm -rf " + root).c_str());
}
