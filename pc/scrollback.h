#pragma once
// The console's history: the lines that scrolled off the top of the whole
// text screen, as the Linux console keeps them, so that front ends can let
// the user look back without the program knowing. The program's thread adds
// and clears; front ends read from their own threads (under its own lock).
#include <cstdint>
#include <vector>

#include "pc/video.h"

namespace pc {

constexpr int kScrollbackLines = 2000;  // the oldest go first

// Program's thread: one text row (80 cells) that scrolls off the top.
void KeepScrolledLine(const uint8_t* row);
// A mode set or a clear of the whole screen starts a new history.
void ClearScrollback();
int ScrollbackLines();

// `frame` as it shows `back` lines above its live screen (0..ScrollbackLines()
// at the time, clamped): the top rows from the history, the rest from the
// frame's own screen moved down; the cursor hidden. Returns `back` as used.
int LookBack(VideoState& frame, int back);

// The history and then `frame`'s text screen, row after row (character,
// attribute for each of 80 cells): the whole piece as it was drawn.
std::vector<uint8_t> WholePiece(const VideoState& frame);

}  // namespace pc
