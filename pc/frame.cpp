#include "pc/frame.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "pc/machine.h"

namespace pc {
namespace {

// The published copy and, per part, the number of the frame that last changed it.
struct Published {
  VideoState video;
  std::array<uint64_t, kMaxTextRows> color_rows{};
  std::array<uint64_t, kMaxTextRows> mono_rows{};
  std::array<uint64_t, kGraphicsHeight> graphics_rows{};
  uint64_t dac = 0, cursor = 0, mode = 0;
};

std::mutex mutex;
std::unique_ptr<Published> published;

// Made when first used, with the mutex held: a program that never shows the
// screen (modrender) does not clear a copy of it at start.
Published& Copy() {
  if (!published) published = std::make_unique<Published>();
  return *published;
}

std::atomic<uint64_t> number{0};
std::chrono::steady_clock::time_point last_publish;
bool check_marks = false;
uint64_t unmarked_changes = 0;

constexpr int kRowBytes = kTextColumns * 2;

bool SameCursor(const VideoState& a, const VideoState& b) {
  return a.cursor_col == b.cursor_col && a.cursor_row == b.cursor_row && a.cursor_start == b.cursor_start &&
         a.cursor_end == b.cursor_end;
}

// What changes how every cell shows: the mode, the blink bit, the font, the
// character width and the rows.
bool SameLook(const VideoState& a, const VideoState& b) {
  return a.mode == b.mode && a.blink == b.blink && a.font == b.font && a.char_width == b.char_width &&
         a.text_rows == b.text_rows;
}

void TakeLook(const VideoState& from, VideoState& to) {
  to.mode = from.mode;
  to.blink = from.blink;
  to.font = from.font;
  to.char_width = from.char_width;
  to.text_rows = from.text_rows;
}

bool SameVideo(const VideoState& a, const VideoState& b) {
  return SameLook(a, b) && SameCursor(a, b) && a.color_text == b.color_text && a.mono_text == b.mono_text &&
         a.graphics == b.graphics && a.dac == b.dac;
}

// Copies the marked rows of one text page that differ; true when any did.
bool TakeTextRows(uint64_t marked, const uint8_t* from, uint8_t* to, std::array<uint64_t, kMaxTextRows>& stamps,
                  uint64_t stamp) {
  bool changed = false;
  for (int row = 0; marked != 0; ++row, marked >>= 1) {
    if (!(marked & 1)) continue;
    const uint8_t* src = from + row * kRowBytes;
    uint8_t* dst = to + row * kRowBytes;
    if (std::memcmp(src, dst, kRowBytes) == 0) continue;
    std::memcpy(dst, src, kRowBytes);
    stamps[row] = stamp;
    changed = true;
  }
  return changed;
}

// Takes what the writers marked into the published copy, stamping what
// differs with `stamp`; true when anything did.
bool Take(const VideoState& v, const VideoMarks& marks, bool first, uint64_t stamp) {
  Published& p = Copy();
  bool changed = first;
  // As a mode change, a change of the blink bit or the font redraws all.
  if (first || !SameLook(p.video, v)) {
    TakeLook(v, p.video);
    p.mode = stamp;
    changed = true;
  }
  if (first || !SameCursor(p.video, v)) {
    p.video.cursor_col = v.cursor_col;
    p.video.cursor_row = v.cursor_row;
    p.video.cursor_start = v.cursor_start;
    p.video.cursor_end = v.cursor_end;
    p.cursor = stamp;
    changed = true;
  }
  changed |= TakeTextRows(marks.color_rows, v.color_text.data(), p.video.color_text.data(), p.color_rows, stamp);
  changed |= TakeTextRows(marks.mono_rows, v.mono_text.data(), p.video.mono_text.data(), p.mono_rows, stamp);
  for (int y = 0; y < kGraphicsHeight; ++y) {
    if (!((marks.graphics_rows[y / 64] >> (y % 64)) & 1)) continue;
    const uint8_t* src = &v.graphics[y * kGraphicsWidth];
    uint8_t* dst = &p.video.graphics[y * kGraphicsWidth];
    if (std::memcmp(src, dst, kGraphicsWidth) == 0) continue;
    std::memcpy(dst, src, kGraphicsWidth);
    p.graphics_rows[y] = stamp;
    changed = true;
  }
  if (marks.dac && p.video.dac != v.dac) {
    p.video.dac = v.dac;
    p.dac = stamp;
    changed = true;
  }
  return changed;
}

}  // namespace

bool FrameChanges::Any() const {
  return all || text_rows != 0 || dac || cursor || (graphics_rows[0] | graphics_rows[1] | graphics_rows[2] | graphics_rows[3]) != 0;
}

void PublishFrame(bool force) {
  auto now = std::chrono::steady_clock::now();
  if (!force && now - last_publish < std::chrono::milliseconds(10)) return;
  last_publish = now;
  const VideoState& v = Video();
  VideoMarks& marks = Marks();
  {
    std::lock_guard lock(mutex);
    Published& p = Copy();
    bool first = number == 0;
    // Nothing marked and the cursor and mode as they were: nothing to compare.
    if (!first && !marks.Any() && SameCursor(p.video, v) && SameLook(p.video, v)) {
      if (check_marks && !SameVideo(v, p.video)) {
        ++unmarked_changes;
        MarkAllVideo();
      } else {
        return;
      }
    }
    if (first) MarkAllVideo();
    bool changed = Take(v, marks, first, number + 1);
    marks = VideoMarks{};
    if (check_marks && !SameVideo(v, p.video)) {
      ++unmarked_changes;
      p.video = v;
      changed = true;
    }
    if (!changed) return;
    ++number;
  }
  CurrentHost().FrameReady();
}

uint64_t LatestFrame(VideoState& out) {
  std::lock_guard lock(mutex);
  out = Copy().video;
  return number;
}

uint64_t LatestFrame(VideoState& out, uint64_t since, FrameChanges& changes) {
  std::lock_guard lock(mutex);
  const Published& p = Copy();
  out = p.video;
  uint64_t now = number;
  changes = FrameChanges{};
  changes.all = since == 0 || since > now || p.mode > since;
  changes.dac = p.dac > since;
  changes.cursor = p.cursor > since;
  if (p.video.mode == kGraphicsMode) {
    for (int y = 0; y < kGraphicsHeight; ++y)
      if (p.graphics_rows[y] > since) changes.graphics_rows[y / 64] |= uint64_t{1} << (y % 64);
  } else {
    const auto& rows = p.video.mode == 7 ? p.mono_rows : p.color_rows;
    for (int r = 0; r < ShownTextRows(p.video); ++r)
      if (rows[r] > since) changes.text_rows |= uint64_t{1} << r;
  }
  return now;
}

uint64_t LatestFrameNumber() { return number; }

void CheckFrameMarks(bool on) {
  check_marks = on;
  unmarked_changes = 0;
}

uint64_t UnmarkedFrameChanges() { return unmarked_changes; }

void ResetFrames() {
  std::lock_guard lock(mutex);
  number = 0;
  last_publish = {};
  published.reset();
}

}  // namespace pc
