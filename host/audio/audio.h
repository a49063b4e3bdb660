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
  // The whole frames in `bytes` of output.
  int Frames(int bytes) const;
  // Whether `spec` is the format this renderer puts out.
  bool Fits(const SDL_AudioSpec& spec) const;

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

// SDL says nothing of underruns, so the callback tells them from its own
// times: the frames handed over so far last until a known moment, and a call
// that comes later than that, by more than `slack_ns` (what the sound server
// still holds at a call), found the device run dry.
class UnderrunWatch {
 public:
  UnderrunWatch(int rate, int64_t slack_ns) : rate_(rate), slack_ns_(slack_ns) {}
  // A call at `now_ns` (a steady clock) that hands over `frames`: true when
  // the device ran dry before it.
  bool Call(int64_t now_ns, int frames);

 private:
  int rate_;
  int64_t slack_ns_;
  bool started_ = false;
  int64_t dry_at_ns_ = 0;  // when what was handed over runs out
};

// After an underrun the device reopens with a buffer twice as long, up to
// kGrownAudioMsCap (a buffer asked for above that stays as asked).
constexpr int kGrownAudioMsCap = 200;
int GrownAudioMs(int ms);

// Opens the host's audio device (SDL's dummy driver when no device can be
// opened, so the program always starts), switches the machine to the real
// clock and lets the audio thread drive the timer. Call after the machine
// reset, on the program's thread; the machine's shutdown closes it again.
// Returns the name of the driver in use, or "" when SDL has no audio at all.
// While it plays, an underrun makes a thread of its own reopen the device
// with a grown buffer (GrownAudioMs; not for SDL's dummy and disk drivers,
// which keep no time with a device).
std::string StartAudio();
void StopAudio();
// The device buffer in use now, in milliseconds (0 when closed).
int AudioMsInUse();

}  // namespace host
