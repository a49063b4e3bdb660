// The shell and program entries, with real child programs under a
// pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/catalogue.h"
#include "app/shell.h"
#include "display/screen.h"
#include "pc/dos_exec.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"

namespace {

using testing_support::Record;
using testing_support::RunViewerWithKeys;
using testing_support::TempDir;
using testing_support::ViewerRun;

// Each test runs in the TempDir, which holds a three-entry catalogue: HELLO as 'E', TEXT.TXT as
// 'e' and NOPE as 'E', where NOPE has no file behind it.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HOME is saved so that ExitInAnyCaseEndsTheShell can put it back after changing it.
    if (const char* home = std::getenv("HOME")) home_ = home;
    ::setenv("SHELL", "/bin/sh", 1);
    dir_.Write("vlmview.dat", Record("HELLO", "a program", 'E') + Record("TEXT.TXT", "not a program", 'e') +
                                  Record("NOPE", "missing", 'E') + "\r\n");
    // A sound device chosen at start-up opens this playlist, and without it the run stops with
    // run-time error 2.
    dir_.Write("VLMMODS.DAT", "A.MOD\r\n");
    // HELLO is made executable and leaves ran.txt behind. TEXT.TXT gets no execute bit and would
    // leave no.txt.
    dir_.Write("HELLO", "#!/bin/sh\necho 'hello from a child'\necho ran > ran.txt\n");
    ::chmod("HELLO", 0755);
    dir_.Write("TEXT.TXT", "#!/bin/sh\necho no > no.txt\n");
  }
  TempDir dir_;
  std::optional<std::string> home_;
};

// The keys c,ENTER,x,S choose a device and the default rate, end the logo, then ask to stop the
// module. The chosen button is drawn in capitals on 0x5F, and the other in lower case on 0x57.
TEST_F(ShellTest, StopQuestionBoxAndItsButtons) {
  struct Case {
    const char* keys;
    const char* yes;
    uint8_t yes_attr;
    const char* no;
    uint8_t no_attr;
  } cases[] = {
      {"", " YES ", 0x5F, " no ", 0x57},
      {",RIGHT", " yes ", 0x57, " NO ", 0x5F},
      {",RIGHT,LEFT", " YES ", 0x5F, " no ", 0x57},
      {",RIGHT,ESC,x", " yes ", 0x57, " NO ", 0x5F},
  };
  for (const auto& c : cases) {
    ViewerRun run = RunViewerWithKeys(std::string("c,ENTER,x,S") + c.keys);
    EXPECT_EQ(run.Text(24, 8, 33), "  Do you want to stop the MOD?   ") << c.keys;
    EXPECT_EQ(run.Attr(24, 8), 0x5F);
    EXPECT_EQ(run.Attr(56, 13), 0x5F);  // the whole box is magenta
    EXPECT_EQ(run.Text(32, 11, 5), c.yes) << c.keys;
    EXPECT_EQ(run.Attr(32, 11), c.yes_attr) << c.keys;
    EXPECT_EQ(run.Text(41, 11, 4), c.no) << c.keys;
    EXPECT_EQ(run.Attr(41, 11), c.no_attr) << c.keys;
    // The box is drawn over the logo screen, whose first character is still in the top-left
    // corner.
    EXPECT_EQ(run.Char(1, 1), display::LogoScreen.bytes[6]);
  }
}

TEST_F(ShellTest, ShellSessionReturnsToTheSameListPage) {
  // Each of the three starts selects entry 2 and then reaches a shell session, which the keys that
  // follow run and then end with exit.
  for (const char* start : {"n,x,DOWN,S", "c,ENTER,x,DOWN,S,RIGHT,ENTER", "c,ENTER,x,DOWN,DEL,ENTER"}) {
    ViewerRun run = RunViewerWithKeys(std::string(start) + ",e,c,h,o,SPACE,h,i,ENTER,e,x,i,t,ENTER");
    EXPECT_EQ(run.exit_code, 0) << start;
    EXPECT_EQ(app::Catalogue.CurrentEntry, 2) << start;
    // After exit, the list comes back on the same page with TEXT.TXT still highlighted on row 13.
    EXPECT_EQ(run.Text(18, 13, 8), "TEXT.TXT") << start;
    EXPECT_EQ(run.Attr(18, 13), 0x0D) << start;
    EXPECT_EQ(run.Text(1, 21, 12), "[?] For Help") << start;
  }
}

TEST_F(ShellTest, ShellScreenWhileTheChildRuns) {
  // The script ends while the shell runs: the run ends once it is quiet.
  ViewerRun run = RunViewerWithKeys("n,x,S,e,c,h,o,SPACE,h,i,ENTER");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.Text(1, 1, 43), "Type 'EXIT' to return to the Velmora Viewer");
  bool found = false;
  // The child's "hi" appears somewhere in the rows under the banner.
  for (int row = 2; row <= 5; ++row) found = found || run.Text(1, row, 2) == "hi";
  EXPECT_TRUE(found);
}

TEST_F(ShellTest, ProgramEntriesRunDirectlyAndOthersReturnAtOnce) {
  // ENTER on the first entry, HELLO, asks first, and Y runs it.
  ViewerRun ran = RunViewerWithKeys("n,x,ENTER,Y");
  EXPECT_EQ(ran.Text(1, 21, 12), "[?] For Help");
  EXPECT_TRUE(std::filesystem::exists("ran.txt"));
  // TEXT.TXT (type 'e') and NOPE (missing) both go back to the main screen without running
  // anything.
  for (const char* keys : {"n,x,DOWN,ENTER,Y", "n,x,DOWN,DOWN,ENTER,Y"}) {
    ViewerRun back = RunViewerWithKeys(keys);
    EXPECT_EQ(back.exit_code, 0);
    EXPECT_EQ(back.Text(1, 21, 12), "[?] For Help");
  }
  EXPECT_FALSE(std::filesystem::exists("no.txt"));  // no execute bit: not a program
}

TEST_F(ShellTest, ProgramsRunWithTheNormalCursor) {
  dir_.Write("vlmview.dat", Record("WAITING", "reads a line", 'E') + Record("HELLO", "a program", 'E') + "\r\n");
  // WAITING blocks on read, so the run ends while it still owns the terminal, and the cursor seen
  // is the one it ran with.
  dir_.Write("WAITING", "#!/bin/sh\nread line\n");
  ::chmod("WAITING", 0755);
  // The script ends while the program waits for a line: the run ends there.
  ViewerRun running = RunViewerWithKeys("n,x,ENTER,Y");
  EXPECT_EQ(running.video.cursor_start, 6);
  EXPECT_EQ(running.video.cursor_end, 7);
  ViewerRun back = RunViewerWithKeys("n,x,DOWN,ENTER,Y");
  EXPECT_TRUE(std::filesystem::exists("ran.txt"));
  EXPECT_EQ(back.Text(1, 21, 12), "[?] For Help");
  EXPECT_NE(back.video.cursor_start & 0x20, 0);  // hidden again in the main loop
}

// A program entry asks first, in the stop question's box: its name, what it
// is, and the keys. Y runs it (and it runs unasked from then on); N and ESC
// go back, other keys do nothing.
TEST_F(ShellTest, AProgramEntryAsksBeforeItRuns) {
  // The two records share a name. DOWN selects the second one, of type 'E', and the 'P' record is
  // never chosen.
  dir_.Write("vlmview.dat", Record("HELLO", "Sunset over the bay, 256 colours", 'P') +
                                Record("HELLO", "Sunset over the bay, 256 colours", 'E') + "\r\n");
  ViewerRun asked = RunViewerWithKeys("n,x,DOWN,ENTER");
  EXPECT_EQ(asked.Text(24, 8, 33), "  HELLO is a program.            ");
  EXPECT_EQ(asked.Text(24, 9, 33), "  It will run on this computer.  ");
  EXPECT_EQ(asked.Text(32, 11, 17), "[Y] Run  [N] Back");
  EXPECT_EQ(asked.Attr(24, 8), 0x5F);
  EXPECT_EQ(asked.Attr(56, 13), 0x5F);
  EXPECT_EQ(asked.Char(1, 1), display::LogoScreen.bytes[6]);
  EXPECT_FALSE(std::filesystem::exists("ran.txt"));
  enum Outcome { kAsks, kBack, kRuns };
  struct Case {
    const char* keys;
    Outcome outcome;
  } cases[] = {
      {"N", kBack},    {"n", kBack},     {"ESC", kBack}, {"DOWN", kAsks}, {"ENTER", kAsks},
      {"SPACE", kAsks}, {"Y", kRuns},     {"y", kRuns},   {"N,ENTER,Y", kRuns},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("ran.txt");
    ViewerRun run = RunViewerWithKeys(std::string("n,x,DOWN,ENTER,") + c.keys);
    EXPECT_EQ(std::filesystem::exists("ran.txt"), c.outcome == kRuns) << c.keys;
    // The prompt is still on screen only in the cases that leave the question open.
    EXPECT_EQ(run.Text(32, 11, 17) == "[Y] Run  [N] Back", c.outcome == kAsks) << c.keys;
    if (c.outcome == kBack) {
      EXPECT_EQ(run.Text(18, 13, 5), "HELLO") << c.keys;  // the list again, the entry still chosen
      EXPECT_EQ(run.Attr(18, 13), 0x0D) << c.keys;
    }
  }
  // Once allowed, Enter runs it at once; another entry still asks.
  std::filesystem::remove("ran.txt");
  ViewerRun again = RunViewerWithKeys("n,x,DOWN,ENTER,Y,ENTER");
  EXPECT_EQ(again.Text(1, 21, 12), "[?] For Help");
  EXPECT_NE(again.Text(24, 8, 20), "  HELLO is a program");
  // Trusted, nothing is asked.
  std::filesystem::remove("ran.txt");
  // This switch is global, so it is set back to true at once, or later runs would stop asking.
  pc::dos::SetAskBeforePrograms(false);
  RunViewerWithKeys("n,x,DOWN,ENTER");
  pc::dos::SetAskBeforePrograms(true);
  EXPECT_TRUE(std::filesystem::exists("ran.txt"));
}

// Returns the first executable copy found, trying /bin/ before /usr/bin/, or an empty string if
// neither exists.
std::string FindShell(const char* name) {
  for (const char* dir : {"/bin/", "/usr/bin/"}) {
    std::string path = std::string(dir) + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// The names are sorted so the listing can be compared with the sorted names that were written.
std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// EXIT in any case ends the session in the shells that read a start-up file
// of ours; the user's own start-up files are still read, nothing lands in
// their home and our files are gone afterwards.
TEST_F(ShellTest, ExitInAnyCaseEndsTheShell) {
  struct Case {
    const char* shell;
    const char* word;
    // The marker is touched in the current directory, which is the viewer's folder during the run,
    // so finding it proves that file was read.
    std::vector<std::pair<std::string, std::string>> home_files;  // each touches a marker in the current directory
    const char* env;                                              // ENV, or nothing
    std::vector<std::string> markers;
  } cases[] = {
      {"bash", "EXIT", {{".bashrc", "HISTFILE=\ntouch bashrc-read\n"}}, nullptr, {"bashrc-read"}},
      {"bash", "Exit", {{".bashrc", "HISTFILE=\ntouch bashrc-read\n"}}, nullptr, {"bashrc-read"}},
      {"dash", "EXIT", {}, nullptr, {}},
      {"dash", "eXiT", {{".shrc", "touch shrc-read\n"}}, "$HOME/.shrc", {"shrc-read"}},
      {"sh", "EXIT", {}, nullptr, {}},
      {"zsh", "EXIT", {{".zshenv", "touch zshenv-read\n"}, {".zshrc", "touch zshrc-read\n"}}, nullptr,
       {"zshenv-read", "zshrc-read"}},
  };
  TempDir scratch_home_and_tmp;  // becomes the current directory; the viewer's folder is set again below
  const std::filesystem::path base = scratch_home_and_tmp.path();
  for (const auto& c : cases) {
    std::string shell = FindShell(c.shell);
    if (shell.empty()) {
      ADD_FAILURE() << c.shell << " is not installed (scripts/install-deps.sh installs it)";
      continue;
    }
    SCOPED_TRACE(std::string(c.shell) + " " + c.word);
    // Each case gets its own home and temporary folder, named after the shell and the word, so no
    // case sees another's files.
    std::filesystem::path home = base / (std::string("home-") + c.shell + "-" + c.word);
    std::filesystem::path tmp = base / (std::string("tmp-") + c.shell + "-" + c.word);
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(tmp);
    std::vector<std::string> home_names;
    for (const auto& [name, text] : c.home_files) {
      std::ofstream(home / name) << text;
      home_names.push_back(name);
    }
    // Sorted to match the order Listing returns.
    std::sort(home_names.begin(), home_names.end());
    ::setenv("SHELL", shell.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // Only the dash case sets ENV, so that dash reads .shrc, and ENV is removed right after the
    // run.
    if (c.env) ::setenv("ENV", c.env, 1);
    // Creating the scratch TempDir moved the current directory, so the viewer's folder is entered
    // again before each run.
    std::filesystem::current_path(dir_.path());
    std::string keys = "n,x,S";
    // Each letter of the word becomes its own key, which tests every mix of cases in turn.
    for (const char* p = c.word; *p; ++p) keys += std::string(",") + *p;
    ViewerRun run = RunViewerWithKeys(keys + ",ENTER");
    ::unsetenv("ENV");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.Text(1, 21, 12), "[?] For Help");  // back on the main screen
    for (const auto& marker : c.markers) {
      EXPECT_TRUE(std::filesystem::exists(marker)) << marker;
      // Removed so the next case starts without it.
      std::filesystem::remove(marker);
    }
    // The home folder must hold exactly the files written into it, and the temporary folder must
    // end empty.
    EXPECT_EQ(Listing(home), home_names);
    EXPECT_TRUE(Listing(tmp).empty());
  }
  // HOME is restored or removed to match what SetUp found, so later tests see the same
  // environment.
  if (home_) {
    ::setenv("HOME", home_->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  ::unsetenv("TMPDIR");
  std::filesystem::current_path(dir_.path());
}

TEST(KeyToTerminal, PcKeysBecomeTerminalSequences) {
  struct Case {
    uint8_t first, scan;
    const char* bytes;
  } cases[] = {{'a', 0, "a"},     {13, 0, "\r"},        {8, 0, "\x7f"},       {0, 72, "\x1b[A"},
               {0, 80, "\x1b[B"}, {0, 83, "\x1b[3~"},   {0, 59, "\x1bOP"},    {0, 134, "\x1b[24~"},
               {0, 1, ""}};
  // A nonzero first byte goes through as itself, except 8, which becomes DEL. A zero first byte
  // looks up the scan code, and one with no mapping, like 1, gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(pc::dos::KeyToTerminal(c.first, c.scan), c.bytes) << int(c.scan);
}

}  // namespace
