#include "host/core/frame_painter.h"

#include <algorithm>
#include <memory>

#include "pc/vga.h"

namespace host {
namespace {

uint32_t Argb(pc::Rgb8 c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// The ninth column repeats the eighth for the line-drawing characters, so
// that their lines join; it is blank for everything else.
bool NinthColumnRepeats(uint8_t ch) { return ch >= 0xC0 && ch <= 0xDF; }

void PaintCell(const pc::VideoState& frame, const uint8_t* font, const uint8_t* cell, bool text_on, uint32_t* top_left) {
  uint8_t ch = cell[0], attr = cell[1];
  uint32_t fg = Argb(pc::TextForeground(frame, attr));
  uint32_t bg = Argb(pc::TextBackground(frame, attr));
  if (pc::AttrBlinks(frame, attr) && !text_on) fg = bg;
  const uint8_t* glyph = &font[ch * kCellHeight];
  for (int y = 0; y < kCellHeight; ++y) {
    uint32_t* row = top_left + y * kTextWidth;
    for (int x = 0; x < 8; ++x) row[x] = (glyph[y] & (0x80 >> x)) ? fg : bg;
    row[8] = NinthColumnRepeats(ch) && (glyph[y] & 1) ? fg : bg;
  }
}

// The cursor takes the character's colour over its scan lines.
void PaintCursor(const pc::VideoState& frame, const uint8_t* text, PaintedFrame& out) {
  if (frame.cursor_start & 0x20) return;
  if (frame.cursor_col >= pc::kTextColumns || frame.cursor_row >= pc::kTextRows) return;
  int first = frame.cursor_start & 0x1F, last = std::min(frame.cursor_end & 0x1F, kCellHeight - 1);
  uint32_t fg = Argb(pc::TextForeground(frame, text[(frame.cursor_row * pc::kTextColumns + frame.cursor_col) * 2 + 1]));
  for (int y = first; y <= last; ++y) {
    uint32_t* row = &out.pixels[(frame.cursor_row * kCellHeight + y) * kTextWidth + frame.cursor_col * kCellWidth];
    std::fill(row, row + kCellWidth, fg);
  }
}

const uint8_t* ShownText(const pc::VideoState& frame) {
  return frame.mode == 7 ? frame.mono_text.data() : frame.color_text.data();
}

FrameRows AllRows(int count) {
  FrameRows rows;
  for (int r = 0; r < count; ++r) rows.Set(r);
  return rows;
}

void PaintText(const pc::VideoState& frame, BlinkPhase phase, const uint8_t* font, const FrameRows& rows,
               PaintedFrame& out) {
  out.width = kTextWidth;
  out.height = kTextHeight;
  out.pixels.resize(size_t(kTextWidth) * kTextHeight);
  const uint8_t* text = ShownText(frame);
  for (int row = 0; row < pc::kTextRows; ++row) {
    if (!rows.Has(row)) continue;
    for (int col = 0; col < pc::kTextColumns; ++col)
      PaintCell(frame, font, &text[(row * pc::kTextColumns + col) * 2], phase.text_on,
                &out.pixels[row * kCellHeight * kTextWidth + col * kCellWidth]);
  }
  if (phase.cursor_on && frame.cursor_row < pc::kTextRows && rows.Has(frame.cursor_row)) PaintCursor(frame, text, out);
}

void PaintGraphics(const pc::VideoState& frame, const FrameRows& rows, PaintedFrame& out) {
  out.width = pc::kGraphicsWidth;
  out.height = pc::kGraphicsHeight;
  out.pixels.resize(frame.graphics.size());
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = Argb(pc::DacColor(frame, i));
  for (int y = 0; y < pc::kGraphicsHeight; ++y) {
    if (!rows.Has(y)) continue;
    auto from = frame.graphics.begin() + y * pc::kGraphicsWidth;
    std::transform(from, from + pc::kGraphicsWidth, out.pixels.begin() + y * pc::kGraphicsWidth, [&](uint8_t v) { return colours[v]; });
  }
}

// Pixels from the VGA's frame count at 70 Hz to milliseconds, rounded up.
uint64_t MsAtFrame(uint64_t frame) { return (frame * 1000 + 69) / 70; }

}  // namespace

BlinkPhase BlinkPhaseAt(uint64_t elapsed_ms) {
  uint64_t frames = elapsed_ms * 70 / 1000;
  return {(frames / 8) % 2 == 0, (frames / 16) % 2 == 0};
}

int64_t MsToNextBlink(uint64_t elapsed_ms, bool cursor, bool text) {
  uint64_t frames = elapsed_ms * 70 / 1000;
  int64_t next = -1;
  for (auto [asked, period] : {std::pair{cursor, 8}, std::pair{text, 16}}) {
    if (!asked) continue;
    auto ms = static_cast<int64_t>(MsAtFrame((frames / period + 1) * period) - elapsed_ms);
    if (next < 0 || ms < next) next = ms;
  }
  return next;
}

uint32_t BlinkingRows(const pc::VideoState& frame) {
  if (frame.mode == pc::kGraphicsMode) return 0;
  const uint8_t* text = ShownText(frame);
  uint32_t rows = 0;
  for (int row = 0; row < pc::kTextRows; ++row)
    for (int col = 0; col < pc::kTextColumns; ++col)
      if (pc::AttrBlinks(frame, text[(row * pc::kTextColumns + col) * 2 + 1])) {
        rows |= uint32_t{1} << row;
        break;
      }
  return rows;
}

bool CursorShown(const pc::VideoState& frame) {
  return frame.mode != pc::kGraphicsMode && !(frame.cursor_start & 0x20) && frame.cursor_col < pc::kTextColumns &&
         frame.cursor_row < pc::kTextRows && (frame.cursor_start & 0x1F) <= std::min(frame.cursor_end & 0x1F, kCellHeight - 1);
}

void PaintFrame(const pc::VideoState& frame, BlinkPhase phase, const uint8_t* font, PaintedFrame& out) {
  if (frame.mode == pc::kGraphicsMode) {
    PaintGraphics(frame, AllRows(pc::kGraphicsHeight), out);
  } else {
    PaintText(frame, phase, font, AllRows(pc::kTextRows), out);
  }
}

void PaintPieceRows(const pc::VideoState& frame, const std::vector<uint8_t>& piece, int first, int count,
                    BlinkPhase phase, const uint8_t* font, PaintedFrame& out) {
  constexpr size_t kRowBytes = pc::kTextColumns * 2;
  const int piece_rows = static_cast<int>(piece.size() / kRowBytes);
  auto chunk = std::make_unique<pc::VideoState>(frame);  // a whole VideoState is too big for the stack
  chunk->cursor_start |= 0x20;
  PaintedFrame painted;
  out.width = kTextWidth;
  out.height = count * kCellHeight;
  out.pixels.assign(size_t(out.width) * out.height, 0);
  for (int top = 0; top < count; top += pc::kTextRows) {
    for (int row = 0; row < pc::kTextRows; ++row) {
      uint8_t* cells = chunk->color_text.data() + row * kRowBytes;
      int from = first + top + row;
      if (from >= 0 && from < piece_rows) std::copy_n(piece.data() + from * kRowBytes, kRowBytes, cells);
      else for (size_t i = 0; i < kRowBytes; i += 2) cells[i] = ' ', cells[i + 1] = 0;
    }
    PaintFrame(*chunk, phase, font, painted);
    int rows = std::min(pc::kTextRows, count - top) * kCellHeight;
    std::copy_n(painted.pixels.begin(), size_t(rows) * out.width, out.pixels.begin() + size_t(top) * kCellHeight * out.width);
  }
}

void PaintFrameRows(const pc::VideoState& frame, BlinkPhase phase, const uint8_t* font, const FrameRows& rows,
                    PaintedFrame& out) {
  bool graphics = frame.mode == pc::kGraphicsMode;
  if (out.width != (graphics ? pc::kGraphicsWidth : kTextWidth) || out.pixels.size() != size_t(out.width) * out.height) {
    PaintFrame(frame, phase, font, out);
  } else if (graphics) {
    PaintGraphics(frame, rows, out);
  } else {
    PaintText(frame, phase, font, rows, out);
  }
}

bool FrameTracker::Update(BlinkPhase phase, bool everything) {
  bool all = everything || picture_.pixels.empty();
  FrameRows rows;
  uint64_t latest = pc::LatestFrameNumber();
  if (latest != painted_ || all) {
    int old_cursor_row = frame_.cursor_row;
    pc::FrameChanges changes;
    painted_ = pc::LatestFrame(frame_, painted_, changes);
    all = all || changes.all || changes.dac;
    if (frame_.mode == pc::kGraphicsMode) {
      rows.bits = changes.graphics_rows;
    } else {
      rows.bits[0] = changes.text_rows;
      // A hidden cursor moving about (as text is written) repaints nothing.
      if (changes.cursor) {
        if (cursor_shown_ && old_cursor_row < pc::kTextRows) rows.Set(old_cursor_row);
        if (CursorShown(frame_)) rows.Set(frame_.cursor_row);
      }
    }
    if (changes.text_rows != 0 || all) blinking_rows_ = BlinkingRows(frame_);
    cursor_shown_ = CursorShown(frame_);
  }
  if (phase.text_on != phase_.text_on) rows.bits[0] |= blinking_rows_;
  if (phase.cursor_on != phase_.cursor_on && cursor_shown_) rows.Set(frame_.cursor_row);
  phase_ = phase;
  spans_.clear();
  if (all) {
    PaintFrame(frame_, phase, font_, picture_);
    spans_.emplace_back(0, picture_.height);
    return true;
  }
  if (!rows.Any()) return false;
  PaintFrameRows(frame_, phase, font_, rows, picture_);
  int count = frame_.mode == pc::kGraphicsMode ? pc::kGraphicsHeight : pc::kTextRows;
  int height = frame_.mode == pc::kGraphicsMode ? 1 : kCellHeight;
  for (int r = 0; r < count;) {
    if (!rows.Has(r)) {
      ++r;
      continue;
    }
    int first = r;
    while (r < count && rows.Has(r)) ++r;
    spans_.emplace_back(first * height, (r - first) * height);
  }
  return true;
}

bool LookedScreen::Update(FrameTracker& tracker, LookBack& look, BlinkPhase phase, const uint8_t* font,
                          bool everything) {
  bool moved = look.View() != looked_;
  looked_ = look.View();
  bool painted = tracker.Update(phase, everything || (moved && !look.Looking()));
  if (!look.Looking()) return painted;
  if (!painted && !moved && !everything) return false;
  *frame_ = tracker.frame();
  look.ShowMarked(*frame_);
  PaintFrame(*frame_, phase, font, picture_);
  return true;
}

int64_t FrameTracker::MsToNextBlink(uint64_t elapsed_ms) const {
  return host::MsToNextBlink(elapsed_ms, cursor_shown_, blinking_rows_ != 0);
}

Viewport ViewportFor(int window_width, int window_height, int source_width) {
  int w = std::max(window_width, 1), h = std::max(window_height, 1);
  int scale = std::min(w / source_width, h * 4 / 3 / source_width);
  int width = scale >= 1 ? scale * source_width : std::min(w, h * 4 / 3);
  int height = width * 3 / 4;
  return {(w - width) / 2, (h - height) / 2, width, height};
}

}  // namespace host
