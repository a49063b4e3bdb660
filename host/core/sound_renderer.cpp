#include "host/core/sound_renderer.h"

#include <algorithm>

#include "pc/sound.h"
#include "pc/timer.h"

namespace host {
namespace {

// About 1.7 ms of the timer per step: at most this much is rendered ahead of
// what the caller takes (bench_audio's RunAhead measures it), so a key
// reaches the speakers quickly.
constexpr uint64_t kChunkClocks = 2048;

}  // namespace

SoundRenderer::SoundRenderer(int rate, int channels)
    : rate_out_(std::max(rate, 1)), channels_(std::clamp(channels, 1, 2)) {
  frames_.reserve(kChunkClocks);
}

uint32_t SoundRenderer::RunTimer(uint64_t clocks) {
  frames_.clear();
  next_ = 0;
  uint32_t rate = pc::RunMachineTimer(clocks, frames_);
  if (observer_ && rate != 0 && !frames_.empty()) observer_->MachineFrames(frames_.data(), frames_.size(), rate);
  return rate;
}

// Runs the timer one step. False when nothing is listened to (the rest of the
// call is then silence) or the silence has not caught up with the timer yet.
bool SoundRenderer::RunChunk() {
  if (idle_balance_ < 0) return false;
  uint32_t rate = RunTimer(kChunkClocks);
  if (rate == 0) {
    idle_balance_ -= int64_t{kChunkClocks} * rate_out_;
    need_ = 0;
    return false;
  }
  if (rate != rate_ || need_ == 0) {
    rate_ = rate;
    used_ = 0;
    need_ = rate_;
    sum_left_ = sum_right_ = 0;
  }
  return true;
}

int SoundRenderer::Resample(int16_t* out, int done, int frames) {
  const int64_t frame_ticks = rate_out_;
  while (done < frames && next_ < frames_.size()) {
    const pc::AudioFrame& f = frames_[next_];
    int64_t take = std::min(frame_ticks - used_, need_);
    sum_left_ += (f.left - 128) * 256 * take;
    sum_right_ += (f.right - 128) * 256 * take;
    used_ += take;
    need_ -= take;
    if (used_ == frame_ticks) {
      ++next_;
      used_ = 0;
    }
    if (need_ == 0) {
      Write(out, done++, sum_left_ / rate_, sum_right_ / rate_);
      need_ = rate_;
      sum_left_ = sum_right_ = 0;
    }
  }
  return done;
}

void SoundRenderer::Write(int16_t* out, int index, int64_t left, int64_t right) const {
  int16_t* at = out + static_cast<size_t>(index) * static_cast<size_t>(channels_);
  if (channels_ == 1) {
    at[0] = static_cast<int16_t>(std::clamp<int64_t>((left + right) / 2, -32768, 32767));
    return;
  }
  at[0] = static_cast<int16_t>(std::clamp<int64_t>(left, -32768, 32767));
  at[1] = static_cast<int16_t>(std::clamp<int64_t>(right, -32768, 32767));
}

// Idle: the timer still keeps the BIOS clock for the span.
void SoundRenderer::KeepIdleTime(int frames) {
  idle_balance_ += int64_t{frames} * pc::kTimerClockHz;
  if (idle_balance_ < rate_out_) return;
  uint64_t span = static_cast<uint64_t>(idle_balance_ / rate_out_);
  idle_balance_ -= static_cast<int64_t>(span) * rate_out_;
  RunTimer(span);
  frames_.clear();
  next_ = 0;
}

void SoundRenderer::Render(int16_t* out, int count) {
  int done = 0;
  while (done < count) {
    if (next_ == frames_.size() && !RunChunk()) break;
    done = Resample(out, done, count);
  }
  std::fill(out + static_cast<size_t>(std::max(done, 0)) * static_cast<size_t>(channels_),
            out + static_cast<size_t>(std::max(count, 0)) * static_cast<size_t>(channels_), int16_t{0});
  if (done < count) KeepIdleTime(count - done);
}

}  // namespace host
