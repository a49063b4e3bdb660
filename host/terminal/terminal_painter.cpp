/*
 * Turns a PC video frame into the bytes that make a terminal show it, and remembers what the
 * terminal shows so each Paint sends only what changed. Paint chooses one of three outputs: a
 * message when the terminal is too small, a picture through the encoder (mode 13h with pictures_,
 * or text that needs pixels), or cells. For cells, Compose builds the 80-column array and
 * PaintCells sends only the cells that differ from shown_, through DrawCell. A change of showing_
 * or of the page's rows clears the terminal first. Invalidate and SetSize forget every remembered
 * state.
 */
#include "host/terminal/terminal_painter.h"

#include <algorithm>
#include <string>
#include <utility>

#include "host/terminal/terminal_ascii.h"
#include "pc/cp437.h"
#include "pc/vga.h"

namespace host {
namespace {

constexpr uint8_t kUpperHalf = 223;  // ▀

// `text` in lines of at most `width`, broken at blanks (a longer word is cut).
std::vector<std::string> WrappedLines(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    // With no blank left, find gives npos and min turns it into the text's end; at = end + 1 then
    // steps past the blank, or past the end to stop the loop.
    size_t end = std::min(text.find(' ', at), text.size());
    std::string word = text.substr(at, end - at);
    at = end + 1;
    // A word that no longer fits ends the line. With width 10, "Make the" (8) plus " terminal"
    // would be 17, so "Make the" is pushed and "terminal" starts the next line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    while (line.size() > width) {
      lines.push_back(line.substr(0, width));
      line.erase(0, width);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The machine's colour of a DAC register, packed as 0xRRGGBB.
uint32_t PackedDacColor(const pc::VideoState& frame, int reg) {
  const pc::Rgb8 c = pc::DacColor(frame, reg);
  return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

// Mode 13h as half blocks: each cell shows the mean colour of a 4x4 block of
// pixels in its upper and one in its lower half.
uint32_t MeanColor(const pc::VideoState& frame, int x0, int y0) {
  unsigned sum[3] = {0, 0, 0};
  for (int y = y0; y < y0 + 4; ++y) {
    for (int x = x0; x < x0 + 4; ++x) {
      uint32_t rgb = PackedDacColor(frame, frame.graphics[y * pc::kGraphicsWidth + x]);
      for (int c = 0; c < 3; ++c) sum[c] += (rgb >> (16 - 8 * c)) & 0xFF;
    }
  }
  // Each mean truncates: eight pixels of red 255 and eight of red 0 sum to 2040, which gives 127.
  return ((sum[0] / 16) << 16) | ((sum[1] / 16) << 8) | (sum[2] / 16);
}

// Glyphs that some terminals draw two cells wide; the cursor is placed anew
// after them.
bool WidthMayVary(char32_t c) { return c >= 0x100 && (c < 0x2500 || c > 0x259F); }

constexpr int kDefaultCellWidth = 10;  // pixels, where the terminal does not say
constexpr int kDefaultCellHeight = 20;
constexpr int kLargestCell = 64;
// Clear appends this when the encoder draws kitty images, so the images go with the cleared text.
constexpr char kDeleteKittyImages[] = "\x1b_Ga=d\x1b\\";

}  // namespace

// Graphics mode maps 320x200 pixels onto 80x25 cells of 4x8 pixels. Cell col 2, row 3 averages x
// 8..11 over y 24..27 for its top and y 28..31 for its bottom.
TerminalPainter::Cells TerminalPainter::Compose(const pc::VideoState& frame, bool blink_on,
                                                const std::array<uint8_t, 512>* shown_as) {
  Cells cells;
  if (frame.mode == pc::kGraphicsMode) {
    for (int row = 0; row < pc::kTextRows; ++row) {
      for (int col = 0; col < pc::kTextColumns; ++col) {
        cells[row * 80 + col] = {kUpperHalf, MeanColor(frame, col * 4, row * 8),
                                 MeanColor(frame, col * 4, row * 8 + 4)};
      }
    }
    return cells;
  }
  const auto& text = frame.mode == 7 ? frame.mono_text : frame.color_text;
  const int shown = std::min(TextGeometryOf(frame).rows, kTextMemoryRows) * pc::kTextColumns;
  // With a 512-character font, attribute bit 3 picks the second 256 entries of shown_as. Without
  // shown_as, the codes pass through as they are.
  const bool second_half = shown_as && frame.font && frame.font->characters == 512;
  for (int i = 0; i < shown; ++i) {
    uint8_t ch = text[i * 2], attr = text[i * 2 + 1];
    uint32_t background = PackedDacColor(frame, pc::TextColorRegister(pc::AttrBackground(frame, attr)));
    bool hidden = pc::AttrBlinks(frame, attr) && !blink_on;
    uint32_t foreground = hidden ? background : PackedDacColor(frame, pc::TextColorRegister(attr & 15));
    if (shown_as) ch = (*shown_as)[second_half && (attr & 0x08) ? ch + 256 : ch];
    cells[i] = {ch, foreground, background};
  }
  for (size_t i = shown; i < cells.size(); ++i) cells[i] = {' ', 0, 0};
  return cells;
}

TerminalPainter::TerminalPainter(TerminalColors colors, PictureMode pictures, bool linux_console) : colors_(colors) {
  if (pictures != PictureMode::kHalfBlocks) pictures_.emplace(pictures, colors, linux_console);
}

void TerminalPainter::SetSize(int columns, int rows, int pixel_width, int pixel_height) {
  columns_ = columns;
  rows_ = rows;
  // Cells of a plausible size only; else that of common fonts.
  int width = pixel_width / std::max(columns, 1), height = pixel_height / std::max(rows, 1);
  // For example, 1600x800 pixels at 160x40 cells gives 10x20. Pixel sizes of 0 give 0, which falls
  // back to the defaults.
  bool known = width >= 2 && width <= kLargestCell && height >= 2 && height <= kLargestCell;
  cell_width_ = known ? width : kDefaultCellWidth;
  cell_height_ = known ? height : kDefaultCellHeight;
  Invalidate();
}

void TerminalPainter::SetCardFonts(CardFonts fonts) {
  fonts_ = fonts;
  nearest_ = NearestGlyphs(fonts.vga);
  Invalidate();
}

void TerminalPainter::SelectLineDrawing(std::string& out, bool on) {
  // ESC ( 0 selects DEC line drawing and ESC ( B selects ASCII. While line_drawing_ is -1, either
  // one is sent.
  if (line_drawing_ != int{on}) out += on ? "\x1b(0" : "\x1b(B";
  line_drawing_ = on;
}

void TerminalPainter::Invalidate() {
  valid_ = false;
  line_drawing_ = -1;
  showing_ = Showing::kNothing;
  pen_foreground_.clear();
  pen_background_.clear();
  at_col_ = at_row_ = -1;
  cursor_shown_ = -1;
}

// Blank in the default colours (black for a picture: its margins are the
// screen's, whatever the terminal's own background), pictures included.
std::string TerminalPainter::Clear(bool black) {
  std::string out = black ? "\x1b[0;" + SgrBackground(0, colors_) + "m\x1b[2J" : "\x1b[0m\x1b[2J";
  if (pictures_ && pictures_->mode() == PictureMode::kKitty) out += kDeleteKittyImages;
  if (ascii_) SelectLineDrawing(out, false);
  pen_foreground_.clear();
  pen_background_.clear();
  at_col_ = at_row_ = -1;
  return out;
}

void TerminalPainter::HideCursor(std::string& out) {
  if (cursor_shown_ != 0) out += "\x1b[?25l";
  cursor_shown_ = 0;
}

// To a cell of the screen, centred in the terminal.
void TerminalPainter::MoveTo(std::string& out, int col, int row) const {
  // left needs no clamp, because Paint draws cells only when columns_ is at least 80. At 100x30
  // with 25 rows shown, left is 10 and top is 2, so cell 0,0 goes to terminal row 3, column 11.
  int left = (columns_ - pc::kTextColumns) / 2, top = std::max((rows_ - ShownRows()) / 2, 0);
  out += "\x1b[" + std::to_string(top + row + 1) + ';' + std::to_string(left + col + 1) + 'H';
}

void TerminalPainter::DrawCell(std::string& out, int col, int row, const Cell& cell) {
  if (col != at_col_ || row != at_row_) MoveTo(out, col, row);
  const AsciiGlyph glyph = ascii_ ? AsciiFor(cell.character) : AsciiGlyph{};
  std::string foreground = SgrForeground(cell.foreground, colors_);
  std::string background = SgrBackground(glyph.solid ? cell.foreground : cell.background, colors_);
  bool new_fg = pen_foreground_ != foreground;
  bool new_bg = pen_background_ != background;
  if (new_fg || new_bg) {
    out += "\x1b[";
    if (new_fg) out += foreground;
    if (new_fg && new_bg) out += ';';
    if (new_bg) out += background;
    out += 'm';
    pen_foreground_ = std::move(foreground);
    pen_background_ = std::move(background);
  }
  if (ascii_) {
    SelectLineDrawing(out, glyph.line_drawing);
    out += glyph.character;
  } else {
    pc::AppendCp437AsUtf8(out, cell.character);
  }
  // The next cell's place is known only when this was not the last column (where terminals hold
  // the cursor at the edge) and the glyph is surely one cell wide. Otherwise the next DrawCell
  // moves explicitly.
  bool known = col + 1 < pc::kTextColumns && (ascii_ || !WidthMayVary(pc::Cp437ToUnicode(cell.character)));
  at_col_ = known ? col + 1 : -1;
  at_row_ = known ? row : -1;
}

void TerminalPainter::PlaceCursor(std::string& out, const pc::VideoState& frame, bool drew) {
  // The cursor is visible only in text mode, with bit 5 of cursor_start (the cursor-off bit)
  // clear, start not after end, and the cursor inside the shown area.
  bool visible = frame.mode != pc::kGraphicsMode && (frame.cursor_start & 0x20) == 0 && frame.cursor_start <= frame.cursor_end &&
                 frame.cursor_col < pc::kTextColumns && frame.cursor_row < ShownRows();
  // A span of four scan lines or more shows a block, else an underline: start 6, end 7 gives 1;
  // start 0, end 15 gives 2.
  int shape = !visible ? 0 : frame.cursor_end - frame.cursor_start >= 4 ? 2 : 1;
  if (!visible) {
    HideCursor(out);
    return;
  }
  if (drew || cursor_col_ != frame.cursor_col || cursor_row_ != frame.cursor_row || cursor_shown_ <= 0) {
    MoveTo(out, frame.cursor_col, frame.cursor_row);
    at_col_ = frame.cursor_col;
    at_row_ = frame.cursor_row;
  }
  // \x1b[1 q is a blinking block, \x1b[3 q a blinking underline, and ?25h shows the cursor. They
  // are sent only when the shape or visibility changed.
  if (cursor_shown_ != shape) out += shape == 2 ? "\x1b[1 q\x1b[?25h" : "\x1b[3 q\x1b[?25h";
  cursor_shown_ = shape;
  cursor_col_ = frame.cursor_col;
  cursor_row_ = frame.cursor_row;
}

// All of the screen's rows where they fit; else its first 25, or 24 (xterm's
// default 80x24), the rest left off with a mark.
int TerminalPainter::ShownRows() const {
  // A 50-row page shows 25 rows in a 40-row terminal and 24 in a 24-row one. Paint never lets
  // rows_ fall below 24.
  return rows_ >= screen_rows_ ? screen_rows_ : std::min(rows_, pc::kTextRows);
}

// Pixels show what no character can: a font of the page's own, or more rows
// than the terminal may have.
bool TerminalPainter::TextAsPicture(const pc::VideoState& frame) const {
  bool pixels = pictures_ && (pictures_->mode() == PictureMode::kSixel || pictures_->mode() == PictureMode::kKitty);
  return pixels && fonts_.vga && frame.mode == pc::kTextMode &&
         (LoadedFont(frame) || TextGeometryOf(frame).rows != pc::kTextRows);
}

std::string TerminalPainter::Paint(const pc::VideoState& frame, bool blink_on) {
  if (columns_ < pc::kTextColumns || rows_ < pc::kTextRows - 1) return PaintSizeMessage();
  // Without an encoder, a graphics frame falls through to PaintCells, which draws it as half
  // blocks.
  if (frame.mode == pc::kGraphicsMode && pictures_) return PaintPicture(GraphicsSource(frame));
  if (TextAsPicture(frame)) {
    PaintFrame(frame, {true, blink_on}, fonts_, text_picture_);
    return PaintPicture(PaintedSource(text_picture_));
  }
  return PaintCells(frame, blink_on);
}

// The mark at the right end of the last row shown, black on light grey.
void TerminalPainter::MarkHiddenRows(Cells& cells) const {
  // A 50-row page with 25 rows shown gives " \x19 25 rows hidden ", 18 characters, written over
  // columns 62 to 79 of row 24. \x19 is code page 437's down arrow.
  const int hidden = screen_rows_ - ShownRows();
  const std::string mark = " \x19 " + std::to_string(hidden) + (hidden == 1 ? " row hidden " : " rows hidden ");  // ↓
  const int length = static_cast<int>(mark.size());
  Cell* row = &cells[(ShownRows() - 1) * pc::kTextColumns + pc::kTextColumns - length];
  for (int i = 0; i < length; ++i) row[i] = {static_cast<uint8_t>(mark[i]), 0x000000, 0xAAAAAA};
}

std::string TerminalPainter::PaintCells(const pc::VideoState& frame, bool blink_on) {
  std::string out;
  const int screen_rows = frame.mode == pc::kGraphicsMode ? pc::kTextRows : TextGeometryOf(frame).rows;
  // Switching to cells, or to a page of another height, clears the terminal so that every cell is
  // drawn again on a blank screen.
  if (showing_ != Showing::kCells || screen_rows != screen_rows_) {
    screen_rows_ = screen_rows;
    out += Clear();
    valid_ = false;
    showing_ = Showing::kCells;
  }
  auto cells = Compose(frame, blink_on, frame.mode == pc::kTextMode ? nearest_.For(frame.font) : nullptr);
  if (ShownRows() < screen_rows_) MarkHiddenRows(cells);
  bool drew = false;
  for (int row = 0; row < ShownRows(); ++row) {
    for (int col = 0; col < pc::kTextColumns; ++col) {
      const Cell& cell = cells[row * pc::kTextColumns + col];
      if (valid_ && shown_[row * pc::kTextColumns + col] == cell) continue;
      // The cursor is hidden once, before the first changed cell, and PlaceCursor shows it again.
      if (!drew) HideCursor(out);
      drew = true;
      DrawCell(out, col, row, cell);
    }
  }
  shown_ = cells;
  valid_ = true;
  PlaceCursor(out, frame, drew);
  return out;
}

// Pixel pictures keep off the last row: an image that reaches it would
// scroll the screen.
std::string TerminalPainter::PaintPicture(const SourcePicture& source) {
  std::string out;
  if (showing_ != Showing::kPicture) {
    // Entering picture output clears in black. Forget goes with it, because the encoder's Paint
    // returns nothing for the picture and area it last sent.
    out += Clear(true);
    pictures_->Forget();
    showing_ = Showing::kPicture;
  }
  bool pixels = pictures_->mode() == PictureMode::kSixel || pictures_->mode() == PictureMode::kKitty;
  std::string picture =
      pictures_->Paint(source, PictureAreaFor(columns_, rows_ - (pixels ? 1 : 0), cell_width_, cell_height_));
  HideCursor(out);
  if (picture.empty()) return out;
  pen_foreground_.clear();
  pen_background_.clear();
  at_col_ = at_row_ = -1;
  return out + picture;
}

std::string TerminalPainter::PaintSizeMessage() {
  if (showing_ == Showing::kSizeMessage) return "";
  showing_ = Showing::kSizeMessage;
  std::string out = Clear();
  HideCursor(out);
  // A 60x20 terminal gets "Make the terminal at least 80x25" (32 characters) and "(it is 60x20
  // now)". top is (20 - 2) / 2 = 9, and the first line's left is (60 - 32) / 2 = 14.
  const size_t width = static_cast<size_t>(std::max(columns_, 1));
  std::vector<std::string> lines = WrappedLines(
      "Make the terminal at least " + std::to_string(pc::kTextColumns) + 'x' + std::to_string(pc::kTextRows), width);
  for (std::string& line :
       WrappedLines("(it is " + std::to_string(columns_) + 'x' + std::to_string(rows_) + " now)", width))
    lines.push_back(std::move(line));
  int top = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
  for (int i = 0; i < static_cast<int>(lines.size()) && top + i < rows_; ++i) {
    int left = std::max(0, (columns_ - static_cast<int>(lines[i].size())) / 2);
    out += "\x1b[" + std::to_string(top + i + 1) + ';' + std::to_string(left + 1) + 'H' + lines[i];
  }
  return out;
}

}  // namespace host
