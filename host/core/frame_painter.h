#pragma once
// What the window shows of a frame, as pixels: the text screen in cells of
// 9 or 8 dots across and the font's lines (9x16: 720x400) or the mode 13h
// picture (320x200), colours through the DAC.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/core/look_back.h"
#include "pc/frame.h"
#include "pc/video.h"

namespace host {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kTextWidth = pc::kTextColumns * kCellWidth;
constexpr int kTextHeight = pc::kTextRows * kCellHeight;
constexpr int kMaxTextRows = pc::kMaxTextRows;
// Rows the machine's text memory holds; rows shown past them are blank.
constexpr int kTextMemoryRows = static_cast<int>(sizeof(pc::VideoState::color_text) / (pc::kTextColumns * 2));

// The card's own fonts, code page 437, 256 glyphs, bit 7 the leftmost dot:
// 8x16 for 25 rows, 8x8 for 43 and 50, 8x14 where a program asks for it (none:
// the 8x16's lines where they fall, as for any other height).
struct CardFonts {
  CardFonts(const uint8_t* vga16 = nullptr, const uint8_t* vga8 = nullptr, const uint8_t* ega14 = nullptr)
      : vga(vga16), small(vga8), ega(ega14) {}
  const uint8_t* vga;
  const uint8_t* small;
  const uint8_t* ega;
};

// The text screen's size as the frame sets it: rows 25, 43 or 50; cells 8 or
// 9 dots across and as high as the loaded font (else 16 for 25 rows, 8 for
// more); 43 rows in 350 lines, as an EGA shows them.
struct TextGeometry {
  int rows = pc::kTextRows;
  int cell_width = kCellWidth;
  int cell_height = kCellHeight;
  int width = kTextWidth;
  int height = kTextHeight;
};
TextGeometry TextGeometryOf(const pc::VideoState& frame);
// The frame's font where it is usable (height 1..32, 256 or 512 glyphs, all
// there, or none: the card's own of that height); LoadedFont only one with
// glyphs of its own.
const pc::CharacterFont* FrameFont(const pc::VideoState& frame);
const pc::CharacterFont* LoadedFont(const pc::VideoState& frame);

// Blinking, as the VGA times it at 70 frames a second: the cursor changes
// every 8 frames, blinking characters every 16.
struct BlinkPhase {
  bool cursor_on = true;
  bool text_on = true;
};
BlinkPhase BlinkPhaseAt(uint64_t elapsed_ms);
// Milliseconds from `elapsed_ms` to the next change of the cursor's phase
// (`cursor`) or of the blinking text's (`text`), whichever comes first; -1
// when neither is asked for.
int64_t MsToNextBlink(uint64_t elapsed_ms, bool cursor, bool text);

// Text rows of the page the frame shows that hold a blinking character
// (attribute bit 7), by bit; 0 in mode 13h.
uint64_t BlinkingRows(const pc::VideoState& frame);
// Whether the frame's text mode shows a cursor (in its on phase).
bool CursorShown(const pc::VideoState& frame);

struct PaintedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// Glyphs from the frame's loaded font where it has one, else the card's
// (the window's are host/fonts; the web page loads its own).
void PaintFrame(const pc::VideoState& frame, BlinkPhase phase, const CardFonts& fonts, PaintedFrame& out);

// Rows [first, first + count) of a tall text piece (pc::WholePiece: `columns`
// cells a row), in `frame`'s colours, font and cells, as one picture
// columns x cell width across; rows past the piece's end are blank, the
// cursor is not shown.
void PaintPieceRows(const pc::VideoState& frame, const std::vector<uint8_t>& piece, int columns, int first,
                    int count, BlinkPhase phase, const CardFonts& fonts, PaintedFrame& out);

// Rows of a frame: text rows 0..49 or graphics rows 0..199, by bit.
struct FrameRows {
  std::array<uint64_t, 4> bits{};
  void Set(int row) { bits[row / 64] |= uint64_t{1} << (row % 64); }
  bool Has(int row) const { return (bits[row / 64] >> (row % 64)) & 1; }
  bool Any() const { return (bits[0] | bits[1] | bits[2] | bits[3]) != 0; }
};

// Paints only `rows` of the frame into `out`, which holds the same mode's
// picture of an earlier frame (otherwise everything is painted).
void PaintFrameRows(const pc::VideoState& frame, BlinkPhase phase, const CardFonts& fonts, const FrameRows& rows,
                    PaintedFrame& out);

// Keeps a picture of the latest frame, repainting only what changed since the
// frame it last painted: the rows the frame says changed, the old and new
// cursor rows, the rows with blinking characters when the text blink changes,
// the cursor's row when its blink changes, all of it on a mode or DAC change
// or one of font, cell width or rows.
class FrameTracker {
 public:
  explicit FrameTracker(CardFonts fonts) : fonts_(fonts) {}

  // Brings the picture up to the latest frame at `phase` (everything when
  // `everything`); false when nothing needed painting. `spans()` then holds
  // the runs of pixel rows painted, as (first row, count).
  bool Update(BlinkPhase phase, bool everything = false);
  const PaintedFrame& picture() const { return picture_; }
  const std::vector<std::pair<int, int>>& spans() const { return spans_; }
  uint64_t painted() const { return painted_; }
  const pc::VideoState& frame() const { return frame_; }
  // Milliseconds to the next blink edge that changes the picture; -1: none.
  int64_t MsToNextBlink(uint64_t elapsed_ms) const;

 private:
  CardFonts fonts_;
  pc::VideoState frame_;
  PaintedFrame picture_;
  std::vector<std::pair<int, int>> spans_;
  uint64_t painted_ = ~uint64_t{0};
  BlinkPhase phase_;
  uint64_t blinking_rows_ = 0;
  bool cursor_shown_ = false;
};

// The screen as the user sees it while looking back (host/look_back): the
// tracker's latest frame with the history shown and the mark, painted apart
// from the tracker's own picture, which stays the live screen.
class LookedScreen {
 public:
  // Brings `tracker` up to date (everything when `everything`, or when the
  // view has just come back to the live screen) and, while looking back,
  // repaints this picture; false when what is shown did not change.
  bool Update(FrameTracker& tracker, LookBack& look, BlinkPhase phase, const CardFonts& fonts, bool everything);
  const PaintedFrame& picture() const { return picture_; }

 private:
  std::pair<int, int> looked_{};  // LookBack::View
  std::unique_ptr<pc::VideoState> frame_ = std::make_unique<pc::VideoState>();  // too big for the stack
  PaintedFrame picture_;
};

// Where the picture goes in a window of the given size: 4:3, scaled by a
// whole number across when that fits, centred.
struct Viewport {
  int x, y, width, height;
};
Viewport ViewportFor(int window_width, int window_height, int source_width);

}  // namespace host
