/*
 * Keeps a bounded history of 80-column text rows that scrolled off the screen, plus an optional
 * wider copy of the same output. Both sit under one mutex because the program's thread writes them
 * while front ends read them. LookBack rewrites a frame in place, putting history rows above the
 * moved-down screen and, with a wide piece, shifting the view right. WholePiece joins history and
 * screen into one buffer and widens the rows that the wide piece covers.
 */
#include "pc/scrollback.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace pc {
namespace {

constexpr int kRowBytes = kTextColumns * 2;

struct Line {
  uint8_t bytes[kRowBytes];
};

std::mutex mutex;
std::deque<Line> lines;
int wide_width = 0;  // 0: no wide piece
std::vector<uint8_t> wide_rows;

int WideRowCount() { return wide_width ? static_cast<int>(wide_rows.size() / (static_cast<size_t>(wide_width) * 2)) : 0; }

// Row `from_bottom` (0: the last) of the wide piece, columns [left, left + 80),
// into `row`; false where the piece has no such row.
bool CopyWideRow(int from_bottom, int left, uint8_t* row) {
  // Rows are counted from the bottom: with 30 rows, from_bottom 0 is row 29, and from_bottom 30
  // gives -1, so no row.
  int index = WideRowCount() - 1 - from_bottom;
  if (index < 0) return false;
  const uint8_t* cells = &wide_rows[static_cast<size_t>(index) * wide_width * 2];
  for (int col = 0; col < kTextColumns; ++col) {
    // Columns past the piece's right edge become blank cells with attribute 07h.
    bool inside = left + col < wide_width;
    row[col * 2] = inside ? cells[(left + col) * 2] : ' ';
    row[col * 2 + 1] = inside ? cells[(left + col) * 2 + 1] : 0x07;
  }
  return true;
}

}  // namespace

void KeepScrolledLine(const uint8_t* row) {
  std::lock_guard lock(mutex);
  // The oldest line is dropped before one is added, so at most kScrollbackLines are kept.
  if (lines.size() >= static_cast<size_t>(kScrollbackLines)) lines.pop_front();
  lines.emplace_back();
  std::memcpy(lines.back().bytes, row, kRowBytes);
}

void ClearScrollback() {
  std::lock_guard lock(mutex);
  lines.clear();
  wide_width = 0;
  wide_rows.clear();
}

void KeepWidePiece(int width, std::vector<uint8_t> rows) {
  std::lock_guard lock(mutex);
  size_t row_bytes = static_cast<size_t>(std::max(width, 1)) * 2;
  size_t keep = static_cast<size_t>(kScrollbackLines + kMaxTextRows) * row_bytes;
  // A width that fits the screen, or rows that are not whole at that width, drop any kept piece
  // instead; max(width, 1) above keeps row_bytes nonzero for the modulo.
  if (width <= kTextColumns || rows.size() % row_bytes != 0) {
    wide_width = 0;
    wide_rows.clear();
    return;
  }
  // Only the newest rows are kept: those the history plus the screen can still reach.
  if (rows.size() > keep) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(keep));
  wide_width = width;
  wide_rows = std::move(rows);
}

int WidePieceWidth() {
  std::lock_guard lock(mutex);
  return wide_width ? wide_width : kTextColumns;
}

int ScrollbackLines() {
  std::lock_guard lock(mutex);
  return static_cast<int>(lines.size());
}

int LookBack(VideoState& frame, int back, int left) {
  std::lock_guard lock(mutex);
  back = std::clamp(back, 0, static_cast<int>(lines.size()));
  left = wide_width ? std::clamp(left, 0, wide_width - kTextColumns) : 0;
  if (back == 0 && left == 0) return 0;
  int rows = ShownTextRows(frame);
  uint8_t* text = frame.color_text.data();
  int from_screen = std::max(rows - back, 0);
  // Moves the top from_screen rows down by back rows, using memmove because the ranges overlap.
  // With 25 rows and back 10, rows 0..14 move to 10..24 and history lines fill rows 0..9.
  std::memmove(text + (rows - from_screen) * kRowBytes, text, static_cast<size_t>(from_screen) * kRowBytes);
  size_t first = lines.size() - static_cast<size_t>(back);
  for (int row = 0; row < rows - from_screen; ++row) std::memcpy(text + row * kRowBytes, lines[first + row].bytes, kRowBytes);
  if (left > 0) {
    // Screen row r takes the wide row rows-1-r+back from the bottom, so with back 0 the bottom row
    // is the piece's last row; rows the piece lacks keep what was set above.
    for (int row = 0; row < rows; ++row) CopyWideRow(rows - 1 - row + back, left, text + row * kRowBytes);
  }
  // Setting bit 5 of the cursor start value hides the cursor.
  frame.cursor_start |= 0x20;
  return back;
}

std::vector<uint8_t> WholePiece(const VideoState& frame, int* width) {
  std::lock_guard lock(mutex);
  int rows = ShownTextRows(frame);
  std::vector<uint8_t> piece;
  piece.reserve((lines.size() + rows) * kRowBytes);
  for (const Line& line : lines) piece.insert(piece.end(), line.bytes, line.bytes + kRowBytes);
  piece.insert(piece.end(), frame.color_text.begin(), frame.color_text.begin() + rows * kRowBytes);
  if (!width) return piece;
  *width = kTextColumns;
  if (!wide_width) return piece;
  // The wide rows where the piece has them, its first 80 columns above.
  size_t total = piece.size() / kRowBytes;
  size_t wide_count = std::min<size_t>(static_cast<size_t>(WideRowCount()), total);
  size_t wide_bytes = static_cast<size_t>(wide_width) * 2;
  std::vector<uint8_t> wide;
  wide.reserve(total * wide_bytes);
  // Rows older than the wide piece keep their 80 columns, padded with blank cells to its width;
  // the remaining rows are copied from its end.
  for (size_t row = 0; row < total - wide_count; ++row) {
    wide.insert(wide.end(), piece.begin() + static_cast<std::ptrdiff_t>(row * kRowBytes),
                piece.begin() + static_cast<std::ptrdiff_t>((row + 1) * kRowBytes));
    for (int col = kTextColumns; col < wide_width; ++col) wide.insert(wide.end(), {' ', 0x07});
  }
  wide.insert(wide.end(), wide_rows.end() - static_cast<std::ptrdiff_t>(wide_count * wide_bytes), wide_rows.end());
  *width = wide_width;
  return wide;
}

}  // namespace pc
