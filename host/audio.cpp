#include "host/audio.h"

#include <algorithm>
#include <cstring>

#include "host/audio_quiet.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/sound.h"
#include "pc/timer.h"

namespace host {
namespace {

// About 3.4 ms of the timer per step: small enough that a volume change or a
// module switch reaches the speakers within one device buffer.
constexpr uint64_t kChunkClocks = 4096;
constexpr int kHostRate = 48000;
constexpr Uint16 kDeviceFrames = 256;  // 5.3 ms at 48 kHz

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
  wanted.samples = kDeviceFrames;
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

AudioRenderer::AudioRenderer(const SDL_AudioSpec& spec) : spec_(spec) {
  frames_.reserve(kChunkClocks);
  held_.reserve(kChunkClocks * 8);
}

AudioRenderer::~AudioRenderer() {
  if (stream_) SDL_FreeAudioStream(stream_);
}

bool AudioRenderer::UseRate(uint32_t rate_hz) {
  if (rate_hz == stream_rate_ && stream_) return true;
  if (stream_) SDL_FreeAudioStream(stream_);
  // A DAC holds each level until the next one: repeating the frames until
  // their rate is above the host's keeps that shape and lets SDL's resampler
  // work downwards, where it looks ahead by 512 output frames instead of
  // 512 of our frames (25 ms at 20 kHz).
  hold_ = static_cast<int>(uint32_t(spec_.freq) / rate_hz + 1);
  stream_ = SDL_NewAudioStream(AUDIO_U8, 2, static_cast<int>(rate_hz) * hold_, spec_.format, spec_.channels,
                               spec_.freq);
  stream_rate_ = stream_ ? rate_hz : 0;
  return stream_ != nullptr;
}

// Runs the timer until the stream holds `bytes`, or until nothing is listened
// to any more (the rest is then silence).
void AudioRenderer::Refill(int bytes) {
  while (!stream_ || SDL_AudioStreamAvailable(stream_) < bytes) {
    frames_.clear();
    uint32_t rate = pc::RunMachineTimer(kChunkClocks, frames_);
    if (rate == 0 || !UseRate(rate)) return;
    held_.clear();
    for (const pc::AudioFrame& f : frames_) held_.insert(held_.end(), static_cast<size_t>(hold_), f);
    SDL_AudioStreamPut(stream_, held_.data(), static_cast<int>(held_.size() * sizeof(pc::AudioFrame)));
  }
}

void AudioRenderer::Render(uint8_t* out, int bytes) {
  Refill(bytes);
  int got = stream_ ? std::max(0, SDL_AudioStreamGet(stream_, out, bytes)) : 0;
  if (got < bytes) {
    std::memset(out + got, spec_.silence, static_cast<size_t>(bytes - got));
    // Idle: the timer still keeps the BIOS clock for the span.
    int frame_bytes = SDL_AUDIO_BITSIZE(spec_.format) / 8 * spec_.channels;
    uint64_t span = uint64_t(bytes - got) / frame_bytes * pc::kTimerClockHz / spec_.freq;
    frames_.clear();
    if (span > 0) pc::RunMachineTimer(span, frames_);
  }
}

std::string StartAudio() {
  StopAudio();
  QuietAudioLibraries();
  NoteAudioDriver("");
  SDL_AudioSpec obtained{};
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
  AudioRenderer* old = renderer;
  renderer = nullptr;
  SDL_UnlockAudioDevice(device);
  SDL_CloseAudioDevice(device);
  device = 0;
  delete old;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace host
