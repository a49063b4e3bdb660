#pragma once
// What the window shows of a frame, as pixels: the text screen in 9x16 cells
// (720x400) or the mode 13h picture (320x200), colours through the DAC.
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
uint32_t BlinkingRows(const pc::VideoState& frame);
// Whether the frame's text mode shows a cursor (in its on phase).
bool CursorShown(const pc::VideoState& frame);

struct PaintedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// `font`: 256 glyphs of 16 rows, bit 7 the leftmost pixel (the window's is
// VgaFont(); the web page loads its own).
void PaintFrame(const pc::VideoState& frame, BlinkPhase phase, const uint8_t* font, PaintedFrame& out);

// Rows [first, first + count) of a tall text piece (pc::WholePiece: 80 cells
// a row), in `frame`'s colours, as one picture 720 wide and 16 a row; rows
// past the piece's end are blank, the cursor is not shown.
void PaintPieceRows(const pc::VideoState& frame, const std::vector<uint8_t>& piece, int first, int count,
                    BlinkPhase phase, const uint8_t* font, PaintedFrame& out);

// Rows of a frame: text rows 0..24 or graphics rows 0..199, by bit.
struct FrameRows {
  std::array<uint64_t, 4> bits{};
  void Set(int row) { bits[row / 64] |= uint64_t{1} << (row % 64); }
  bool Has(int row) const { return (bits[row / 64] >> (row % 64)) & 1; }
  bool Any() const { return (bits[0] | bits[1] | bits[2] | bits[3]) != 0; }
};

// Paints only `rows` of the frame into `out`, which holds the same mode's
// picture of an earlier frame (otherwise everything is painted).
void PaintFrameRows(const pc::VideoState& frame, BlinkPhase phase, const uint8_t* font, const FrameRows& rows,
                    PaintedFrame& out);

// Keeps a picture of the latest frame, repainting only what changed since the
// frame it last painted: the rows the frame says changed, the old and new
// cursor rows, the rows with blinking characters when the text blink changes,
// the cursor's row when its blink changes, all of it on a mode or DAC change.
class FrameTracker {
 public:
  explicit FrameTracker(const uint8_t* font) : font_(font) {}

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
  const uint8_t* font_;
  pc::VideoState frame_;
  PaintedFrame picture_;
  std::vector<std::pair<int, int>> spans_;
  uint64_t painted_ = ~uint64_t{0};
  BlinkPhase phase_;
  uint32_t blinking_rows_ = 0;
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
  bool Update(FrameTracker& tracker, LookBack& look, BlinkPhase phase, const uint8_t* font, bool everything);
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
