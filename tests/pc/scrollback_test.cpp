// The console's history: what scrolls off the top of the whole text screen.
#include "pc/scrollback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace {

// Every test starts from a reset machine on the virtual clock.
class ScrollbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
  }
  // Lines "line 1" .. "line n", the last without a line end.
  static std::string Lines(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += "line " + std::to_string(i) + (i < n ? "\r\n" : "");
    return out;
  }
  static std::string Row(const pc::VideoState& v, int row) {
    std::string s;
    for (int col = 0; col < 8; ++col) s += static_cast<char>(v.color_text[(row * 80 + col) * 2]);
    return s;
  }
};

TEST_F(ScrollbackTest, APieceTallerThanTheScreenKeepsItsTop) {
  pc::ansi::Write("\x1b[1;33m" + Lines(59));
  ASSERT_EQ(pc::ScrollbackLines(), 34);
  pc::VideoState live = pc::Video();
  EXPECT_EQ(Row(live, 0), "line 35 ");

  struct Case {
    int back, used;
    const char* top;
    const char* bottom;
  };
  for (const Case& c : {Case{34, 34, "line 1  ", "line 25 "}, Case{99, 34, "line 1  ", "line 25 "},
                        Case{12, 12, "line 23 ", "line 47 "}, Case{30, 30, "line 5  ", "line 29 "},
                        Case{0, 0, "line 35 ", "line 59 "}}) {
    pc::VideoState view = live;
    EXPECT_EQ(pc::LookBack(view, c.back), c.used) << c.back;
    EXPECT_EQ(Row(view, 0), c.top) << c.back;
    EXPECT_EQ(Row(view, 24), c.bottom) << c.back;
    EXPECT_EQ(view.color_text[1], 0x0E) << c.back;  // the colours kept
    EXPECT_EQ(c.back > 0, (view.cursor_start & 0x20) != 0) << c.back;  // no cursor while looking back
  }
  EXPECT_EQ(pc::Video().color_text, live.color_text);  // the machine's screen untouched
}

// The whole piece: the history, then the screen, each row whole.
TEST_F(ScrollbackTest, TheWholePieceIsTheHistoryThenTheScreen) {
  pc::ansi::Write("\x1b[1;33m" + Lines(59));
  // 34 history rows and 25 screen rows of 160 bytes each. Copying 25 rows from row `first` gives
  // line first+1 at the top.
  std::vector<uint8_t> piece = pc::WholePiece(pc::Video());
  ASSERT_EQ(piece.size(), size_t(59) * 160);
  pc::VideoState rows;
  for (int first : {0, 25, 34}) {
    std::copy_n(piece.begin() + first * 160, 25 * 160, rows.color_text.begin());
    EXPECT_EQ(Row(rows, 0), "line " + std::to_string(first + 1) + (first + 1 < 10 ? "  " : " "));
    EXPECT_EQ(rows.color_text[1], 0x0E) << first;
  }
  EXPECT_TRUE(std::equal(piece.begin() + 34 * 160, piece.end(), pc::Video().color_text.begin()));
}

TEST_F(ScrollbackTest, WhatStartsAndEndsAHistory) {
  // The console's own scrolling of the whole screen counts too; a window's does not.
  pc::con::Write(Lines(30));
  EXPECT_EQ(pc::ScrollbackLines(), 5);
  pc::con::ClrScr();
  EXPECT_EQ(pc::ScrollbackLines(), 0);
  pc::con::Window(18, 12, 66, 20);
  pc::con::Write(Lines(30));
  EXPECT_EQ(pc::ScrollbackLines(), 0);
  pc::con::Window(1, 1, 80, 25);
  pc::ansi::Write(Lines(40));
  pc::con::Window(18, 12, 66, 20);
  pc::con::ClrScr();  // a window's clear leaves it
  EXPECT_GT(pc::ScrollbackLines(), 0);
  pc::BiosSetVideoMode(3);
  EXPECT_EQ(pc::ScrollbackLines(), 0);
  // At most kScrollbackLines: the oldest go.
  pc::ansi::Write(Lines(pc::kScrollbackLines + 100));
  EXPECT_EQ(pc::ScrollbackLines(), pc::kScrollbackLines);
  pc::VideoState view = pc::Video();
  pc::LookBack(view, pc::kScrollbackLines);
  EXPECT_EQ(Row(view, 0), "line 76 ");
}

// A piece wider than the screen on 50 rows: its full rows kept beside the
// history, looked at sideways, and whole at full width.
TEST_F(ScrollbackTest, AWidePieceIsSeenSidewaysAndWhole) {
  constexpr int kWidth = 160, kHeight = 70, kRows = 50;
  // Each cell's character comes from row+col and its attribute is its column, so any cell in a
  // view can be checked against its place in the 160x70 piece.
  auto cell = [](int row, int col) { return std::array<uint8_t, 2>{uint8_t('A' + (row + col) % 26), uint8_t(col)}; };
  std::vector<uint8_t> piece;
  for (int row = 0; row < kHeight; ++row)
    for (int col = 0; col < kWidth; ++col) {
      auto bytes = cell(row, col);
      piece.insert(piece.end(), bytes.begin(), bytes.end());
    }
  ASSERT_TRUE(pc::BiosLoadFont(pc::CardFont(8), kRows));
  // The first 20 rows go into the history. The left 80 columns of the last 50 rows go on screen,
  // and then the whole piece is kept at full width.
  for (int row = 0; row < kHeight - kRows; ++row) pc::KeepScrolledLine(&piece[row * kWidth * 2]);
  uint8_t* text = pc::TextMemory(pc::kColorTextSegment);
  for (int row = 0; row < kRows; ++row)
    std::copy_n(&piece[(kHeight - kRows + row) * kWidth * 2], 160, text + row * 160);
  pc::KeepWidePiece(kWidth, piece);
  EXPECT_EQ(pc::WidePieceWidth(), kWidth);

  struct Case {
    int back, left, top_row, first_col;
  };
  // In each case, left picks the first column, limited to 160-80=80 (so 300 gives 80), and back
  // picks the top row: 20-back, since 20 rows are kept above the screen.
  for (const Case& c : {Case{0, 80, 20, 80}, Case{20, 40, 0, 40}, Case{5, 300, 15, 80}, Case{7, 0, 13, 0}}) {
    pc::VideoState view = pc::Video();
    pc::LookBack(view, c.back, c.left);
    for (int row : {0, kRows - 1})
      for (int col : {0, 79}) {
        auto want = cell(c.top_row + row, c.first_col + col);
        EXPECT_EQ(view.color_text[(row * 80 + col) * 2], want[0]) << c.back << " " << c.left << " " << row;
        EXPECT_EQ(view.color_text[(row * 80 + col) * 2 + 1], want[1]) << c.back << " " << c.left << " " << col;
      }
  }
  int width = 0;
  // Asking for the width gives the piece exactly as kept. Without that argument each row is 80
  // cells (160 bytes), 70 rows in all.
  EXPECT_EQ(pc::WholePiece(pc::Video(), &width), piece);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(pc::WholePiece(pc::Video()).size(), size_t(kHeight) * 160);
  // A mode set brings the kept width back to 80.
  pc::BiosSetVideoMode(3);
  EXPECT_EQ(pc::WidePieceWidth(), 80);
}

}  // namespace
