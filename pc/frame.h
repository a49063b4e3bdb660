#pragma once
// Frames: what a front end shows. The program's thread publishes a copy of the
// video state at the points where it waits; front ends read the latest copy
// from their own thread, so they never see a half-drawn screen.
#include <cstdint>

#include "pc/video.h"

namespace pc {

// Publishes when the screen changed since the last frame; without `force`
// at most every 10 ms of real time, so fast drawing is not slowed down.
void PublishFrame(bool force);

// Copies the latest frame into `out` and returns its number (0: none yet).
uint64_t LatestFrame(VideoState& out);
uint64_t LatestFrameNumber();

void ResetFrames();

}  // namespace pc
