/*
 * Tests the ANSI console driver by writing byte scripts through pc::ansi::Write and then reading
 * the emulated video's colour text memory, cursor and blink flag. Each test starts from a reset
 * machine on the virtual clock, where the default attribute is 0x07. A table of DrawCase scripts
 * checks one cell and the final cursor. Further tests cover scrolling, sequences split into single
 * bytes, iCE colours, graphics and monochrome modes, the CON device, echoed input, and whole art
 * files from the corpus.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "tests/support/corpus.h"

namespace {

// Text memory holds two bytes per cell, the character then the attribute, in 80-column rows: col
// 3, row 1 is byte (1*80+3)*2 = 166.
uint8_t CharAt(int col, int row) { return pc::Video().color_text[(row * 80 + col) * 2]; }
uint8_t AttrAt(int col, int row) { return pc::Video().color_text[(row * 80 + col) * 2 + 1]; }

class AnsiTest : public ::testing::Test {
 protected:
  // Each test begins from a fresh machine, so cursor, attribute and saved cursor cannot carry over
  // from an earlier test.
  void SetUp() override {
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
  }
};

// A script of output bytes and one cell it must leave, with the cursor after it.
struct DrawCase {
  const char* name;
  std::string bytes;
  int col, row;  // 0-based cell to check
  // The expected character byte and attribute byte of that cell.
  uint8_t ch, attr;
  // The expected 0-based cursor after the whole script has been written.
  int cursor_col, cursor_row;
};

class AnsiDrawTest : public AnsiTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(AnsiDrawTest, LeavesTheCellAndCursor) {
  const DrawCase& c = GetParam();
  pc::ansi::Write(c.bytes);
  EXPECT_EQ(CharAt(c.col, c.row), c.ch);
  EXPECT_EQ(AttrAt(c.col, c.row), c.attr);
  EXPECT_EQ(pc::Video().cursor_col, c.cursor_col);
  EXPECT_EQ(pc::Video().cursor_row, c.cursor_row);
}

// Worked cases: ESC[5;10H is 1-based row;col, so X lands at col 9, row 4. ESC[99;99H clamps to the
// last cell; writing X there wraps, which scrolls the screen, so X ends up on row 23 and the
// cursor on col 0, row 24. Attribute 1;33;44 gives blue background 0x10 plus bold yellow 0x0E,
// which is 0x1E. In ManyParameters the 33 is the twentieth parameter, so only bold applies:
// 0x07|0x08 = 0x0F.
INSTANTIATE_TEST_SUITE_P(
    Scripts, AnsiDrawTest,
    ::testing::Values(
        DrawCase{"Plain", "AB", 1, 0, 'B', 0x07, 2, 0},
        DrawCase{"Position", "\x1b[5;10HX", 9, 4, 'X', 0x07, 10, 4},
        DrawCase{"PositionF", "\x1b[3;2fX", 1, 2, 'X', 0x07, 2, 2},
        DrawCase{"PositionDefaults", "abc\x1b[HX", 0, 0, 'X', 0x07, 1, 0},
        DrawCase{"PositionClampsAndWrapScrolls", "\x1b[99;99HX", 79, 23, 'X', 0x07, 0, 24},
        DrawCase{"Up", "\x1b[10;10H\x1b[3AX", 9, 6, 'X', 0x07, 10, 6},
        DrawCase{"UpStopsAtTop", "\x1b[2;1H\x1b[9AX", 0, 0, 'X', 0x07, 1, 0},
        DrawCase{"DownDefaultOne", "\x1b[BX", 0, 1, 'X', 0x07, 1, 1},
        DrawCase{"Right", "\x1b[79CX", 79, 0, 'X', 0x07, 0, 1},
        DrawCase{"LeftStops", "ab\x1b[5DX", 0, 0, 'X', 0x07, 1, 0},
        DrawCase{"SaveRestore", "\x1b[4;4H\x1b[s\x1b[20;20H\x1b[uX", 3, 3, 'X', 0x07, 4, 3},
        DrawCase{"BoldYellowOnBlue", "\x1b[1;33;44mX", 0, 0, 'X', 0x1E, 1, 0},
        DrawCase{"BlinkRed", "\x1b[5;31mX", 0, 0, 'X', 0x84, 1, 0},
        DrawCase{"BoldKeptAcrossColour", "\x1b[1m\x1b[32mX", 0, 0, 'X', 0x0A, 1, 0},
        DrawCase{"ResetEmpty", "\x1b[1;5;46m\x1b[mX", 0, 0, 'X', 0x07, 1, 0},
        DrawCase{"Reverse", "\x1b[7mX", 0, 0, 'X', 0x70, 1, 0},
        DrawCase{"Concealed", "\x1b[34;8mX", 0, 0, 'X', 0x00, 1, 0},
        DrawCase{"EraseScreenHomes", "xyz\x1b[44m\x1b[2J", 1, 0, ' ', 0x17, 0, 0},
        DrawCase{"EraseToLineEnd", "abcdef\x1b[3D\x1b[K", 3, 0, ' ', 0x07, 3, 0},
        DrawCase{"EraseLineKeepsStart", "abcdef\x1b[3D\x1b[K", 2, 0, 'c', 0x07, 3, 0},
        DrawCase{"WrapAt80ThenCrLfLeavesABlankRow", std::string(80, '=') + "\r\nX", 0, 2, 'X', 0x07, 1, 2},
        DrawCase{"WrapOff", "\x1b[=7l" + std::string(80, '=') + "X", 79, 0, 'X', 0x07, 79, 0},
        DrawCase{"WrapBackOn", "\x1b[?7l\x1b[?7h" + std::string(80, '=') + "X", 0, 1, 'X', 0x07, 1, 1},
        DrawCase{"ControlGlyphs", std::string("\x01\x04\x1f", 3), 2, 0, 0x1F, 0x07, 3, 0},
        DrawCase{"NulIsAGlyph", std::string("\0Y", 2), 1, 0, 'Y', 0x07, 2, 0},
        DrawCase{"CtrlZDrawsNothing", "a\x1a" "b", 1, 0, 'b', 0x07, 2, 0},
        DrawCase{"BackspaceDoesNotErase", "ab\b", 1, 0, 'b', 0x07, 1, 0},
        DrawCase{"Tab", "ab\tX", 8, 0, 'X', 0x07, 9, 0},
        DrawCase{"CrLf", "ab\r\nX", 0, 1, 'X', 0x07, 1, 1},
        DrawCase{"LoneEscIsAGlyph", "\x1bXa", 1, 0, 'X', 0x07, 3, 0},
        DrawCase{"UnknownFinalIgnored", "\x1b[2LX", 0, 0, 'X', 0x07, 1, 0},
        DrawCase{"IntermediateIgnored", "\x1b[1 qX", 0, 0, 'X', 0x07, 1, 0},
        DrawCase{"HugeParameters", "\x1b[99999999999999;99999999999999999HX", 79, 23, 'X', 0x07, 0, 24},
        // Parameters past the sixteenth are dropped.
        DrawCase{"ManyParameters", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;33mX", 0, 0, 'X', 0x0F, 1, 0},
        DrawCase{"KeyRedefinitionSkipped", "\x1b[0;59;\"dir\";13pX", 0, 0, 'X', 0x07, 1, 0},
        DrawCase{"UnclosedQuoteEndsAtControl", "\x1b[\"abc\r\nX", 0, 1, 'X', 0x07, 1, 1},
        DrawCase{"ControlBreaksSequence", "\x1b[3\nX", 0, 1, 'X', 0x07, 1, 1},
        DrawCase{"IceColoursUnknownIgnored", "\x1b[?33hX", 0, 0, 'X', 0x07, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ESC[25;1H puts "bottom" on the last row. The line feed there scrolls everything up one row, and
// the new bottom row takes the current attribute: red background 0x40 plus grey 0x07 = 0x47.
TEST_F(AnsiTest, LineFeedOnTheLastRowScrollsTheScreen) {
  pc::ansi::Write("top\x1b[25;1Hbottom\x1b[41m\n");
  EXPECT_EQ(CharAt(0, 23), 'b');
  EXPECT_EQ(CharAt(0, 0), ' ');  // "top" scrolled away
  EXPECT_EQ(CharAt(0, 24), ' ');
  EXPECT_EQ(AttrAt(0, 24), 0x47);
  EXPECT_EQ(pc::Video().cursor_row, 24);
}

TEST_F(AnsiTest, SequencesMaySplitAnywhere) {
  // Each byte is written in its own call, so the parser must keep its state between calls. 1;35 is
  // bold magenta 0x08|0x05 = 0x0D, at 0-based cell (39,11).
  for (char c : std::string("\x1b[12;40H\x1b[1;35mZ")) pc::ansi::Write(static_cast<uint8_t>(c));
  EXPECT_EQ(CharAt(39, 11), 'Z');
  EXPECT_EQ(AttrAt(39, 11), 0x0D);
}

TEST_F(AnsiTest, StatusRequestsAndModeSetsChangeNothingOutside) {
  // A cursor-position request queues no reply key, and the ESC[= mode sets leave video mode 3
  // alone.
  pc::ansi::Write("\x1b[6n\x1b[=13h\x1b[=0h");
  EXPECT_FALSE(pc::KeyQueued());
  EXPECT_EQ(pc::Video().mode, 3);
}

// iCE colours: ESC [ ? 33 h turns the VGA's blink bit off (bright
// backgrounds), ESC [ ? 33 l back on; without '?' it is no such mode.
TEST_F(AnsiTest, IceColoursSwitchTheBlinkBit) {
  struct Case {
    const char* bytes;
    bool blink;
  };
  // 33 still counts when it appears among several ? parameters. Without '?', or with '=', it is
  // ignored, and ?3h is a different mode. Resetting attributes and erasing the screen leaves blink
  // off.
  for (const Case& c : {Case{"\x1b[?33h", false}, Case{"\x1b[?33hX\x1b[?33l", true}, Case{"\x1b[?7;33h", false},
                        Case{"\x1b[33h", true}, Case{"\x1b[=33h", true}, Case{"\x1b[?3h", true},
                        Case{"\x1b[?33hX\x1b[0m\x1b[2J", false}}) {
    // The blink flag survives writes, so each case needs its own reset.
    pc::ResetMachine();
    pc::ansi::Write(c.bytes);
    EXPECT_EQ(pc::Video().blink, c.blink) << c.bytes + 1;
  }
  // Split anywhere, as a page typed byte by byte is.
  pc::ResetMachine();
  for (char b : std::string("\x1b[?33h")) pc::ansi::Write(static_cast<uint8_t>(b));
  EXPECT_FALSE(pc::Video().blink);
  // Bit 7 of what the driver draws stays in memory as it was: only its meaning changes.
  pc::ansi::Write("\x1b[5;41mB");
  // 5;41 stores blink 0x80 + red background 0x40 + grey 0x07 = 0xC7, whether or not the blink flag
  // is set.
  EXPECT_EQ(AttrAt(0, 0), 0xC7);
  // A mode set, as every page's end makes, puts blink back on.
  pc::BiosSetVideoMode(3);
  EXPECT_TRUE(pc::Video().blink);
  // A machine reset restores blink as well, even after the BIOS has turned it off.
  pc::BiosSetBlink(false);
  pc::ResetMachine();
  EXPECT_TRUE(pc::Video().blink);
}

TEST_F(AnsiTest, GraphicsModeDrawsNoGlyphsButMovesTheCursor) {
  // In mode 0x13 the text memory must stay exactly as it was and the graphics memory all zero.
  // ESC[2J homes the cursor, and the two line feeds still move it to row 2.
  pc::BiosSetVideoMode(0x13);
  auto text = pc::Video().color_text;
  pc::ansi::Write("hello\x1b[2J\n\n");
  EXPECT_EQ(pc::Video().color_text, text);
  for (uint8_t p : pc::Video().graphics) ASSERT_EQ(p, 0);
  EXPECT_EQ(pc::Video().cursor_row, 2);
}

TEST_F(AnsiTest, MonochromeModeDrawsIntoItsOwnMemory) {
  // Mode 7 draws into mono_text, so colour text cell 0 keeps its blank.
  pc::BiosSetVideoMode(7);
  pc::ansi::Write("M");
  EXPECT_EQ(pc::Video().mono_text[0], 'M');
  EXPECT_EQ(pc::Video().color_text[0], ' ');
}

TEST_F(AnsiTest, ConsoleDeviceOpensByNameAndWritesThroughTheDriver) {
  pc::dos::ConsoleDevice con;
  // Before Open, writes fail with kInvalidHandle. Only the name CON, in any case, opens. ESC [ C
  // moves one cell right, so Q lands at col 1. A second Close fails again.
  EXPECT_EQ(con.Write('x'), pc::kInvalidHandle);
  EXPECT_EQ(con.Open("NUL"), pc::kFileNotFound);
  EXPECT_EQ(con.Open("CONX"), pc::kFileNotFound);
  ASSERT_EQ(con.Open("con"), 0);
  EXPECT_EQ(con.Write(27), 0);
  EXPECT_EQ(con.Write('['), 0);
  EXPECT_EQ(con.Write('C'), 0);
  EXPECT_EQ(con.Write('Q'), 0);
  EXPECT_EQ(CharAt(1, 0), 'Q');
  EXPECT_EQ(con.Close(), 0);
  EXPECT_EQ(con.Close(), pc::kInvalidHandle);
}

TEST_F(AnsiTest, CharacterInputEchoesTheKey) {
  // An extended key reads as 0 followed by its scan code. The 0 is returned but not echoed, which
  // leaves the scan code for ReadKeyByte.
  pc::PushKey('k');
  pc::PushExtendedKey(pc::kScanUp);
  EXPECT_EQ(pc::dos::ReadCharWithEcho(), 'k');
  EXPECT_EQ(CharAt(0, 0), 'k');
  EXPECT_EQ(pc::dos::ReadCharWithEcho(), 0);
  EXPECT_EQ(pc::Video().cursor_col, 1);  // the 0 is not echoed
  EXPECT_EQ(pc::ReadKeyByte(), pc::kScanUp);
}

std::filesystem::path CorpusDir() { return testing_support::CorpusPath("ans"); }

std::string ScreenText() {
  std::string s;
  // All 2000 = 80*25 character bytes in row order, attributes left out.
  for (int i = 0; i < 2000; ++i) s += static_cast<char>(CharAt(i % 80, i / 80));
  return s;
}

// Real scene art: everything up to the first Ctrl-Z, as the page viewer types it.
TEST_F(AnsiTest, RealArtDrawsWithinTheScreen) {
  VELMORA_NEED_CORPUS("ans");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir())) {
    SCOPED_TRACE(entry.path().filename().string());
    pc::ResetMachine();
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t drawn = 0;
    for (char c : bytes) {
      // Byte 26 (Ctrl-Z) ends the art. Anything after it, such as a SAUCE record, is never drawn,
      // which the find below checks.
      if (c == 26) break;
      pc::ansi::Write(static_cast<uint8_t>(c));
      // Checked after every byte: no sequence may leave the cursor off the 80x25 screen.
      ASSERT_LT(pc::Video().cursor_col, 80);
      ASSERT_LT(pc::Video().cursor_row, 25);
      ++drawn;
    }
    ASSERT_GT(drawn, 0u);
    std::string screen = ScreenText();
    EXPECT_EQ(screen.find("SAUCE00"), std::string::npos);
    EXPECT_EQ(screen.find('\x1b'), std::string::npos) << "a sequence leaked onto the screen";
    // The file must leave at least one non-blank character on screen.
    EXPECT_NE(screen.find_first_not_of(' '), std::string::npos);
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
