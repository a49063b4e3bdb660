// Start-up dialogue, the main key loop and the ways out, through whole
// headless runs of the viewer.
#include "app/viewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/catalogue.h"
#include "display/screen.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"

namespace {

using testing_support::Record;
using testing_support::RunViewerWithKeys;
using testing_support::TempDir;
using testing_support::ViewerRun;

// Three entries, each on its own CRLF-ended line.
std::string ThreeEntries() {
  return Record("ONE.ANS", "one", 'A') + "\r\n" + Record("TWO.ANS", "two", 'A') + "\r\n" +
         Record("THREE.ANS", "three", 'A') + "\r\n";
}

// Compares the whole text screen with the image's bytes from offset 6 onward.
bool ShowsImage(const ViewerRun& run, const display::ScreenImage& image) {
  return std::equal(run.video.color_text.begin(), run.video.color_text.begin() + pc::kTextBytes, image.bytes + 6);
}

TEST(DeviceMenu, AcceptsItsFiveLettersInEitherCaseOnly) {
  TempDir dir;
  dir.Write("vlmview.dat", ThreeEntries());
  dir.Write("VLMMODS.DAT", "SONG.MOD\r\n");
  // Every other byte leaves the menu up (Left's scan code is "K").
  ViewerRun ignored = RunViewerWithKeys("x,ENTER,ESC,LEFT,1,q");
  EXPECT_TRUE(ShowsImage(ignored, display::DeviceMenuScreen));
  // No device is chosen while the menu stays up.
  EXPECT_EQ(app::Viewer.SelectedDevice, 0);

  struct Case {
    const char* key;
    int16_t device;
  } cases[] = {{"s", 7}, {"S", 7}, {"d", 11}, {"D", 11}, {"c", 1}, {"C", 1}, {"p", 0}, {"P", 0}};
  for (const auto& c : cases) {
    RunViewerWithKeys(std::string("x,") + c.key + ",ENTER");
    EXPECT_EQ(app::Viewer.SelectedDevice, c.device) << c.key;
    EXPECT_EQ(app::Viewer.DeviceKey, c.key[0]);
    EXPECT_EQ(app::Viewer.SelectedRate, 10000) << c.key;
    // With a device, the rate starts at 10000 and track 1's volume starts at 255.
    EXPECT_EQ(app::Viewer.TrackVolumes[1], 255);
  }
  for (const char* key : {"n", "N"}) {
    // No rate menu; a key ends the logo, and the run ends in the main loop.
    ViewerRun none = RunViewerWithKeys(std::string(key) + ",x");
    // n chooses 255 with rate 0 and volume 0, and skips the rate menu.
    EXPECT_EQ(app::Viewer.SelectedDevice, 255);
    EXPECT_EQ(app::Viewer.SelectedRate, 0);
    EXPECT_EQ(app::Viewer.TrackVolumes[4], 0);
    EXPECT_EQ(none.Text(1, 21, 12), "[?] For Help");
  }
}

TEST(RateMenu, TakesEnterAndOneToFiveOnly) {
  TempDir dir;
  dir.Write("vlmview.dat", ThreeEntries());
  dir.Write("VLMMODS.DAT", "SONG.MOD\r\n");
  // 6, 0, a, ESC and SPACE all leave the rate menu showing.
  ViewerRun waiting = RunViewerWithKeys("c,6,0,a,ESC,SPACE");
  EXPECT_TRUE(ShowsImage(waiting, display::RateMenuScreen));
  struct Case {
    const char* key;
    int16_t rate;
  } cases[] = {{"ENTER", 10000}, {"1", 12000}, {"2", 14000}, {"3", 16000}, {"4", 18000}, {"5", 20000}};
  for (const auto& c : cases) {
    RunViewerWithKeys(std::string("c,x,") + c.key);
    EXPECT_EQ(app::Viewer.SelectedRate, c.rate) << c.key;
  }
}

TEST(StartUp, ModuleThatCannotLoadGivesResultOne) {
  TempDir dir;
  dir.Write("vlmview.dat", ThreeEntries());
  // An empty first playlist line names no module that can load.
  dir.Write("VLMMODS.DAT", "\r\n");
  RunViewerWithKeys("c,ENTER");
  EXPECT_EQ(app::Viewer.PlayResultWord, 1);
}

TEST(MainLoop, ArrowsArriveAsScanCodes) {
  TempDir dir;
  dir.Write("vlmview.dat", ThreeEntries());
  struct Case {
    const char* keys;
    int16_t entry;
  } cases[] = {
      {"DOWN", 2},         {"RIGHT", 2},        {"P", 2},           {"M", 2},      {"p", 1},
      {"m", 1},            {"DOWN,DOWN,UP", 2}, {"DOWN,LEFT", 1},   {"DOWN,H", 1}, {"DOWN,h", 2},
      {"DOWN,DOWN,DOWN", 3}, {"UP", 1},          {"?,DOWN", 2},      {"?,x,DOWN", 2},
  };
  for (const auto& c : cases) {
    RunViewerWithKeys(std::string("n,x,") + c.keys);
    EXPECT_EQ(app::Catalogue.CurrentEntry, c.entry) << c.keys;
  }
}

TEST(MainLoop, HelpScreenClosesOnAnyKey) {
  TempDir dir;
  dir.Write("vlmview.dat", ThreeEntries());
  ViewerRun help = RunViewerWithKeys("n,x,?");
  EXPECT_TRUE(ShowsImage(help, display::HelpScreen));
  ViewerRun f5 = RunViewerWithKeys("n,x,F5");  // scan code 63 is "?"
  EXPECT_TRUE(ShowsImage(f5, display::HelpScreen));
  ViewerRun back = RunViewerWithKeys("n,x,?,ESC");  // ESC closes only the help screen
  EXPECT_EQ(back.exit_code, 0);
  EXPECT_EQ(back.Text(1, 22, 13), "[ESC] To Quit");
  // The first list row is highlighted again after the help screen closes.
  EXPECT_EQ(back.Attr(18, 12), 0x0D);
}

TEST(MainLoop, PageDelayCyclesAtColumn74Row21) {
  TempDir dir;
  dir.Write("vlmview.dat", ThreeEntries());
  const char* expected = "1230";
  std::string keys = "n,x";
  for (int i = 0; i < 4; ++i) {
    // Both cases of A step the delay, and the digit shown goes 1, 2, 3 and then wraps to 0.
    keys += i % 2 ? ",A" : ",a";
    ViewerRun run = RunViewerWithKeys(keys);
    EXPECT_EQ(run.Char(74, 21), expected[i]);
    EXPECT_EQ(run.Attr(74, 21) & 0x0F, 15);
  }
  RunViewerWithKeys("n,x,F7,F7");  // scan code 65 is "A"
  // F7 sends the same scan byte, so two presses give delay 2.
  EXPECT_EQ(app::Viewer.PageDelay, 2);
}

TEST(MainLoop, EscClearsTheScreenAndEndsWithStatusOne) {
  TempDir dir;
  dir.Write("vlmview.dat", ThreeEntries());
  // The DOWN after ESC is never read, because the program has already ended.
  ViewerRun run = RunViewerWithKeys("n,x,DOWN,ESC,DOWN");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.report, "");
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(run.video.color_text[i * 2], ' ');
    ASSERT_EQ(run.video.color_text[i * 2 + 1], 0x07);
  }
  EXPECT_EQ(run.video.cursor_start, 6);
  EXPECT_EQ(run.video.cursor_end, 7);
}

TEST(MainLoop, EnterReadsTheNameBackAndRedrawsForAnyType) {
  TempDir dir;
  // 'Z' matches no known type, so ENTER only redraws the main screen, with the entry still
  // selected.
  dir.Write("vlmview.dat", Record("X.BIN", "odd type", 'Z') + "\r\n");
  ViewerRun run = RunViewerWithKeys("n,x,ENTER");
  EXPECT_EQ(run.Text(1, 21, 12), "[?] For Help");
  EXPECT_EQ(run.Text(18, 12, 5), "X.BIN");
  EXPECT_EQ(run.Attr(18, 12), 0x0D);
}

TEST(RunTimeErrors, MissingOrUnreadableDataFilesStopTheProgram) {
  struct Case {
    const char* name;
    bool catalogue_present, playlist_present, unreadable_catalogue;
    const char* keys;
    int code;
    const char* report;
  } cases[] = {
      {"no playlist", true, false, false, "c,ENTER", 2, "Runtime error 002 at 0000:0C12.\r\n"},
      {"no catalogue", false, true, false, "n,x", 2, "Runtime error 002 at 0000:0A31.\r\n"},
      {"unreadable catalogue", true, true, true, "n,x", 5, "Runtime error 005 at 0000:0A31.\r\n"},
      {"no playlist under no sound", true, false, false, "n,x", 0, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.catalogue_present) dir.Write("vlmview.dat", ThreeEntries());
    if (c.playlist_present) dir.Write("VLMMODS.DAT", "SONG.MOD\r\n");
    // Mode 0 removes read permission, so opening the file fails.
    if (c.unreadable_catalogue) ::chmod("vlmview.dat", 0);
    ViewerRun run = RunViewerWithKeys(c.keys);
    EXPECT_EQ(run.exit_code, c.code) << c.name;
    EXPECT_EQ(run.report, c.report) << c.name;
  }
}

TEST(Playlist, DigitKeyWithADeviceReportsAModuleThatDoesNotLoad) {
  TempDir dir;
  dir.Write("vlmview.dat", ThreeEntries());
  dir.Write("VLMMODS.DAT", "A.MOD\r\nB.MOD\r\n");
  // Key 5 asks for line index 4 of a two-line playlist, and the message goes where the cursor was
  // left, over the first list row.
  ViewerRun run = RunViewerWithKeys("c,ENTER,x,5");
  EXPECT_EQ(run.Text(18, 12, 28), "That Mod Was Not Configured.");
  ViewerRun silent = RunViewerWithKeys("n,x,5");
  // Without sound, the digit does nothing and the first row still shows ONE.ANS.
  EXPECT_EQ(silent.Text(18, 12, 7), "ONE.ANS");
}

}  // namespace
