/*
 * Tests the pc::con text-window console (Window, GotoXY, ClrScr, Write, colours, TextMode3)
 * through the emulated colour text memory and cursor. Console coordinates are 1-based and relative
 * to the window, while Video's cursor is 0-based for the whole screen. So a window at 10,5 homes
 * the hardware cursor at col 9, row 4. Each test starts from a reset machine.
 */
#include "pc/console.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pc/machine.h"
#include "pc/video.h"

namespace {

// 1-based helpers: (1,1) is byte 0 and (80,25) is the last cell.
uint8_t CharAt(int col, int row) { return pc::Video().color_text[((row - 1) * 80 + (col - 1)) * 2]; }
uint8_t AttrAt(int col, int row) { return pc::Video().color_text[((row - 1) * 80 + (col - 1)) * 2 + 1]; }

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::ResetMachine(); }
};

TEST_F(ConsoleTest, WindowIgnoresCoordinatesOffTheScreen) {
  pc::con::Window(10, 5, 20, 8);
  // Each of these windows is rejected: a zero coordinate, a column past 80 or row past 25, or left
  // past right or top past bottom. The 10,5,20,8 window therefore stays, and ClrScr homes to its
  // corner.
  for (auto [x1, y1, x2, y2] : {std::array{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26},
                                {30, 1, 20, 25}, {1, 9, 80, 8}}) {
    pc::con::Window(x1, y1, x2, y2);
  }
  pc::con::ClrScr();
  EXPECT_EQ(pc::con::WhereX(), 1);
  EXPECT_EQ(pc::Video().cursor_col, 9);
  EXPECT_EQ(pc::Video().cursor_row, 4);
}

TEST_F(ConsoleTest, ClrScrFillsExactlyTheWindow) {
  // Whole screen, one column, the bottom two rows, and the right half of the top row.
  for (auto [x1, y1, x2, y2] : {std::array{1, 1, 80, 25}, {7, 3, 7, 9}, {2, 24, 8, 25}, {41, 1, 80, 1}}) {
    pc::ResetMachine();
    for (int cell = 0; cell < 2000; ++cell) pc::Video().color_text[cell * 2] = 'x';
    pc::con::Window(x1, y1, x2, y2);
    // Background 1 and colour 14 give attribute 0x1E, which must cover the window only.
    pc::con::TextBackground(1);
    pc::con::TextColor(14);
    pc::con::ClrScr();
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        bool inside = col >= x1 && col <= x2 && row >= y1 && row <= y2;
        ASSERT_EQ(CharAt(col, row), inside ? ' ' : 'x') << x1 << ',' << y1 << " at " << col << ',' << row;
        if (inside) {
          ASSERT_EQ(AttrAt(col, row), 0x1E) << col << ',' << row;
        }
      }
    }
  }
}

TEST_F(ConsoleTest, CursorOutsideTheWindowStaysPut) {
  pc::con::Window(18, 12, 66, 20);
  pc::con::GotoXY(3, 4);
  // The window 18..66 by 12..20 is 49 columns by 9 rows. x 0, y 0, x 50 and y 10 all fall outside
  // it, so the cursor stays at 3,4.
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {50, 1}, {1, 10}}) pc::con::GotoXY(x, y);
  EXPECT_EQ(pc::con::WhereX(), 3);
  EXPECT_EQ(pc::con::WhereY(), 4);
}

TEST_F(ConsoleTest, WritingWrapsAtTheWindowEdgeAndScrollsBelowIt) {
  pc::con::Window(1, 1, 5, 2);
  pc::con::TextColor(13);
  pc::con::Write("abcdefghijk");
  // "abcde" / "fghij" then "k" forces a scroll: row 1 "fghij", row 2 "k".
  EXPECT_EQ(CharAt(1, 1), 'f');
  EXPECT_EQ(CharAt(5, 1), 'j');
  EXPECT_EQ(CharAt(1, 2), 'k');
  EXPECT_EQ(CharAt(2, 2), ' ');
  // TextColor(13) on the default black background is 0x0D.
  EXPECT_EQ(AttrAt(1, 2), 0x0D);
  EXPECT_EQ(CharAt(6, 1), ' ');  // outside the window untouched
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursor) {
  pc::con::Window(10, 1, 30, 5);
  pc::con::Write("ab\b\bX\b\b\bY");  // backspace stops at the left edge
  EXPECT_EQ(CharAt(10, 1), 'Y');
  EXPECT_EQ(CharAt(11, 1), 'b');
  // Trace: after "ab" two backspaces return to col 1 and X overwrites 'a'. Three more backspaces
  // stop at col 1 and Y overwrites X, leaving 'b' at screen col 11.
  pc::con::Write("\rZ\nQ");
  EXPECT_EQ(CharAt(10, 1), 'Z');
  EXPECT_EQ(CharAt(11, 2), 'Q');  // a line feed keeps the column
  // WriteLn ends the line, so the cursor goes to col 1 of the next row, row 3.
  pc::con::WriteLn("R");
  EXPECT_EQ(pc::con::WhereX(), 1);
  EXPECT_EQ(pc::con::WhereY(), 3);
}

TEST_F(ConsoleTest, ColoursAndBlink) {
  struct Case {
    int foreground, background;
    uint8_t attr;
  } cases[] = {{15, 0, 0x0F}, {13, 5, 0x5D}, {16 + 4, 1, 0x94}, {7, 7, 0x77}, {31, 0, 0x8F}};
  for (const auto& c : cases) {
    pc::con::TextBackground(c.background);
    pc::con::TextColor(c.foreground);
    EXPECT_EQ(pc::con::TextAttr(), c.attr) << c.foreground << "," << c.background;
  }
  pc::con::TextColor(16 + 2);
  pc::con::TextColor(3);  // a colour below 16 clears the blink
  EXPECT_EQ(pc::con::TextAttr() & 0x80, 0);
}

TEST_F(ConsoleTest, TextModeThreeRestoresTheStartingAttributeAndWholeScreen) {
  pc::con::Window(5, 5, 10, 10);
  pc::con::TextColor(13);
  // TextMode3 also restores the full-screen window, so GotoXY(80,25) reaches hardware col 79.
  pc::con::TextMode3();
  EXPECT_EQ(pc::con::TextAttr(), 0x07);
  pc::con::GotoXY(80, 25);
  EXPECT_EQ(pc::Video().cursor_col, 79);
}

}  // namespace
