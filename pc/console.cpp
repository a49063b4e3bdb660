/*
 * Implements text-window console output: Window, GotoXY and WhereX/WhereY take and give 1-based
 * coordinates relative to the window, kept 0-based in one file-wide ConsoleState. Control bytes go
 * through WriteControl and the rest through PutGlyph, which writes glyph and attribute pairs into
 * the current mode's text memory and marks the touched rows; the window's right edge wraps and its
 * bottom scrolls only the window. Init takes its starting attribute from the cell under the
 * cursor, so it must run after the screen is set up.
 */
#include "pc/console.h"

#include <algorithm>
#include <cstring>

#include "pc/clock.h"
#include "pc/control_chars.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/scrollback.h"
#include "pc/video.h"

namespace pc::con {
namespace {

struct ConsoleState {
  int left = 0, top = 0, right = kTextColumns - 1, bottom = kTextRows - 1;  // 0-based, inclusive
  uint8_t attr = 0x07;
  uint8_t startup_attr = 0x07;
};

ConsoleState state;

uint16_t Segment() { return Video().mode == 7 ? kMonoTextSegment : kColorTextSegment; }
// Writers below mark the rows they write (pc/video).
uint8_t* Text() { return UnmarkedTextMemory(Segment()); }

// One cell, then copies of what is already filled: a clear of the screen is
// a handful of block copies instead of 4,000 byte stores.
void FillRow(int row, int from, int to) {
  if (to < from) return;
  MarkTextRows(Segment(), row, row);
  uint8_t* first = &Text()[(row * kTextColumns + from) * 2];
  const size_t bytes = static_cast<size_t>(to - from + 1) * 2;
  first[0] = ' ';
  first[1] = state.attr;
  // Doubles the filled span each pass: for a row of 80 cells (160 bytes) it copies 2, 4, 8, 16, 32
  // and 64 bytes, then the last 32.
  for (size_t filled = 2; filled < bytes; filled *= 2) std::memcpy(first + filled, first, std::min(filled, bytes - filled));
}

bool WholeScreen() { return state.left == 0 && state.top == 0 && state.right == kTextColumns - 1 && state.bottom == kTextRows - 1; }

void ScrollUp() {
  uint8_t* text = Text();
  int width = (state.right - state.left + 1) * 2;
  // Only a whole-screen scroll in text mode feeds the scrollback; a smaller window loses its top
  // line.
  if (WholeScreen() && Video().mode == kTextMode) KeepScrolledLine(text);
  MarkTextRows(Segment(), state.top, state.bottom);
  for (int row = state.top; row < state.bottom; ++row) {
    std::memmove(&text[(row * kTextColumns + state.left) * 2], &text[((row + 1) * kTextColumns + state.left) * 2],
                 width);
  }
  FillRow(state.bottom, state.left, state.right);
}

void LineFeed() {
  VideoState& v = Video();
  if (v.cursor_row >= state.bottom) {
    ScrollUp();
    v.cursor_row = static_cast<uint8_t>(state.bottom);
  } else {
    ++v.cursor_row;
  }
}

void PutGlyph(uint8_t c) {
  VideoState& v = Video();
  MarkTextRows(Segment(), v.cursor_row, v.cursor_row);
  uint8_t* cell = &Text()[(v.cursor_row * kTextColumns + v.cursor_col) * 2];
  cell[0] = c;
  cell[1] = state.attr;
  // Writing in the window's right column wraps to its left column on the next line.
  if (v.cursor_col >= state.right) {
    v.cursor_col = static_cast<uint8_t>(state.left);
    LineFeed();
  } else {
    ++v.cursor_col;
  }
}

}  // namespace

void Init() {
  const VideoState& v = Video();
  state = ConsoleState{};
  state.startup_attr = Text()[(v.cursor_row * kTextColumns + v.cursor_col) * 2 + 1];
  state.attr = state.startup_attr;
}

void Window(int x1, int y1, int x2, int y2) {
  // An out-of-range or reversed window is ignored and the old one stays; a valid one homes the
  // cursor to its top-left.
  if (x1 < 1 || y1 < 1 || x2 > kTextColumns || y2 > kTextRows || x1 > x2 || y1 > y2) return;
  state.left = x1 - 1;
  state.top = y1 - 1;
  state.right = x2 - 1;
  state.bottom = y2 - 1;
  BiosSetCursorPosition(static_cast<uint8_t>(state.left), static_cast<uint8_t>(state.top));
}

void TextColor(int color) {
  // Colours above 15 add the blink bit while bits 4-6 keep the background: 20 gives 4 with blink,
  // 0x84.
  uint8_t c = color > 15 ? static_cast<uint8_t>((color & 0x0F) | 0x80) : static_cast<uint8_t>(color & 0x0F);
  state.attr = static_cast<uint8_t>((state.attr & 0x70) | c);
}

// Only colours 0-7 fit the background; the blink and foreground bits are kept.
void TextBackground(int color) { state.attr = static_cast<uint8_t>((state.attr & 0x8F) | ((color & 7) << 4)); }

void GotoXY(int x, int y) {
  int col = state.left + x - 1;
  int row = state.top + y - 1;
  // A position outside the window leaves the cursor where it was.
  if (x < 1 || y < 1 || col > state.right || row > state.bottom) return;
  BiosSetCursorPosition(static_cast<uint8_t>(col), static_cast<uint8_t>(row));
}

int WhereX() { return Video().cursor_col - state.left + 1; }
int WhereY() { return Video().cursor_row - state.top + 1; }

void ClrScr() {
  // Clearing the whole screen also drops the scrollback; clearing a smaller window keeps it.
  if (WholeScreen()) ClearScrollback();
  for (int row = state.top; row <= state.bottom; ++row) FillRow(row, state.left, state.right);
  BiosSetCursorPosition(static_cast<uint8_t>(state.left), static_cast<uint8_t>(state.top));
}

// A tab is a glyph in the window, as in the CRT unit's output.
void WriteChar(uint8_t c) {
  if (!WriteControl(c, ControlMoves{state.left, &LineFeed})) PutGlyph(c);
}

void Write(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void WriteGlyphs(std::string_view text) {
  for (char c : text) PutGlyph(static_cast<uint8_t>(c));
}

void WriteLn(std::string_view text) {
  Write(text);
  WriteChar(kCarriageReturn);
  WriteChar(kLineFeed);
}

bool KeyPressed() { return KeyPressedPoll(); }
uint8_t ReadKey() { return ReadKeyByte(); }

void Delay(unsigned ms) {
  if (ms == 0) return;
  // The frame is published before the wait so the window shows what was written before the pause.
  PublishFrame(false);
  Wait(uint64_t{ms} * 1000);
}

void TextMode3() {
  BiosSetVideoMode(kTextMode);
  state.left = 0;
  state.top = 0;
  state.right = kTextColumns - 1;
  state.bottom = kTextRows - 1;
  // Back to the whole screen and the attribute found at Init.
  state.attr = state.startup_attr;
}

uint8_t TextAttr() { return state.attr; }

}  // namespace pc::con

namespace pc {
void ResetConsole() { con::Init(); }
}  // namespace pc
