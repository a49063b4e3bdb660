#pragma once
// The terminal front end: the emulated screen drawn into the user's terminal,
// keys from its keyboard.
#include <array>
#include <cstdint>
#include <string>

#include "pc/video.h"

namespace host {

// Draws frames into a terminal with 24-bit colour escape sequences, sending
// only the cells that look different from what the terminal already shows.
class TerminalPainter {
 public:
  // What one cell looks like on the terminal.
  struct Cell {
    uint8_t character = 0;  // code page 437
    uint32_t foreground = 0;  // 0xRRGGBB
    uint32_t background = 0;
    bool operator==(const Cell&) const = default;
  };

  // The terminal's size; cells outside it are not drawn.
  void SetSize(int columns, int rows);
  // Forget what the terminal shows: the next Paint draws every cell.
  void Invalidate();
  // The output that makes the terminal show `frame`; `blink_on` is the phase
  // of blinking text (off: it shows in its background colour).
  std::string Paint(const pc::VideoState& frame, bool blink_on);

  // How the frame looks, cell by cell (80x25).
  static std::array<Cell, pc::kTextColumns * pc::kTextRows> Compose(const pc::VideoState& frame, bool blink_on);

 private:
  void DrawCell(std::string& out, int col, int row, const Cell& cell);
  void PlaceCursor(std::string& out, const pc::VideoState& frame, bool drew);

  std::array<Cell, pc::kTextColumns * pc::kTextRows> shown_{};
  bool valid_ = false;
  int columns_ = pc::kTextColumns;
  int rows_ = pc::kTextRows;
  // The terminal's pen and cursor as our output left them (-1: not known).
  int64_t pen_foreground_ = -1;
  int64_t pen_background_ = -1;
  int at_col_ = -1;
  int at_row_ = -1;
  int cursor_shown_ = -1;  // 0 hidden, 1 underline, 2 block
  int cursor_col_ = -1;
  int cursor_row_ = -1;
};

// Runs the viewer in the user's terminal; returns the exit status.
int RunTerminal();

}  // namespace host
