#include "host/web/web_audio.h"

#include <algorithm>
#include <cmath>

#include "pc/sound.h"
#include "pc/timer.h"

namespace host {
namespace {

constexpr uint64_t kChunkClocks = 4096;  // about 3.4 ms of the timer per step

float Level(uint8_t v) { return (static_cast<float>(v) - 128.0f) / 128.0f; }

}  // namespace

uint32_t WebAudio::RunTimer(uint64_t clocks) {
  chunk_.clear();
  uint32_t rate = pc::RunMachineTimer(clocks, chunk_);
  if (rate != 0) Capture(rate);
  return rate;
}

void WebAudio::Capture(uint32_t rate) {
  if (captured_.size() >= capture_limit_ * static_cast<size_t>(std::max(captured_channels_, 1))) return;
  if (captured_rate_ == 0) {
    captured_rate_ = rate;
    captured_channels_ = pc::ListeningChannels(pc::CurrentListening().kind);
  }
  for (const pc::AudioFrame& f : chunk_) {
    if (captured_.size() >= capture_limit_ * static_cast<size_t>(captured_channels_)) break;
    captured_.push_back(f.left);
    if (captured_channels_ == 2) captured_.push_back(f.right);
    if (pulling_) captured_from_pull_ += static_cast<size_t>(captured_channels_);
  }
}

void WebAudio::Pull(float* out, int count, int out_rate) {
  pulling_ = true;
  Fill(out, count, out_rate);
  pulling_ = false;
}

void WebAudio::Fill(float* out, int count, int out_rate) {
  for (int i = 0; i < count; ++i) {
    // A DAC holds each level until the next: each output frame takes the
    // machine's frame that is sounding at its time.
    while (rate_ == 0 || position_ >= static_cast<double>(pending_.size())) {
      position_ -= static_cast<double>(pending_.size());
      pending_.clear();
      uint32_t rate = RunTimer(kChunkClocks);
      if (rate == 0) {
        // Nothing heard: silence, and the timer still keeps the BIOS clock.
        rate_ = 0;
        position_ = 0;
        std::fill(out + 2 * i, out + 2 * count, 0.0f);
        RunIdle(uint64_t(count - i) * 1'000'000 / static_cast<uint64_t>(out_rate));
        return;
      }
      if (rate != rate_) position_ = 0;
      rate_ = rate;
      pending_ = chunk_;
    }
    const pc::AudioFrame& f = pending_[static_cast<size_t>(position_)];
    bool stereo = pc::ListeningChannels(pc::CurrentListening().kind) == 2;
    out[2 * i] = Level(f.left);
    out[2 * i + 1] = Level(stereo ? f.right : f.left);
    position_ += static_cast<double>(rate_) / out_rate;
  }
}

void WebAudio::RunIdle(uint64_t micros) {
  uint64_t clocks = micros * pc::kTimerClockHz / 1'000'000;
  while (clocks > 0) {
    uint64_t step = std::min(clocks, kChunkClocks);
    RunTimer(step);
    clocks -= step;
  }
}

void WebAudio::BeginCapture(size_t max_frames) {
  capture_limit_ = max_frames;
  captured_.clear();
  captured_rate_ = 0;
  captured_channels_ = 0;
  captured_from_pull_ = 0;
}

}  // namespace host
