#pragma once
// The machine's sound for the host's speakers, one piece of code for the
// desktop (SDL's audio thread, host/audio) and the web page (host/web): each
// call runs the machine's timer as far as the frames asked for need it, and
// each output frame is the average level the listened device held over its
// span (a DAC holds each level until the next). No SDL or browser types: it
// takes the machine's levels and gives signed 16-bit frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/sound_devices.h"

namespace host {

// Sees every frame the machine's timer puts out while the renderer runs it,
// heard or not (the web page's capture, which tests compare with modrender).
class MachineSoundObserver {
 public:
  virtual ~MachineSoundObserver() = default;
  // `count` frames at `rate` Hz, in the order the machine put them out.
  virtual void MachineFrames(const pc::AudioFrame* frames, size_t count, uint32_t rate) = 0;
};

class SoundRenderer {
 public:
  // Output at `rate` Hz with `channels` channels (1: the average of both
  // sides; 2: left, right).
  SoundRenderer(int rate, int channels);
  SoundRenderer(const SoundRenderer&) = delete;
  SoundRenderer& operator=(const SoundRenderer&) = delete;

  // Fills `out` with `count` interleaved frames. With nothing listened to the
  // rest is silence (0), and the timer still keeps the BIOS clock for it.
  // Calls of any sizes give the same sound.
  void Render(int16_t* out, int count);

  // Set before the first Render, on the thread that renders.
  void SetObserver(MachineSoundObserver* observer) { observer_ = observer; }
  int rate() const { return rate_out_; }
  int channels() const { return channels_; }

 private:
  bool RunChunk();
  // Resamples pending frames into `out` from frame `done` on; returns the
  // frame reached, which is `frames` unless the pending frames ran out.
  int Resample(int16_t* out, int done, int frames);
  void Write(int16_t* out, int index, int64_t left, int64_t right) const;
  void KeepIdleTime(int frames);
  uint32_t RunTimer(uint64_t clocks);

  int rate_out_;
  int channels_;
  MachineSoundObserver* observer_ = nullptr;
  // Time counts in ticks of 1/(rate * rate_out_) s, a machine frame lasting
  // rate_out_ ticks and an output frame `rate_`.
  uint32_t rate_ = 0;
  std::vector<pc::AudioFrame> frames_;  // from the last run of the timer
  size_t next_ = 0;                     // the first frame not wholly used
  int64_t used_ = 0;                    // ticks of it already taken
  int64_t need_ = 0;                    // ticks the output frame still needs
  int64_t sum_left_ = 0;                // level times ticks, 16-bit scale
  int64_t sum_right_ = 0;
  // While nothing is listened to: the timer clocks owed to the silence put
  // out, times the output rate (negative when the timer ran ahead), so that
  // the clock keeps time whatever sizes the calls come in.
  int64_t idle_balance_ = 0;
};

}  // namespace host
