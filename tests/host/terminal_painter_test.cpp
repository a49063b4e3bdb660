// What the terminal front end sends to draw frames.
#include <gtest/gtest.h>

#include <memory>

#include "host/terminal.h"
#include "pc/video.h"

namespace {

using host::TerminalPainter;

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

}  // namespace
