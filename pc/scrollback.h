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
// frame's own screen moved down; the cursor hidden. With a wide piece kept,
// `left` columns to its right (clamped; blanks past its right edge). Returns
// `back` as used.
int LookBack(VideoState& frame, int back, int left = 0);

// Program's thread: a piece wider than the screen, `width` cells of character
// and attribute a row, whose last row is the screen's last row now, and whose
// first 80 columns are what the history and the screen hold. Kept (its last
// kScrollbackLines + kMaxTextRows rows) until the history is cleared.
void KeepWidePiece(int width, std::vector<uint8_t> rows);
// Its width; kTextColumns where none is kept.
int WidePieceWidth();

// The history and then `frame`'s text screen, row after row (character,
// attribute for each of 80 cells): the whole piece as it was drawn. With
// `width`, a wide piece's rows at its full width, which it is set to.
std::vector<uint8_t> WholePiece(const VideoState& frame, int* width = nullptr);

}  // namespace pc
