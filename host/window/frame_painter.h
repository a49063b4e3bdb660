#pragma once
// What the window shows of a frame, as pixels: the text screen in 9x16 cells
// (720x400) or the mode 13h picture (320x200), colours through the DAC.
#include <cstdint>
#include <vector>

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

struct PaintedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// `font`: 256 glyphs of 16 rows, bit 7 the leftmost pixel (the window's is
// VgaFont(); the web page loads its own).
void PaintFrame(const pc::VideoState& frame, BlinkPhase phase, const uint8_t* font, PaintedFrame& out);

// Where the picture goes in a window of the given size: 4:3, scaled by a
// whole number across when that fits, centred.
struct Viewport {
  int x, y, width, height;
};
Viewport ViewportFor(int window_width, int window_height, int source_width);

}  // namespace host
