// The shell and program entries, with real child programs under a
// pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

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

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SHELL", "/bin/sh", 1);
    dir_.Write("vlmview.dat", Record("HELLO", "a program", 'E') + Record("TEXT.TXT", "not a program", 'e') +
                                  Record("NOPE", "missing", 'E') + "\r\n");
    dir_.Write("VLMMODS.DAT", "A.MOD\r\n");
    dir_.Write("HELLO", "#!/bin/sh\necho 'hello from a child'\necho ran > ran.txt\n");
    ::chmod("HELLO", 0755);
    dir_.Write("TEXT.TXT", "#!/bin/sh\necho no > no.txt\n");
  }
  TempDir dir_;
};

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
    EXPECT_EQ(run.Char(1, 1), display::LogoScreen.bytes[6]);
  }
}

TEST_F(ShellTest, ShellSessionReturnsToTheSameListPage) {
  for (const char* start : {"n,x,DOWN,S", "c,ENTER,x,DOWN,S,RIGHT,ENTER", "c,ENTER,x,DOWN,DEL,ENTER"}) {
    ViewerRun run = RunViewerWithKeys(std::string(start) + ",e,c,h,o,SPACE,h,i,ENTER,e,x,i,t,ENTER");
    EXPECT_EQ(run.exit_code, 0) << start;
    EXPECT_EQ(app::Catalogue.CurrentEntry, 2) << start;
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
  for (int row = 2; row <= 5; ++row) found = found || run.Text(1, row, 2) == "hi";
  EXPECT_TRUE(found);
}

TEST_F(ShellTest, ProgramEntriesRunDirectlyAndOthersReturnAtOnce) {
  ViewerRun ran = RunViewerWithKeys("n,x,ENTER");
  EXPECT_EQ(ran.Text(1, 21, 12), "[?] For Help");
  EXPECT_TRUE(std::filesystem::exists("ran.txt"));
  for (const char* keys : {"n,x,DOWN,ENTER", "n,x,DOWN,DOWN,ENTER"}) {
    ViewerRun back = RunViewerWithKeys(keys);
    EXPECT_EQ(back.exit_code, 0);
    EXPECT_EQ(back.Text(1, 21, 12), "[?] For Help");
  }
  EXPECT_FALSE(std::filesystem::exists("no.txt"));  // no execute bit: not a program
}

TEST(KeyToTerminal, PcKeysBecomeTerminalSequences) {
  struct Case {
    uint8_t first, scan;
    const char* bytes;
  } cases[] = {{'a', 0, "a"},     {13, 0, "\r"},        {8, 0, "\x7f"},       {0, 72, "\x1b[A"},
               {0, 80, "\x1b[B"}, {0, 83, "\x1b[3~"},   {0, 59, "\x1bOP"},    {0, 134, "\x1b[24~"},
               {0, 1, ""}};
  for (const auto& c : cases) EXPECT_EQ(pc::dos::KeyToTerminal(c.first, c.scan), c.bytes) << int(c.scan);
}

}  // namespace
