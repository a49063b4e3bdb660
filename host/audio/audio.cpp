#include "host/audio/audio.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/audio/audio_quiet.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/settings.h"

namespace host {
namespace {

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
    : renderer_(spec.freq, spec.channels),
      u8_(spec.format == AUDIO_U8),
      frame_bytes_((u8_ ? 1 : 2) * renderer_.channels()) {}

void AudioRenderer::Render(uint8_t* out, int bytes) {
  const int frames = std::max(bytes, 0) / frame_bytes_;
  const size_t written = static_cast<size_t>(frames) * static_cast<size_t>(frame_bytes_);
  if (!u8_ && reinterpret_cast<uintptr_t>(out) % alignof(int16_t) == 0) {
    // AUDIO_S16SYS, as OpenDevice asks for: the renderer's frames as they are.
    renderer_.Render(reinterpret_cast<int16_t*>(out), frames);
  } else {
    // 8-bit unsigned (or a buffer at an odd address): through a piece at a time.
    int16_t piece[1024];
    const int channels = renderer_.channels();
    const int per_piece = static_cast<int>(std::size(piece)) / channels;
    for (int done = 0; done < frames; done += per_piece) {
      const int n = std::min(per_piece, frames - done);
      renderer_.Render(piece, n);
      uint8_t* at = out + static_cast<size_t>(done) * static_cast<size_t>(frame_bytes_);
      if (u8_) {
        for (int i = 0; i < n * channels; ++i) at[i] = static_cast<uint8_t>((piece[i] >> 8) + 128);
      } else {
        std::memcpy(at, piece, static_cast<size_t>(n) * static_cast<size_t>(frame_bytes_));
      }
    }
  }
  std::memset(out + written, u8_ ? 128 : 0, static_cast<size_t>(std::max(bytes, 0)) - written);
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
