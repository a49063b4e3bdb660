// The playlist: reading one line's module name, the call sequence of a
// switch, and the one-line messages of the three places that start a module.
#include "app/playlist.h"

#include <gtest/gtest.h>

#include "app/viewer.h"
#include "formats/mod.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "player/player.h"
#include "player/state.h"
#include "tests/player/module_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

class PlaylistLines : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
    app::ResetViewer();
    pc::con::Init();
    app::Viewer.SelectedDevice = 1;
    app::Viewer.SelectedRate = 10000;
  }
  void TearDown() override { app::ResetViewer(); }

  // The text of screen row `row` (1-based), blanks at the end dropped.
  static std::string Row(int row) {
    std::string text;
    for (int col = 0; col < 80; ++col) text += static_cast<char>(pc::Video().color_text[((row - 1) * 80 + col) * 2]);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  TempDir dir;
};

TEST_F(PlaylistLines, ReadsAtMostTwelveCharactersOfTheLine) {
  dir.Write("VLMMODS.DAT",
            "NINECHARS\r\n"             // line 1
            "TWENTYCHARACTERSLONG\r\n"  // line 2: first 12
            "BLANKS.MOD  \r\n"          // line 3: trailing blanks kept
            "CRONLY\r"                  // line 4 ends at a CR alone
            "LF\nALONE\r\n"             // lines 5 and 6: a LF alone ends a line too
            "LAST\x1A" "AFTER\r\n");    // line 7: Ctrl-Z ends the file
  struct Case {
    int index;
    std::string name;
  } cases[] = {{0, "NINECHARS"}, {1, "TWENTYCHARAC"}, {2, "BLANKS.MOD  "}, {3, "CRONLY"}, {4, "LF"},
               {5, "ALONE"},     {6, "LAST"},         {7, ""},             {9, ""}};
  for (const auto& c : cases) EXPECT_EQ(app::ReadPlaylistName(c.index), c.name) << c.index;
}

TEST_F(PlaylistLines, DigitKeyStopsTriesTheLineAndReportsAtTheCursor) {
  dir.Write("VLMMODS.DAT", "A.MOD\r\nB.MOD\r\nC.MOD\r\n");
  pc::con::GotoXY(5, 10);
  app::PlayPlaylistLine(4);  // key "5" on a playlist of three lines
  EXPECT_EQ(app::PlaylistIndex, 4);
  EXPECT_EQ(app::Viewer.PlayResultWord, 1);
  EXPECT_EQ(Row(10), "    That Mod Was Not Configured.");
  EXPECT_EQ(pc::con::WhereY(), 11);
  EXPECT_EQ(pc::con::WhereX(), 1);

  pc::con::GotoXY(1, 3);
  pc::con::TextBackground(4);
  app::RestartAfterShell();  // the same line again, with its own message
  EXPECT_EQ(app::PlaylistIndex, 4);
  EXPECT_EQ(Row(3), "That Mod Is Not Available.");
  EXPECT_EQ(pc::Video().color_text[(2 * 80) * 2 + 1] >> 4, 0);  // on background 0
}

TEST_F(PlaylistLines, StartUpReportsNotAMod) {
  dir.Write("VLMMODS.DAT", "MISSING.MOD\r\n");
  pc::con::GotoXY(1, 1);
  app::PlayFirstModule();
  EXPECT_EQ(Row(1), "Not a mod");
  EXPECT_EQ(app::PlaylistIndex, 0);
}

// A file the player refuses under a module's name (more channels than four,
// another tracker's format) takes the path of a module that does not load;
// the same bytes with a four-channel tag play.
TEST_F(PlaylistLines, RefusedModulesAreReportedAsNotLoadable) {
  const std::string four = player_testing::ModuleBytes().Sample(1, 64).Build();
  std::string eight = four;
  eight.replace(formats::mod::kTagOffset, 4, "8CHN");
  std::string six = four;
  six.replace(formats::mod::kTagOffset, 4, "6CHN");
  std::string extended = four;
  extended.replace(0, 17, "Extended Module: ");
  dir.Write("FOUR.MOD", four);
  dir.Write("EIGHT.MOD", eight);
  dir.Write("SIX.MOD", six);
  dir.Write("EXT.MOD", extended);
  dir.Write("VLMMODS.DAT", "EIGHT.MOD\r\nSIX.MOD\r\nEXT.MOD\r\nFOUR.MOD\r\n");
  struct Case {
    int line;
    uint16_t result;
    const char* row;
  } cases[] = {{0, player::kPlayNotLoadable, "That Mod Was Not Configured."},
               {1, player::kPlayNotLoadable, "That Mod Was Not Configured."},
               {2, player::kPlayNotLoadable, "That Mod Was Not Configured."},
               {3, player::kPlayStarted, ""}};
  for (const auto& c : cases) {
    pc::con::ClrScr();
    app::PlayPlaylistLine(c.line);
    EXPECT_EQ(app::Viewer.PlayResultWord, c.result) << c.line;
    EXPECT_EQ(Row(1), c.row) << c.line;
    EXPECT_EQ(player::Flags.Playing, c.result == player::kPlayStarted ? 1 : 0) << c.line;
    player::ModStop();
  }
  // At start-up, the refused first line gets the start-up's message.
  pc::con::ClrScr();
  app::PlayFirstModule();
  EXPECT_EQ(Row(1), "Not a mod");
  EXPECT_EQ(player::Flags.Playing, 0);
}

TEST_F(PlaylistLines, NoSoundLeavesEverythingAlone) {
  app::Viewer.SelectedDevice = player::kNoSound;
  app::PlaylistIndex = 3;
  app::PlayPlaylistLine(7);  // no playlist file: it is not even opened
  EXPECT_EQ(app::PlaylistIndex, 3);
  EXPECT_EQ(Row(1), "");
}

TEST_F(PlaylistLines, AMissingPlaylistEndsTheProgramWithRuntimeError2) {
  try {
    app::PlayPlaylistLine(0);
    FAIL() << "no run-time error";
  } catch (const pc::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 2);
    EXPECT_EQ(exit.report, "Runtime error 002 at 0000:0C12.\r\n");
  }
  EXPECT_EQ(app::PlaylistIndex, 0);  // set before the file is opened
}

}  // namespace
