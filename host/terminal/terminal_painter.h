#pragma once
// The terminal's painter: what turns a frame into the output that makes a
// terminal show it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/terminal/terminal_colors.h"
#include "host/terminal/terminal_pictures.h"
#include "pc/video.h"

namespace host {

// Draws frames into a terminal in the colours it can show, sending only the
// cells that look different from what the terminal already shows. The 80x25
// screen is centred; at 80x24 its last row is left off, with a mark that says
// so; a smaller terminal shows how large it must be.
class TerminalPainter {
 public:
  // 24-bit colour, pictures in half blocks.
  TerminalPainter() = default;
  // `pictures` other than half blocks are drawn by libchafa.
  TerminalPainter(TerminalColors colors, PictureMode pictures, bool linux_console);

  // What one cell looks like on the terminal.
  struct Cell {
    uint8_t character = 0;    // code page 437
    uint32_t foreground = 0;  // 0xRRGGBB
    uint32_t background = 0;
    bool operator==(const Cell&) const = default;
  };

  // The terminal's size in cells and, where known (else 0), in pixels.
  void SetSize(int columns, int rows, int pixel_width = 0, int pixel_height = 0);
  // Forget what the terminal shows: the next Paint draws every cell.
  void Invalidate();
  // A terminal not in UTF-8: ASCII and DEC line drawing only.
  void SetAscii(bool ascii) { ascii_ = ascii; }
  // The output that makes the terminal show `frame`; `blink_on` is the phase
  // of blinking text (off: it shows in its background colour).
  std::string Paint(const pc::VideoState& frame, bool blink_on);

  // How the frame looks, cell by cell (80x25).
  static std::array<Cell, pc::kTextColumns * pc::kTextRows> Compose(const pc::VideoState& frame, bool blink_on);

 private:
  using Cells = std::array<Cell, pc::kTextColumns * pc::kTextRows>;
  enum class Showing { kNothing, kCells, kPicture, kSizeMessage };

  std::string PaintCells(const pc::VideoState& frame, bool blink_on);
  int ShownRows() const;
  void MarkHiddenRow(Cells& cells) const;
  std::string PaintPicture(const pc::VideoState& frame);
  std::string PaintSizeMessage();
  std::string Clear(bool black = false);
  void HideCursor(std::string& out);
  void MoveTo(std::string& out, int col, int row) const;
  void DrawCell(std::string& out, int col, int row, const Cell& cell);
  void SelectLineDrawing(std::string& out, bool on);
  void PlaceCursor(std::string& out, const pc::VideoState& frame, bool drew);

  TerminalColors colors_;
  std::optional<PictureEncoder> pictures_;  // none: half blocks
  Showing showing_ = Showing::kNothing;
  std::array<Cell, pc::kTextColumns * pc::kTextRows> shown_{};
  bool valid_ = false;
  int columns_ = pc::kTextColumns;
  int rows_ = pc::kTextRows;
  int cell_width_ = 10;  // pixels
  int cell_height_ = 20;
  // The terminal's pen and cursor as our output left them (empty, -1: not known).
  std::string pen_foreground_;
  std::string pen_background_;
  int at_col_ = -1;
  int at_row_ = -1;
  int cursor_shown_ = -1;  // 0 hidden, 1 underline, 2 block
  int cursor_col_ = -1;
  int cursor_row_ = -1;
  bool ascii_ = false;
  int line_drawing_ = -1;  // the DEC line-drawing set chosen: 1 yes, 0 no, -1 not known
};

}  // namespace host
