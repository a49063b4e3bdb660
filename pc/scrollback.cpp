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

}  // namespace

void KeepScrolledLine(const uint8_t* row) {
  std::lock_guard lock(mutex);
  if (lines.size() >= static_cast<size_t>(kScrollbackLines)) lines.pop_front();
  lines.emplace_back();
  std::memcpy(lines.back().bytes, row, kRowBytes);
}

void ClearScrollback() {
  std::lock_guard lock(mutex);
  lines.clear();
}

int ScrollbackLines() {
  std::lock_guard lock(mutex);
  return static_cast<int>(lines.size());
}

int LookBack(VideoState& frame, int back) {
  std::lock_guard lock(mutex);
  back = std::clamp(back, 0, static_cast<int>(lines.size()));
  if (back == 0) return 0;
  uint8_t* text = frame.color_text.data();
  int from_screen = std::max(kTextRows - back, 0);
  std::memmove(text + (kTextRows - from_screen) * kRowBytes, text, static_cast<size_t>(from_screen) * kRowBytes);
  size_t first = lines.size() - static_cast<size_t>(back);
  for (int row = 0; row < kTextRows - from_screen; ++row) std::memcpy(text + row * kRowBytes, lines[first + row].bytes, kRowBytes);
  frame.cursor_start |= 0x20;
  return back;
}

std::vector<uint8_t> WholePiece(const VideoState& frame) {
  std::lock_guard lock(mutex);
  std::vector<uint8_t> piece;
  piece.reserve((lines.size() + kTextRows) * kRowBytes);
  for (const Line& line : lines) piece.insert(piece.end(), line.bytes, line.bytes + kRowBytes);
  piece.insert(piece.end(), frame.color_text.begin(), frame.color_text.begin() + kTextRows * kRowBytes);
  return piece;
}

}  // namespace pc
