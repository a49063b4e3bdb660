/*
 * Turns the page's requests into sound and keeps a test capture of the machine's own 8-bit frames.
 * MachineFrames receives them from the renderer during Pull and directly from RunIdle, and
 * pulling_ tells which of the two they came from.
 */
#include "host/web/web_audio.h"

#include <algorithm>

#include "pc/sound.h"
#include "pc/timer.h"

namespace host {
namespace {

constexpr uint64_t kIdleChunkClocks = 4096;  // about 3.4 ms of the timer per step

}  // namespace

void WebAudio::MachineFrames(const pc::AudioFrame* frames, size_t count, uint32_t rate) {
  // The limit is in bytes, frames × channels; the max keeps it non-zero before the channel count
  // is known.
  if (captured_.size() >= capture_limit_ * static_cast<size_t>(std::max(captured_channels_, 1))) return;
  // The first batch heard after BeginCapture fixes the rate and channel count for the whole
  // capture.
  if (captured_rate_ == 0) {
    captured_rate_ = rate;
    captured_channels_ = pc::ListeningChannels(pc::CurrentListening().kind);
  }
  for (size_t i = 0; i < count; ++i) {
    if (captured_.size() >= capture_limit_ * static_cast<size_t>(captured_channels_)) break;
    captured_.push_back(frames[i].left);
    if (captured_channels_ == 2) captured_.push_back(frames[i].right);
    if (pulling_) captured_from_pull_ += static_cast<size_t>(captured_channels_);
  }
}

void WebAudio::Pull(float* out, int count, int out_rate) {
  if (count <= 0) return;
  // A new renderer is made for each new output rate, and it needs this object as its observer
  // again.
  if (!renderer_ || renderer_->rate() != out_rate) {
    renderer_ = std::make_unique<SoundRenderer>(out_rate, 2);
    renderer_->SetObserver(this);
  }
  samples_.resize(2 * static_cast<size_t>(count));
  pulling_ = true;
  renderer_->Render(samples_.data(), count);
  pulling_ = false;
  // The samples are interleaved, so there are 2 × count of them.
  for (size_t i = 0; i < samples_.size(); ++i) out[i] = static_cast<float>(samples_[i]) / 32768.0f;
}

void WebAudio::RunIdle(uint64_t micros) {
  uint64_t clocks = micros * pc::kTimerClockHz / 1'000'000;
  while (clocks > 0) {
    // The last step takes whatever clocks are left, which may be fewer than a chunk.
    uint64_t step = std::min(clocks, kIdleChunkClocks);
    idle_.clear();
    uint32_t rate = pc::RunMachineTimer(step, idle_);
    if (rate != 0 && !idle_.empty()) MachineFrames(idle_.data(), idle_.size(), rate);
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
