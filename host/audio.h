#pragma once
// Live sound: SDL's audio thread runs the machine's timer as its buffers need
// it, collects what the listened device put out after each sample interrupt,
// and resamples that to the host's rate.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/sound_devices.h"

namespace host {

// The work of one audio callback, apart from SDL's thread (tests use it
// directly). Output is in `spec`'s format and channel count.
class AudioRenderer {
 public:
  explicit AudioRenderer(const SDL_AudioSpec& spec);
  ~AudioRenderer();
  AudioRenderer(const AudioRenderer&) = delete;
  AudioRenderer& operator=(const AudioRenderer&) = delete;

  void Render(uint8_t* out, int bytes);

 private:
  bool RunChunk();
  // Resamples pending frames into `out` from frame `done` on; returns the
  // frame reached, which is `frames` unless the pending frames ran out.
  int Resample(uint8_t* out, int done, int frames);
  void Write(uint8_t* out, int index, int64_t left, int64_t right) const;
  void KeepIdleTime(int frames);

  SDL_AudioSpec spec_;
  int frame_bytes_ = 0;
  // A DAC holds each level until the next one, so each output frame is the
  // average level over its span: time counts in ticks of 1/(rate * freq) s,
  // a machine frame lasting spec_.freq ticks and an output frame `rate_`.
  uint32_t rate_ = 0;
  std::vector<pc::AudioFrame> frames_;  // from the last run of the timer
  size_t next_ = 0;                     // the first frame not wholly used
  int64_t used_ = 0;                    // ticks of it already taken
  int64_t need_ = 0;                    // ticks the output frame still needs
  int64_t sum_left_ = 0;                // level times ticks, 16-bit scale
  int64_t sum_right_ = 0;
  // While nothing is listened to: the timer clocks owed to the silence put
  // out, times the host's rate (negative when the timer ran ahead), so that
  // the clock keeps time whatever sizes the calls come in.
  int64_t idle_balance_ = 0;
};

// The device buffer in milliseconds: VELMORA_AUDIO_MS, or the default.
constexpr int kDefaultAudioMs = 50;
constexpr int kMinAudioMs = 2;
constexpr int kMaxAudioMs = 250;
// Reads a buffer size; false, with a message naming VELMORA_AUDIO_MS, when
// `value` is not a whole number of milliseconds in range. Unset: the default.
bool ParseAudioMs(const char* value, int& ms, std::string& error);
// Takes VELMORA_AUDIO_MS for the next StartAudio.
bool LoadAudioSetting(std::string& error);

// Opens the host's audio device (SDL's dummy driver when no device can be
// opened, so the program always starts), switches the machine to the real
// clock and lets the audio thread drive the timer. Call after the machine
// reset, on the program's thread; the machine's shutdown closes it again.
// Returns the name of the driver in use, or "" when SDL has no audio at all.
std::string StartAudio();
void StopAudio();

}  // namespace host
