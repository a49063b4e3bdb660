/*
 * Turns one VideoState into opaque ARGB pixels for the window. Mode 13h goes through a 256-entry
 * DAC colour table into a 320x200 picture; every other mode is painted as a text screen of 9x16
 * cells from the given font, with blinking characters and the cursor decided by a BlinkPhase.
 * ViewportFor then places the picture in a window of any size.
 */
#include "host/window/frame_painter.h"

#include <algorithm>

#include "pc/vga.h"

namespace host {
namespace {

// Alpha is forced to opaque, e.g. r=0x12, g=0x34, b=0x56 gives 0xFF123456.
uint32_t Argb(pc::Rgb8 c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// The ninth column repeats the eighth for the line-drawing characters, so
// that their lines join; it is blank for everything else.
bool NinthColumnRepeats(uint8_t ch) { return ch >= 0xC0 && ch <= 0xDF; }

void PaintCell(const pc::VideoState& frame, const uint8_t* font, const uint8_t* cell, bool text_on, uint32_t* top_left) {
  uint8_t ch = cell[0], attr = cell[1];
  uint32_t fg = Argb(pc::TextForeground(frame, attr));
  uint32_t bg = Argb(pc::TextBackground(frame, attr));
  // Attribute bit 7 marks a blinking character; in its off phase the foreground equals the
  // background, so the glyph vanishes but the cell stays painted.
  if ((attr & 0x80) && !text_on) fg = bg;
  // Row y of the glyph is font[ch * 16 + y], so the font must hold all 256 glyphs.
  const uint8_t* glyph = &font[ch * kCellHeight];
  for (int y = 0; y < kCellHeight; ++y) {
    uint32_t* row = top_left + y * kTextWidth;
    for (int x = 0; x < 8; ++x) row[x] = (glyph[y] & (0x80 >> x)) ? fg : bg;
    // Bit 0 is the glyph's eighth column, copied into the ninth only for 0xC0-0xDF.
    row[8] = NinthColumnRepeats(ch) && (glyph[y] & 1) ? fg : bg;
  }
}

// The cursor takes the character's colour over its scan lines.
void PaintCursor(const pc::VideoState& frame, const uint8_t* text, PaintedFrame& out) {
  // Bit 5 of the start register hides the cursor.
  if (frame.cursor_start & 0x20) return;
  if (frame.cursor_col >= pc::kTextColumns || frame.cursor_row >= pc::kTextRows) return;
  // A start below the end draws from start to end; a start after the end draws nothing; the end is
  // kept within the cell.
  int first = frame.cursor_start & 0x1F, last = std::min(frame.cursor_end & 0x1F, kCellHeight - 1);
  // The attribute is the second byte of the cursor's cell.
  uint32_t fg = Argb(pc::TextForeground(frame, text[(frame.cursor_row * pc::kTextColumns + frame.cursor_col) * 2 + 1]));
  for (int y = first; y <= last; ++y) {
    uint32_t* row = &out.pixels[(frame.cursor_row * kCellHeight + y) * kTextWidth + frame.cursor_col * kCellWidth];
    std::fill(row, row + kCellWidth, fg);
  }
}

void PaintText(const pc::VideoState& frame, BlinkPhase phase, const uint8_t* font, PaintedFrame& out) {
  out.width = kTextWidth;
  out.height = kTextHeight;
  out.pixels.resize(size_t(kTextWidth) * kTextHeight);
  const uint8_t* text = frame.mode == 7 ? frame.mono_text.data() : frame.color_text.data();
  for (int row = 0; row < pc::kTextRows; ++row)
    for (int col = 0; col < pc::kTextColumns; ++col)
      PaintCell(frame, font, &text[(row * pc::kTextColumns + col) * 2], phase.text_on,
                &out.pixels[row * kCellHeight * kTextWidth + col * kCellWidth]);
  // Painted after every cell so it lies over the character.
  if (phase.cursor_on) PaintCursor(frame, text, out);
}

void PaintGraphics(const pc::VideoState& frame, PaintedFrame& out) {
  out.width = 320;
  out.height = 200;
  // Sized from the graphics buffer, not from 320x200.
  out.pixels.resize(frame.graphics.size());
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = Argb(pc::DacColor(frame, i));
  std::transform(frame.graphics.begin(), frame.graphics.end(), out.pixels.begin(), [&](uint8_t v) { return colours[v]; });
}

}  // namespace

BlinkPhase BlinkPhaseAt(uint64_t elapsed_ms) {
  // At 70 frames a second, 1000 ms is 70 frames: 70/8=8 is even, so the cursor is on; 70/16=4 is
  // even, so blinking text shows.
  uint64_t frames = elapsed_ms * 70 / 1000;
  return {(frames / 8) % 2 == 0, (frames / 16) % 2 == 0};
}

void PaintFrame(const pc::VideoState& frame, BlinkPhase phase, const uint8_t* font, PaintedFrame& out) {
  if (frame.mode == 0x13) {
    PaintGraphics(frame, out);
  } else {
    PaintText(frame, phase, font, out);
  }
}

Viewport ViewportFor(int window_width, int window_height, int source_width) {
  int w = std::max(window_width, 1), h = std::max(window_height, 1);
  // Whole-number scale limited both across and by the height's 4:3 width. A 1600x1000 window with
  // a 720 source: 1600/720=2, 1333/720=1, so scale 1, width 720, height 540, at x=440, y=230.
  int scale = std::min(w / source_width, h * 4 / 3 / source_width);
  // Smaller than the source: the largest 4:3 that fits.
  int width = scale >= 1 ? scale * source_width : std::min(w, h * 4 / 3);
  int height = width * 3 / 4;
  return {(w - width) / 2, (h - height) / 2, width, height};
}

}  // namespace host
