/*
 * Drives the emulated machine's timer from SDL's audio callback and turns the 8-bit levels it
 * collects into the device's sample format. Render runs a chunk of timer clocks through RunChunk
 * whenever the pending frames are used up, averages those frames into output frames in Resample,
 * and stores each with Write. When nothing is listened to, the rest of the buffer is silence, and
 * KeepIdleTime runs the timer for the same span so the clock keeps pace. StartAudio installs the
 * renderer under SDL's device lock, and StopAudio removes it under the lock before closing the
 * device and deleting the renderer.
 */
#include "host/audio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/audio_quiet.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "pc/sound.h"
#include "pc/timer.h"

namespace host {
namespace {

// About 1.7 ms of the timer per step: at most this much is rendered ahead of
// what the callback takes (bench_audio's RunAhead measures it), so a key
// reaches the speakers quickly.
constexpr uint64_t kChunkClocks = 2048;
// SDL_AUDIO_ALLOW_FREQUENCY_CHANGE lets the device choose another rate, so the renderer works from
// the obtained spec_.freq.
constexpr int kHostRate = 48000;

int audio_ms = kDefaultAudioMs;
SDL_AudioDeviceID device = 0;
// Set and cleared under SDL's device lock, which the callback runs under.
AudioRenderer* renderer = nullptr;

void Callback(void*, Uint8* out, int bytes) {
  if (renderer) {
    renderer->Render(out, bytes);
  } else {
    std::memset(out, 0, static_cast<size_t>(bytes));
  }
}

SDL_AudioDeviceID OpenDevice(SDL_AudioSpec& obtained) {
  SDL_AudioSpec wanted{};
  wanted.freq = kHostRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  // Buffer length in sample frames: 50 ms at 48000 Hz gives 2400, and the 250 ms maximum gives
  // 12000, which fits a Uint16.
  wanted.samples = static_cast<Uint16>(audio_ms * kHostRate / 1000);
  wanted.callback = &Callback;
  return SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
}

// `driver` overrides SDL_AUDIODRIVER for this one initialisation.
bool InitDriver(const char* driver) {
  if (!driver) return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
  bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  return ok;
}

}  // namespace

AudioRenderer::AudioRenderer(const SDL_AudioSpec& spec)
    : spec_(spec), frame_bytes_(SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels) {
  frames_.reserve(kChunkClocks);
}

AudioRenderer::~AudioRenderer() = default;

// Runs the timer one step. False when nothing is listened to (the rest of the
// call is then silence) or the silence has not caught up with the timer yet.
bool AudioRenderer::RunChunk() {
  // A negative balance means earlier chunks ran the timer further than the silence since then has
  // paid for, so no timer runs until KeepIdleTime brings the balance back to zero.
  if (idle_balance_ < 0) return false;
  frames_.clear();
  next_ = 0;
  uint32_t rate = pc::RunMachineTimer(kChunkClocks, frames_);
  if (rate == 0) {
    // The chunk's clocks are charged against the silence that follows. KeepIdleTime credits silent
    // frames times the timer's rate, which is in the same units.
    idle_balance_ -= int64_t{kChunkClocks} * spec_.freq;
    need_ = 0;
    return false;
  }
  // Otherwise a partly filled output frame carries its sums over from the previous chunk.
  if (rate != rate_ || need_ == 0) {
    rate_ = rate;
    used_ = 0;
    need_ = rate_;
    sum_left_ = sum_right_ = 0;
  }
  return true;
}

int AudioRenderer::Resample(uint8_t* out, int done, int frames) {
  const int64_t frame_ticks = spec_.freq;
  while (done < frames && next_ < frames_.size()) {
    const pc::AudioFrame& f = frames_[next_];
    // Example at rate 22050 and freq 48000: the first output frame takes 22050 ticks of frame 0
    // and the second another 22050. The third takes the last 3900 ticks of frame 0, then 18150 of
    // frame 1.
    int64_t take = std::min(frame_ticks - used_, need_);
    // Levels centred on 128 are scaled to 16 bits and weighted by the ticks taken.
    sum_left_ += (f.left - 128) * 256 * take;
    sum_right_ += (f.right - 128) * 256 * take;
    used_ += take;
    need_ -= take;
    if (used_ == frame_ticks) {
      ++next_;
      used_ = 0;
    }
    if (need_ == 0) {
      // Dividing by rate_, the ticks in one output frame, gives the time-weighted average.
      Write(out, done++, sum_left_ / rate_, sum_right_ / rate_);
      need_ = rate_;
      sum_left_ = sum_right_ = 0;
    }
  }
  return done;
}

void AudioRenderer::Write(uint8_t* out, int index, int64_t left, int64_t right) const {
  uint8_t* at = out + static_cast<size_t>(index) * static_cast<size_t>(frame_bytes_);
  for (int channel = 0; channel < spec_.channels; ++channel) {
    int64_t level = spec_.channels == 1 ? (left + right) / 2 : channel == 0 ? left : right;
    int16_t s16 = static_cast<int16_t>(std::clamp<int64_t>(level, -32768, 32767));
    if (spec_.format == AUDIO_U8) {
      at[channel] = static_cast<uint8_t>((s16 >> 8) + 128);
    } else {
      std::memcpy(at + 2 * channel, &s16, 2);
    }
  }
}

// Idle: the timer still keeps the BIOS clock for the span.
void AudioRenderer::KeepIdleTime(int frames) {
  idle_balance_ += int64_t{frames} * pc::kTimerClockHz;
  if (idle_balance_ < spec_.freq) return;
  // Only whole clocks are run, and the remainder stays in the balance for the next call.
  uint64_t span = static_cast<uint64_t>(idle_balance_ / spec_.freq);
  idle_balance_ -= static_cast<int64_t>(span) * spec_.freq;
  frames_.clear();
  next_ = 0;
  pc::RunMachineTimer(span, frames_);
  frames_.clear();
}

void AudioRenderer::Render(uint8_t* out, int bytes) {
  const int frames = frame_bytes_ > 0 ? bytes / frame_bytes_ : 0;
  int done = 0;
  while (done < frames) {
    // A false RunChunk ends the sound for this call, and the rest is filled with silence.
    if (next_ == frames_.size() && !RunChunk()) break;
    done = Resample(out, done, frames);
  }
  const size_t written = static_cast<size_t>(done) * static_cast<size_t>(frame_bytes_);
  // spec_.silence is the silent value of the device's format, so the tail is quiet in U8 as well
  // as in S16.
  std::memset(out + written, spec_.silence, static_cast<size_t>(bytes) - written);
  if (done < frames) KeepIdleTime(frames - done);
}

bool ParseAudioMs(const char* value, int& ms, std::string& error) {
  if (!value) {
    ms = kDefaultAudioMs;
    return true;
  }
  long parsed = 0;
  if (!pc::ParseWholeNumber(value, kMinAudioMs, kMaxAudioMs, parsed)) {
    error = "VELMORA_AUDIO_MS: '" + std::string(value) + "' is not a sound buffer size; use a number of milliseconds from " +
            std::to_string(kMinAudioMs) + " to " + std::to_string(kMaxAudioMs);
    return false;
  }
  ms = static_cast<int>(parsed);
  return true;
}

bool LoadAudioSetting(std::string& error) { return ParseAudioMs(std::getenv("VELMORA_AUDIO_MS"), audio_ms, error); }

std::string StartAudio() {
  StopAudio();
  QuietAudioLibraries();
  NoteAudioDriver("");
  SDL_AudioSpec obtained{};
  // If the driver SDL picks cannot open a device, the dummy driver is tried, so the timer is still
  // driven.
  if (InitDriver(nullptr)) device = OpenDevice(obtained);
  if (!device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (!InitDriver("dummy")) return "";
    device = OpenDevice(obtained);
    if (!device) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return "";
    }
  }
  pc::SetClockMode(pc::ClockMode::kReal);
  auto* fresh = new AudioRenderer(obtained);
  SDL_LockAudioDevice(device);
  renderer = fresh;
  SDL_UnlockAudioDevice(device);
  pc::RegisterShutdown(&StopAudio);
  SDL_PauseAudioDevice(device, 0);
  NoteAudioDriver(SDL_GetCurrentAudioDriver());
  return SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
}

void StopAudio() {
  if (!device) return;
  SDL_LockAudioDevice(device);
  // The pointer is swapped under the lock, so the callback sees either the renderer or null.
  AudioRenderer* old = renderer;
  renderer = nullptr;
  SDL_UnlockAudioDevice(device);
  SDL_CloseAudioDevice(device);
  device = 0;
  // The renderer is deleted only after the device is closed and its callback has stopped.
  delete old;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace host
