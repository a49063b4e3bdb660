#pragma once
// The terminal's painter: what turns a frame into the output that makes a
// terminal show it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/core/frame_painter.h"
#include "host/terminal/terminal_colors.h"
#include "host/terminal/terminal_glyphs.h"
#include "host/terminal/terminal_pictures.h"
#include "pc/video.h"

namespace host {

// Draws frames into a terminal in the colours it can show, sending only the
// cells that look different from what the terminal already shows. The screen
// (80x25, 43 or 50) is centred; a terminal with fewer rows shows its first 25
// (24 at 80x24), with a mark that says how many are left off; a smaller
// terminal shows how large it must be. A text page with a font of its own or
// more than 25 rows is drawn as a picture where the terminal shows pixels
// (sixel, kitty); elsewhere a font of its own shows as the nearest code page
// 437 characters.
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
  // The card's fonts, for text drawn as pictures and for the nearest
  // characters of a page's own font (none: a page's own font shows the codes
  // as they are, and text is never drawn as a picture).
  void SetCardFonts(CardFonts fonts);
  // The output that makes the terminal show `frame`; `blink_on` is the phase
  // of blinking text (off: it shows in its background colour).
  std::string Paint(const pc::VideoState& frame, bool blink_on);

  // How the frame looks, cell by cell (80 a row, its rows; the characters of a
  // font of its own through `shown_as`, from NearestGlyphs).
  using Cells = std::array<Cell, pc::kTextColumns * kMaxTextRows>;
  static Cells Compose(const pc::VideoState& frame, bool blink_on, const std::array<uint8_t, 512>* shown_as = nullptr);

 private:
  enum class Showing { kNothing, kCells, kPicture, kSizeMessage };

  std::string PaintCells(const pc::VideoState& frame, bool blink_on);
  int ShownRows() const;
  void MarkHiddenRows(Cells& cells) const;
  bool TextAsPicture(const pc::VideoState& frame) const;
  std::string PaintPicture(const SourcePicture& picture);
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
  Cells shown_{};
  bool valid_ = false;
  int screen_rows_ = pc::kTextRows;  // the rows of the screen last drawn as cells
  CardFonts fonts_;
  NearestGlyphs nearest_;
  PaintedFrame text_picture_;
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
