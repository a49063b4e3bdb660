#pragma once
// Live sound: SDL's audio thread runs the machine's timer as its buffers need
// it through the SoundRenderer (host/sound_renderer), which the web page
// shares, and hands SDL its frames.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "host/core/sound_renderer.h"

namespace host {

// The work of one audio callback, apart from SDL's thread (tests use it
// directly): the shared SoundRenderer's frames in `spec`'s format and channel
// count (16-bit as they come, 8-bit unsigned converted).
class AudioRenderer {
 public:
  explicit AudioRenderer(const SDL_AudioSpec& spec);
  AudioRenderer(const AudioRenderer&) = delete;
  AudioRenderer& operator=(const AudioRenderer&) = delete;

  void Render(uint8_t* out, int bytes);

 private:
  SoundRenderer renderer_;
  bool u8_ = false;
  int frame_bytes_ = 0;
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
