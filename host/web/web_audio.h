#pragma once
// The page's sound: the page asks for a block of frames (its AudioWorklet
// through a message, or the ScriptProcessor fallback) and the desktop's
// SoundRenderer (host/core/sound_renderer) runs the machine's timer for as many
// interrupts as the block needs, averaging each output frame over its span as
// the SDL callback does. Everything here runs on the browser's main thread
// while the program is suspended in a wait, and never suspends itself.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/core/sound_renderer.h"
#include "pc/sound_devices.h"

namespace host {

class WebAudio : private MachineSoundObserver {
 public:
  // Fills `out` with `count` stereo frames (left, right, as floats in -1..1:
  // the renderer's 16-bit frames / 32768) at `out_rate` Hz.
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
  void MachineFrames(const pc::AudioFrame* frames, size_t count, uint32_t rate) override;

  std::unique_ptr<SoundRenderer> renderer_;  // at the rate of the last Pull
  std::vector<int16_t> samples_;
  std::vector<pc::AudioFrame> idle_;
  size_t capture_limit_ = 0;
  std::vector<uint8_t> captured_;
  uint32_t captured_rate_ = 0;
  int captured_channels_ = 0;
  size_t captured_from_pull_ = 0;
  bool pulling_ = false;
};

}  // namespace host
