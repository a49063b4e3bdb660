#pragma once
// Frames: what a front end shows. The program's thread publishes a copy of the
// video state at the points where it waits; front ends read the latest copy
// from their own thread, so they never see a half-drawn screen.
//
// A frame also says what changed: the writers mark rows as they write
// (pc/video's marks), publishing compares only the marked rows with the last
// frame, and each row of the published copy keeps the number of the frame
// that last changed it. A front end that painted frame N asks what changed
// after N and redraws just that.
#include <array>
#include <cstdint>

#include "pc/video.h"

namespace pc {

// Publishes when the screen changed since the last frame; without `force`
// at most every 10 ms of real time, so fast drawing is not slowed down.
void PublishFrame(bool force);

// Copies the latest frame into `out` and returns its number (0: none yet).
uint64_t LatestFrame(VideoState& out);
uint64_t LatestFrameNumber();

// What differs between frame `since` and a later one, for what the mode shows.
struct FrameChanges {
  bool all = false;          // a mode, blink, font, width or rows change, or `since` is no frame of this run: redraw everything
  uint64_t text_rows = 0;    // bit r: text row r of the page the mode shows
  std::array<uint64_t, 4> graphics_rows{};  // bit y: row y of the mode 13h picture
  bool dac = false;          // any DAC register (every colour may have changed)
  bool cursor = false;       // its shape or position
  bool Any() const;
  bool GraphicsRow(int y) const { return (graphics_rows[y / 64] >> (y % 64)) & 1; }
};

// As LatestFrame, and fills `changes` with what changed after frame `since`
// (0 or a number from before ResetFrames: everything). Only what the frame's
// mode shows counts: a write to the other text page is no change here.
uint64_t LatestFrame(VideoState& out, uint64_t since, FrameChanges& changes);

// Tests: checks every publish against a compare of all of the video state,
// counting frames where something changed that no writer marked.
void CheckFrameMarks(bool on);
uint64_t UnmarkedFrameChanges();

void ResetFrames();

}  // namespace pc
