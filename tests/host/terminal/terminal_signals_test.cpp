// The terminal front end gives the user's terminal back on a signal: the
// viewer runs in a pseudo-terminal, gets SIGINT or SIGTERM, and the terminal
// must be in its cooked mode again afterwards.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"

namespace {

using testing_support::TempDir;

// Reads what the viewer draws until it has drawn a screenful or time is up.
size_t ReadScreenful(int master) {
  size_t total = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (total < 2000 && std::chrono::steady_clock::now() < deadline) {
    struct pollfd p = {master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

TEST(TerminalWaysOut, SignalsGiveTheTerminalBackInItsOwnMode) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    TempDir dir;
    dir.Write("vlmview.dat", testing_support::Record("A.ANS", "a page", 'A') + "\r\n");
    dir.Write("VLMMODS.DAT", "A.MOD\r\n");
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("VELMORA_FRONTEND", "terminal", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::unsetenv("DISPLAY");
      ::execl(VELMORA_PATH, VELMORA_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    EXPECT_GT(ReadScreenful(master), 0u);
    struct termios running = {};
    ASSERT_EQ(::tcgetattr(master, &running), 0);
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u) << "the viewer runs the terminal raw";

    ::kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const bool ended_by_it = (WIFSIGNALED(status) && WTERMSIG(status) == signal_number) ||
                             (WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal_number);
    EXPECT_TRUE(ended_by_it) << "signal " << signal_number << ", status " << status;
    struct termios after = {};
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO)) << "signal " << signal_number;
    ::close(master);
  }
}

}  // namespace
