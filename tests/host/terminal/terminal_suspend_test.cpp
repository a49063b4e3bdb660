// Ctrl-Z under a job-control shell: the viewer gives the terminal back and
// stops; after fg it takes the terminal again and draws the whole screen.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>

#include "tests/support/pty_viewer.h"
#include "tests/support/temp_dir.h"

namespace {

bool Contains(const std::string& out, const std::string& part) { return out.find(part) != std::string::npos; }

std::string PlainText(const std::string& out) {
  static const std::regex control("\x1b\\[[0-9;?]*[ -/]*[@-~]");
  return std::regex_replace(out, control, "");
}

// An interactive bash (job control on: the viewer's process group is not
// orphaned, so a stop signal stops it) in a pseudo-terminal.
class JobShell {
 public:
  JobShell() {
    winsize size = {};
    size.ws_col = 80;
    size.ws_row = 25;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::setenv("PS1", "shell$ ", 1);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("VELMORA_FRONTEND", "terminal", 1);
      ::setenv("VELMORA_GRAPHICS", "halfblocks", 1);  // no start-up questions
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::unsetenv("DISPLAY");
      ::execlp("bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~JobShell() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0 && master_ >= 0; }
  void Type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

  std::string ReadUntil(const std::function<bool(const std::string&)>& done, double seconds = 60) {
    return testing_support::ReadPtyUntil(master_, done, seconds);
  }

  // The terminal's line discipline as the viewer left it.
  termios Mode() const {
    termios mode = {};
    ::tcgetattr(master_, &mode);
    return mode;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
};

bool Cooked(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO)) != 0; }

TEST(TerminalSuspend, CtrlZStopsWithTheTerminalGivenBackAndFgDrawsTheWholeScreen) {
  testing_support::TempDir dir;
  dir.Write("VLMMODS.DAT", "NONE.MOD\r\n");
  JobShell shell;
  ASSERT_TRUE(shell.started());
  shell.ReadUntil([](const std::string& s) { return Contains(s, "shell$ "); });
  shell.Type(std::string(VELMORA_PATH) + "\r");
  std::string started = shell.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "Sound Device"); });
  ASSERT_TRUE(Contains(PlainText(started), "Sound Device")) << PlainText(started);
  shell.ReadUntil([](const std::string&) { return false; }, 0.3);
  EXPECT_FALSE(Cooked(shell.Mode()));

  shell.Type("\x1a");  // Ctrl-Z
  std::string stopped = shell.ReadUntil([](const std::string& s) { return Contains(s, "Stopped"); });
  ASSERT_TRUE(Contains(stopped, "Stopped")) << testing::PrintToString(stopped);
  EXPECT_TRUE(Contains(stopped, "\x1b[?25h")) << "cursor left hidden";
  EXPECT_TRUE(Contains(stopped, "\x1b[?1049l")) << "alternate screen not left";
  EXPECT_TRUE(Contains(stopped, "\x1b[?1000l")) << "mouse reports left on";
  // The shell's prompt after the job stopped, where it did not come with "Stopped".
  if (!Contains(stopped.substr(stopped.find("Stopped")), "shell$ ")) {
    shell.ReadUntil([](const std::string& s) { return Contains(s, "shell$ "); });
  }

  shell.Type("fg\r");
  std::string resumed = shell.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "Sound Device"); });
  // The whole screen again, not only the cells that changed meanwhile.
  EXPECT_TRUE(Contains(resumed, "\x1b[?1049h"));
  EXPECT_TRUE(Contains(resumed, "\x1b[2J"));
  EXPECT_TRUE(Contains(PlainText(resumed), "Sound Device")) << PlainText(resumed);
  shell.ReadUntil([](const std::string&) { return false; }, 0.3);
  EXPECT_FALSE(Cooked(shell.Mode())) << "raw mode not taken again";

  // A key without Enter reaches the program: N for no sound, and the logo follows.
  shell.Type("n");
  std::string logo = shell.ReadUntil([](const std::string& s) { return Contains(PlainText(s), "four channel mod player"); });
  EXPECT_TRUE(Contains(PlainText(logo), "four channel mod player"));
}

}  // namespace
