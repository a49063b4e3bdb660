#pragma once
// The page's sound: Web Audio's callback asks for a buffer, and the machine's
// timer runs for as many interrupts as that buffer needs, as the SDL callback
// does on the desktop. Everything here runs on the browser's one thread while
// the program is suspended in a wait, and never suspends itself.
#include <cstdint>
#include <vector>

#include "pc/sound_devices.h"

namespace host {

class WebAudio {
 public:
  // Fills `out` with `count` stereo frames (left, right, as floats in -1..1)
  // at `out_rate` Hz.
  void Pull(float* out, int count, int out_rate);
  // Runs the timer for `micros` of time with nothing to hear (no sound yet).
  void RunIdle(uint64_t micros);

  // The machine's own frames (as a WAV file holds them) from the next one
  // that is heard, up to `max_frames` (tests).
  void BeginCapture(size_t max_frames);
  const std::vector<uint8_t>& captured() const { return captured_; }
  // How many of the captured bytes came through Pull, the sound callback.
  size_t captured_from_pull() const { return captured_from_pull_; }
  uint32_t captured_rate() const { return captured_rate_; }
  int captured_channels() const { return captured_channels_; }

 private:
  void Fill(float* out, int count, int out_rate);
  uint32_t RunTimer(uint64_t clocks);
  void Capture(uint32_t rate);

  std::vector<pc::AudioFrame> chunk_;
  std::vector<pc::AudioFrame> pending_;  // at `rate_`, not yet played
  uint32_t rate_ = 0;
  double position_ = 0;  // in pending_, of the next output frame
  size_t capture_limit_ = 0;
  std::vector<uint8_t> captured_;
  uint32_t captured_rate_ = 0;
  int captured_channels_ = 0;
  size_t captured_from_pull_ = 0;
  bool pulling_ = false;
};

}  // namespace host
