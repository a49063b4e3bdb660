// A collection as a Linux user makes it: files written with LF line ends,
// read-only pictures, ANSI art that relies on autowrap from the top-left,
// messages that must stay in view, programs that want a cursor and modules
// with control bytes in their sample names. Whole headless runs; the screen
// dump shows the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/catalogue.h"
#include "app/viewer.h"
#include "host/core/headless.h"
#include "host/core/run.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"
#include "tools/lib/mod_writer.h"
#include "formats/pcx_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Record;
using testing_support::TempDir;

// What the screen shows for these code page 437 bytes.
std::u32string Shown(const std::string& bytes) {
  std::string utf8;
  for (char c : bytes) pc::AppendCp437AsUtf8(utf8, static_cast<uint8_t>(c));
  return pc::DecodeUtf8(utf8);
}

struct DumpRun {
  testing_support::ViewerRun end;  // the machine when the run ended
  std::string dump;                // the screen at the script's "dump"

  // `length` cells of a text dump from (col, row), 1-based.
  std::u32string Text(int col, int row, int length) const {
    std::istringstream lines(dump);
    std::string line;
    for (int r = 1; r <= row; ++r) std::getline(lines, line);
    return pc::DecodeUtf8(line).substr(col - 1, length);
  }
};

DumpRun RunAndDump(const std::string& keys) {
  std::string error;
  auto tokens = host::ParseKeyScript(keys, error);
  EXPECT_TRUE(tokens.has_value()) << error;
  fs::remove("screen.dump");
  pc::SetClockMode(pc::ClockMode::kVirtual);
  host::HeadlessHost headless(tokens.value_or(std::vector<host::KeyToken>{}), "screen.dump");
  host::RunOutcome outcome = host::RunProgram(headless);
  DumpRun run;
  run.end.exit_code = outcome.exit_code;
  run.end.report = outcome.report;
  run.end.video = pc::Video();
  std::ifstream in("screen.dump", std::ios::binary);
  run.dump.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

std::string Module(const std::vector<std::string>& sample_names) {
  tools::ModModule m;
  for (size_t i = 0; i < sample_names.size(); ++i) {
    m.samples[i].name = sample_names[i];
    m.samples[i].data.assign(64, 10);
  }
  m.orders = {0};
  m.patterns.resize(1);
  std::vector<uint8_t> bytes = tools::EncodeMod(m);
  return std::string(bytes.begin(), bytes.end());
}

std::string Pcx(uint8_t red) {
  formats::pcx::Picture picture;
  picture.pixels.assign(320 * 200, 1);
  picture.palette[3] = red;
  std::vector<uint8_t> bytes = formats::pcx::EncodePcx(picture);
  return std::string(bytes.begin(), bytes.end());
}

TEST(OwnCollection, LfOnlyCatalogueListsEveryEntry) {
  TempDir dir;
  std::string catalogue;
  for (int i = 1; i <= 9; ++i) catalogue += Record("PAGE" + std::to_string(i) + ".ANS", "page", 'A') + "\n";
  dir.Write("vlmview.dat", catalogue);
  DumpRun first_page = RunAndDump("n,x,dump");
  EXPECT_EQ(app::Catalogue.EntryCount, 9);
  for (int row = 1; row <= 7; ++row) {
    EXPECT_EQ(first_page.Text(18, 11 + row, 17), Shown("PAGE" + std::to_string(row) + ".ANS   page ")) << row;
  }
  DumpRun last = RunAndDump("n,x,DOWN,DOWN,DOWN,DOWN,DOWN,DOWN,DOWN,DOWN,dump");
  EXPECT_EQ(last.Text(18, 13, 9), Shown("PAGE9.ANS"));
  EXPECT_EQ(last.Text(18, 14, 47), Shown(std::string(47, ' ')));  // no stray one-letter entry
}

// Line 1 of an LF-only playlist plays at start-up and on "1", line 2 on "2":
// the bars page lists the samples of the module playing.
TEST(OwnCollection, LfOnlyPlaylistPlaysEveryDigit) {
  TempDir dir;
  dir.Write("vlmview.dat", Record("A.ANS", "a", 'A') + "\n");
  dir.Write("VLMMODS.DAT", "ONE.MOD\nTWO.MOD\n");
  dir.Write("ONE.MOD", Module({"first module"}));
  dir.Write("TWO.MOD", Module({"second module"}));
  struct Case {
    const char* keys;
    const char* sample;
  } cases[] = {{"", "first module"}, {",1", "first module"}, {",2", "second module"}, {",2,1", "first module"}};
  for (const auto& c : cases) {
    DumpRun run = RunAndDump(std::string("c,ENTER,x") + c.keys + ",m,wait:20,dump,SPACE,ESC");
    EXPECT_EQ(app::Viewer.PlayResultWord, 0) << c.keys;
    const std::string sample = c.sample;
    EXPECT_EQ(run.Text(1, 1, static_cast<int>(sample.size()) + 1), Shown(sample + " ")) << c.keys;
  }
}

TEST(OwnCollection, ReadOnlyPictureIsShown) {
  TempDir dir;
  dir.Write("vlmview.dat", Record("RO.PCX", "a read-only picture", 'P') + "\r\n");
  dir.Write("RO.PCX", Pcx(252));
  fs::permissions("RO.PCX", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  DumpRun run = RunAndDump("n,x,ENTER,dump,SPACE,ESC");
  EXPECT_EQ(run.end.exit_code, 1) << run.end.report;  // ESC in the main loop, not a run-time error
  const std::string header = "P6\n320 200\n255\n";
  ASSERT_EQ(run.dump.size(), header.size() + 320 * 200 * 3);
  // Every pixel is entry 1 of the picture's palette: pure red.
  std::string first = run.dump.substr(header.size(), 3);
  EXPECT_GE(static_cast<uint8_t>(first[0]), 0xF0);
  EXPECT_EQ(first.substr(1), std::string(2, '\0'));
  EXPECT_EQ(run.dump.substr(run.dump.size() - 3), first);
}

// A page without a clear, 100 characters long: 80 on row 1 by autowrap,
// the rest on row 2.
TEST(OwnCollection, AnsiPageStartsAtTheTopLeftOfAClearScreen) {
  TempDir dir;
  dir.Write("vlmview.dat", Record("WRAP.ANS", "wraps", 'A') + "\r\n");
  std::string page;
  for (int i = 0; i < 10; ++i) page += "0123456789";
  dir.Write("WRAP.ANS", page);
  DumpRun run = RunAndDump("n,x,ENTER,wait:1000,dump,SPACE,ESC");
  EXPECT_EQ(run.Text(1, 1, 80), Shown(page.substr(0, 80)));
  EXPECT_EQ(run.Text(1, 2, 80), Shown(page.substr(80) + std::string(60, ' ')));
}

// Each way of leaving the driver inside a sequence, then a page of plain text.
TEST(OwnCollection, PageAfterAnInterruptedSequenceIsDrawnWhole) {
  TempDir dir;
  std::string endless = "\x1b[";
  for (int i = 0; i < 3000; ++i) endless += "1;";
  dir.Write("vlmview.dat", Record("CUT.ANS", "stopped mid-sequence", 'A') + Record("PIC.PCX", "picture", 'P') +
                               Record("NEXT.ANS", "plain text", 'A') + "\r\n");
  dir.Write("CUT.ANS", endless + "31mX");
  dir.Write("PIC.PCX", Pcx(100));
  dir.Write("NEXT.ANS", "HELLO");
  struct Case {
    const char* keys;
  } cases[] = {
      {"n,x,ENTER,wait:5,SPACE,DOWN,DOWN,ENTER,wait:100,dump,SPACE,ESC"},  // a key stops CUT.ANS
      {"n,x,DOWN,ENTER,ESC,DOWN,ENTER,wait:100,dump,SPACE,ESC"},           // ESC closes the picture
  };
  for (const auto& c : cases) {
    DumpRun run = RunAndDump(c.keys);
    EXPECT_EQ(run.Text(1, 1, 80), Shown("HELLO" + std::string(75, ' '))) << c.keys;
  }
}

// The message of a start-up whose first module fails stays in view until a
// key (which then ends the intro) or 3 seconds.
TEST(OwnCollection, StartUpMessageStaysInView) {
  TempDir dir;
  dir.Write("vlmview.dat", Record("A.ANS", "a", 'A') + "\r\n");
  dir.Write("VLMMODS.DAT", "MISSING.MOD\r\n");
  DumpRun held = RunAndDump("c,ENTER,wait:1000,dump,x");
  EXPECT_EQ(held.Text(1, 1, 10), Shown("Not a mod "));
  EXPECT_EQ(held.end.Text(1, 21, 12), "[?] For Help");  // the key went on to the intro

  DumpRun later = RunAndDump("c,ENTER,wait:3500,dump");
  EXPECT_NE(later.Text(1, 1, 9), Shown("Not a mod"));
}

TEST(OwnCollection, RestartMessageAfterTheShellStaysInView) {
  TempDir dir;
  ::setenv("SHELL", "/bin/sh", 1);
  dir.Write("vlmview.dat", Record("A.ANS", "a", 'A') + "\r\n");
  dir.Write("VLMMODS.DAT", "MISSING.MOD\r\n");
  DumpRun run = RunAndDump("c,ENTER,x,S,ENTER,e,x,i,t,ENTER,wait:1000,dump,x");
  EXPECT_NE(run.dump.find("That Mod Is Not Available."), std::string::npos) << run.dump;
  EXPECT_EQ(run.end.exit_code, 0);
}

TEST(OwnCollection, ControlBytesInSampleNamesShowAsGlyphs) {
  TempDir dir;
  dir.Write("vlmview.dat", Record("A.ANS", "a", 'A') + "\r\n");
  dir.Write("VLMMODS.DAT", "CTRL.MOD\r\n");
  const std::string names[] = {"A\rB\nC\x07", "\x08\x09\x1b[2J\x0c", std::string("\x01\x1f end")};
  dir.Write("CTRL.MOD", Module({names[0], names[1], names[2]}));
  DumpRun run = RunAndDump("c,ENTER,x,m,wait:20,dump,SPACE,ESC");
  EXPECT_EQ(run.Text(1, 1, 8), Shown(names[0] + "  "));
  EXPECT_EQ(run.Text(41, 1, 9), Shown(names[1] + "  "));
  EXPECT_EQ(run.Text(1, 2, 8), Shown(names[2] + "  "));
  EXPECT_EQ(run.Text(1, 3, 80), Shown(std::string(80, ' ')));
}

}  // namespace
