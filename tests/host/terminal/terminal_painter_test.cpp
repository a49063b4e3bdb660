// What the terminal front end sends to draw frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "host/terminal/terminal_painter.h"
#include "pc/video.h"
#include "tests/support/sgr.h"

namespace {

using host::TerminalPainter;
using testing_support::SgrParameters;

constexpr uint8_t kHiddenCursor = 0x20;

// A blank 07h text screen with the standard palette and the cursor hidden.
std::unique_ptr<pc::VideoState> BlankFrame() {
  pc::ResetVideo();
  auto frame = std::make_unique<pc::VideoState>(pc::Video());
  frame->cursor_start = kHiddenCursor;
  return frame;
}

void Put(pc::VideoState& frame, int col, int row, uint8_t ch, uint8_t attr) {
  frame.color_text[((row - 1) * 80 + col - 1) * 2] = ch;
  frame.color_text[((row - 1) * 80 + col - 1) * 2 + 1] = attr;
}

TEST(TerminalPainter, SendsOnlyTheCellThatChanged) {
  auto frame = BlankFrame();
  TerminalPainter painter;
  EXPECT_FALSE(painter.Paint(*frame, true).empty());
  EXPECT_EQ(painter.Paint(*frame, true), "");

  // Yellow on blue: DAC registers 62 and 1, six bits widened to eight.
  Put(*frame, 5, 3, 'A', 0x1E);
  EXPECT_EQ(painter.Paint(*frame, true), "\x1b[3;5H\x1b[38;2;255;255;85;48;2;0;0;170mA");

  // The next cell in the same colours needs neither a move nor a colour.
  Put(*frame, 6, 3, 0xDB, 0x1E);
  Put(*frame, 7, 3, 0x01, 0x1E);
  EXPECT_EQ(painter.Paint(*frame, true), "█☺");
}

TEST(TerminalPainter, ColoursComeThroughTheDac) {
  auto frame = BlankFrame();
  Put(*frame, 1, 1, 'x', 0x0D);
  Put(*frame, 2, 1, 'y', 0x0F);
  TerminalPainter painter;
  painter.Paint(*frame, true);
  // Light magenta shows register 61; a fade that dims it repaints that cell only.
  frame->dac[61 * 3 + 0] = 32;
  frame->dac[61 * 3 + 1] = 0;
  frame->dac[61 * 3 + 2] = 1;
  EXPECT_EQ(painter.Paint(*frame, true), "\x1b[1;1H\x1b[38;2;130;0;4mx");
}

TEST(TerminalPainter, BlinkingTextShowsInItsBackgroundWhenOff) {
  auto frame = BlankFrame();
  Put(*frame, 10, 2, 'B', 0x9F);  // blinking white on blue
  TerminalPainter painter;
  painter.Paint(*frame, true);
  EXPECT_EQ(painter.Paint(*frame, false), "\x1b[2;10H\x1b[38;2;0;0;170;48;2;0;0;170mB");
  EXPECT_EQ(painter.Paint(*frame, true), "\x1b[2;10H\x1b[38;2;255;255;255mB");
}

// iCE colours: with the blink bit off, bit 7 is a bright background that
// never blinks; the frame turning it back on repaints the cell.
TEST(TerminalPainter, IceColoursShowBrightBackgrounds) {
  auto frame = BlankFrame();
  Put(*frame, 10, 2, 'B', 0x9F);  // white on blue, blinking
  frame->blink = false;
  TerminalPainter painter;
  painter.Paint(*frame, true);
  Put(*frame, 11, 2, 'C', 0xCF);
  EXPECT_EQ(painter.Paint(*frame, false), "\x1b[2;11H\x1b[38;2;255;255;255;48;2;255;85;85mC");
  frame->blink = true;
  EXPECT_EQ(painter.Paint(*frame, true), "\x1b[2;10H\x1b[48;2;0;0;170mB\x1b[48;2;170;0;0mC");

  TerminalPainter sixteen(host::TerminalColors{host::ColorDepth::k16}, host::PictureMode::kHalfBlocks, false);
  frame->blink = false;
  std::string out = sixteen.Paint(*frame, false);
  EXPECT_TRUE(SgrParameters(out).count(104)) << out;  // bright blue background
  EXPECT_TRUE(SgrParameters(out).count(101)) << out;  // bright red background
}

TEST(TerminalPainter, CursorFollowsTheFrame) {
  auto frame = BlankFrame();
  TerminalPainter painter;
  std::string first = painter.Paint(*frame, true);
  EXPECT_NE(first.find("\x1b[?25l"), std::string::npos);

  frame->cursor_start = 6;
  frame->cursor_end = 7;
  frame->cursor_col = 3;
  frame->cursor_row = 20;
  EXPECT_EQ(painter.Paint(*frame, true), "\x1b[21;4H\x1b[3 q\x1b[?25h");
  frame->cursor_col = 4;
  EXPECT_EQ(painter.Paint(*frame, true), "\x1b[21;5H");
  frame->cursor_start = 0;  // full block
  EXPECT_EQ(painter.Paint(*frame, true), "\x1b[1 q\x1b[?25h");
  frame->cursor_start = kHiddenCursor;
  EXPECT_EQ(painter.Paint(*frame, true), "\x1b[?25l");
}

TEST(TerminalPainter, Mode13hIsDrawnInHalfBlocks) {
  auto frame = BlankFrame();
  frame->mode = 0x13;
  frame->graphics.fill(0);
  // The top-left cell: upper 4x4 pixels in colour 4 (red), lower ones black.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) frame->graphics[y * 320 + x] = 4;
  auto cells = TerminalPainter::Compose(*frame, true);
  EXPECT_EQ(cells[0].character, 223);  // ▀
  EXPECT_EQ(cells[0].foreground, 0xAA0000u);
  EXPECT_EQ(cells[0].background, 0x000000u);
  EXPECT_EQ(cells[1].foreground, 0x000000u);
}

TEST(TerminalPainter, DrawsNothingOutsideASmallTerminal) {
  auto frame = BlankFrame();
  TerminalPainter painter;
  painter.SetSize(40, 10);
  painter.Paint(*frame, true);
  Put(*frame, 41, 1, 'x', 0x07);
  Put(*frame, 1, 11, 'y', 0x07);
  EXPECT_EQ(painter.Paint(*frame, true), "");
}

TEST(TerminalPainter, TheScreenIsCentredInALargerTerminal) {
  auto frame = BlankFrame();
  Put(*frame, 1, 1, 'a', 0x07);
  Put(*frame, 80, 25, 'z', 0x07);
  TerminalPainter painter;
  painter.SetSize(100, 30);
  std::string out = painter.Paint(*frame, true);
  // Ten columns spare on each side, two rows above and three below.
  EXPECT_EQ(out.find("\x1b[3;11H\x1b[38;2;170;170;170;48;2;0;0;0ma"), out.find("\x1b[3;11H"));
  static const std::regex move("\x1b\\[([0-9]+);([0-9]+)H");
  int moves = 0;
  for (std::sregex_iterator it(out.begin(), out.end(), move), end; it != end; ++it, ++moves) {
    int row = std::stoi((*it)[1]), col = std::stoi((*it)[2]);
    EXPECT_TRUE(row >= 3 && row <= 27 && col >= 11 && col <= 90) << row << ';' << col;
  }
  EXPECT_GE(moves, 25);
  EXPECT_NE(out.find("\x1b[27;11H"), std::string::npos);
}

TEST(TerminalPainter, ASmallTerminalSaysHowLargeItMustBeUntilItIs) {
  auto frame = BlankFrame();
  Put(*frame, 1, 1, 'Q', 0x07);
  TerminalPainter painter;
  painter.SetSize(80, 23);
  std::string message = painter.Paint(*frame, true);
  EXPECT_NE(message.find("\x1b[11;25HMake the terminal at least 80x25"), std::string::npos) << message;
  EXPECT_NE(message.find("\x1b[12;32H(it is 80x23 now)"), std::string::npos) << message;
  EXPECT_EQ(message.find('Q'), std::string::npos);
  Put(*frame, 2, 1, 'R', 0x07);
  EXPECT_EQ(painter.Paint(*frame, true), "");

  // A message wider than the terminal wraps at blanks, each line centred; a
  // word wider than the terminal is cut.
  painter.SetSize(20, 6);
  EXPECT_NE(painter.Paint(*frame, true).find("\x1b[2;1HMake the terminal at\x1b[3;5Hleast 80x25\x1b[4;3H(it is 20x6 now)"),
            std::string::npos);
  painter.SetSize(5, 8);
  EXPECT_NE(painter.Paint(*frame, true).find("\x1b[1;1HMake\x1b[2;2Hthe\x1b[3;1Htermi\x1b[4;2Hnal"), std::string::npos);

  painter.SetSize(80, 25);
  std::string screen = painter.Paint(*frame, true);
  EXPECT_EQ(screen.rfind("\x1b[0m\x1b[2J", 0), 0u) << "the message is cleared away";
  EXPECT_NE(screen.find("QR"), std::string::npos);
}

// 80x24 (xterm's own default): the screen without its last row, and a mark
// at the right of the row above that says so.
TEST(TerminalPainter, OneRowShortLeavesOffTheLastRowWithAMark) {
  auto frame = BlankFrame();
  Put(*frame, 1, 1, 'T', 0x07);
  Put(*frame, 1, 24, 'U', 0x07);
  Put(*frame, 1, 25, 'V', 0x07);
  frame->cursor_start = 6, frame->cursor_col = 0, frame->cursor_row = 24;
  TerminalPainter painter;
  painter.SetSize(80, 24);
  std::string out = painter.Paint(*frame, true);
  EXPECT_NE(out.find("\x1b[1;1H"), std::string::npos);
  EXPECT_NE(out.find('T'), std::string::npos);
  EXPECT_NE(out.find('U'), std::string::npos);
  EXPECT_EQ(out.find('V'), std::string::npos) << "the hidden row was drawn";
  EXPECT_EQ(out.find("\x1b[25;"), std::string::npos) << "something below the terminal";
  // The arrow's width differs between terminals: the cursor is placed anew after it.
  EXPECT_NE(out.find(" \xe2\x86\x93\x1b[24;67H 1 row hidden "), std::string::npos) << out.substr(out.size() - 120);
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos) << "a cursor in the hidden row shown";
  painter.SetSize(80, 25);
  out = painter.Paint(*frame, true);
  EXPECT_NE(out.find('V'), std::string::npos);
  EXPECT_EQ(out.find("row hidden"), std::string::npos);
}

// Reset, bold, not bold, blink and not (bright backgrounds), reverse (symbol
// art inverts cells) and the eight colours: no 90-97, 100-107, 256 or 24-bit
// colours.
bool OnlyLinuxConsoleCodes(const std::set<int>& codes) {
  for (int code : codes) {
    bool known = code == 0 || code == 1 || code == 5 || code == 7 || code == 22 || code == 25 || code == 27;
    if (!known && !(code >= 30 && code <= 37) && !(code >= 40 && code <= 47)) return false;
  }
  return true;
}

TEST(TerminalPainter, TheLinuxConsoleGetsOnlyItsOwnColourCodes) {
  // libchafa reads TERM for the codes of its symbol art.
  const char* term = std::getenv("TERM");
  const std::string saved_term = term ? term : "";
  ::setenv("TERM", "linux", 1);
  std::string error;
  auto colors = host::DetectTerminalColors("linux", nullptr, nullptr, error);
  ASSERT_TRUE(colors.has_value());
  auto frame = BlankFrame();
  for (int attr = 0; attr < 256; ++attr) Put(*frame, 1 + attr % 80, 1 + attr / 80, 'x', static_cast<uint8_t>(attr));
  TerminalPainter painter(*colors, host::PictureMode::kSymbols, true);
  std::string text = painter.Paint(*frame, true);
  auto codes = SgrParameters(text);
  EXPECT_TRUE(OnlyLinuxConsoleCodes(codes)) << testing::PrintToString(codes);
  EXPECT_TRUE(codes.count(1) && codes.count(22) && codes.count(37) && codes.count(47));

  // iCE colours (blink off): the backgrounds 8-15 as 0-7 with the blink bit.
  struct Background {
    uint8_t attr;
    const char* sgr;
  };
  for (Background b : {Background{0x8F, "5;40mx"}, Background{0xCF, "5;41mx"}, Background{0xEF, "5;43mx"},
                       Background{0xFF, "5;47mx"}, Background{0x7F, "25;47mx"}, Background{0x4F, "25;41mx"}}) {
    SCOPED_TRACE(b.attr);
    auto ice = BlankFrame();
    ice->blink = false;
    Put(*ice, 10, 5, 'x', b.attr);
    const std::string out = TerminalPainter(*colors, host::PictureMode::kSymbols, true).Paint(*ice, true);
    EXPECT_NE(out.find(b.sgr), std::string::npos) << testing::PrintToString(out.substr(out.find('x') - 20, 21));
  }

  // A picture of every colour, as symbol art.
  frame->mode = 0x13;
  for (int i = 0; i < 64000; ++i) frame->graphics[i] = static_cast<uint8_t>(i % 320 * 256 / 320);
  std::string picture = painter.Paint(*frame, true);
  EXPECT_GT(picture.size(), 1000u);
  codes = SgrParameters(picture);
  EXPECT_TRUE(OnlyLinuxConsoleCodes(codes)) << testing::PrintToString(codes);
  if (term) {
    ::setenv("TERM", saved_term.c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
}

TEST(TerminalPainter, APictureIsSentAgainOnlyWhenItChanges) {
  auto frame = BlankFrame();
  frame->mode = 0x13;
  frame->graphics.fill(9);
  const host::TerminalColors colors{host::ColorDepth::k24bit, false};
  for (auto mode : {host::PictureMode::kSixel, host::PictureMode::kKitty, host::PictureMode::kSymbols}) {
    TerminalPainter painter(colors, mode, false);
    painter.SetSize(80, 25, 640, 400);
    std::string first = painter.Paint(*frame, true);
    // The screen around the picture is black, whatever the terminal's own background.
    EXPECT_EQ(first.rfind("\x1b[0;48;2;0;0;0m\x1b[2J", 0), 0u) << static_cast<int>(mode);
    const char* start = mode == host::PictureMode::kSixel   ? "\x1bP"
                        : mode == host::PictureMode::kKitty ? "\x1b_G"
                                                            : "\xe2\x96";
    EXPECT_NE(first.find(start), std::string::npos) << static_cast<int>(mode);
    EXPECT_EQ(painter.Paint(*frame, false), "") << "blinking changes no picture";
    frame->dac[9 * 3] ^= 63;  // a palette change
    EXPECT_NE(painter.Paint(*frame, true).find(start), std::string::npos);
    frame->graphics[32100] ^= 1;  // a pixel
    EXPECT_NE(painter.Paint(*frame, true).find(start), std::string::npos);
    EXPECT_EQ(painter.Paint(*frame, true), "");
    painter.SetSize(100, 40, 1000, 800);  // a resize
    EXPECT_NE(painter.Paint(*frame, true).find(start), std::string::npos);
  }
}

}  // namespace
