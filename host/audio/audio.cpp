#include "host/audio/audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>

#include "host/audio/audio_quiet.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/settings.h"

namespace host {
namespace {

constexpr int kHostRate = 48000;

int audio_ms = kDefaultAudioMs;  // as asked (VELMORA_AUDIO_MS)

// The open device. StartAudio, StopAudio and the keeper change it under
// `device_mutex`; the callback's pointers change under SDL's device lock too.
std::mutex device_mutex;
SDL_AudioDeviceID device = 0;
int ms_in_use = 0;
bool audio_initialised = false;  // StartAudio's SDL_InitSubSystem, which StopAudio undoes
AudioRenderer* renderer = nullptr;
UnderrunWatch* watch = nullptr;  // null for drivers that keep no time

// The keeper: wakes on an underrun (or a stop) and reopens the device.
std::thread keeper;
std::condition_variable keeper_wake;
bool keeper_stop = false;  // under device_mutex
std::atomic<bool> starved{false};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Callback(void*, Uint8* out, int bytes) {
  if (!renderer) {
    std::memset(out, 0, static_cast<size_t>(bytes));
    return;
  }
  if (watch && watch->Call(NowNs(), renderer->Frames(bytes)) && !starved.exchange(true)) keeper_wake.notify_one();
  renderer->Render(out, bytes);
}

SDL_AudioDeviceID OpenDevice(int ms, SDL_AudioSpec& obtained) {
  SDL_AudioSpec wanted{};
  wanted.freq = kHostRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = static_cast<Uint16>(ms * kHostRate / 1000);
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

bool DriverKeepsTime() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
}

// Hands `fresh` (and a new watch) to the callback of the open device and
// starts it. Under device_mutex.
void StartDevice(AudioRenderer* fresh, const SDL_AudioSpec& spec) {
  // SDL hands each buffer to the sound server in the pieces the server asks
  // for, so at a call the server still holds part of the last one: a call
  // later than half a buffer past the reckoning found it dry.
  const int64_t slack_ns = int64_t{spec.samples} * 1'000'000'000 / std::max(spec.freq, 1) / 2;
  auto* fresh_watch = DriverKeepsTime() ? new UnderrunWatch(spec.freq, slack_ns) : nullptr;
  SDL_LockAudioDevice(device);
  renderer = fresh;
  watch = fresh_watch;
  SDL_UnlockAudioDevice(device);
  SDL_PauseAudioDevice(device, 0);
}

// Closes the device; returns its renderer, which the caller keeps or deletes.
// Under device_mutex.
AudioRenderer* CloseDevice() {
  SDL_LockAudioDevice(device);
  AudioRenderer* old = renderer;
  UnderrunWatch* old_watch = watch;
  renderer = nullptr;
  watch = nullptr;
  SDL_UnlockAudioDevice(device);
  SDL_CloseAudioDevice(device);
  device = 0;
  delete old_watch;
  return old;
}

// Reopens the device with a grown buffer, keeping the renderer (and so the
// sound's place) when the device's format stays the same. Under device_mutex.
void GrowBuffer() {
  const int grown = GrownAudioMs(ms_in_use);
  if (grown == ms_in_use || !device) return;
  AudioRenderer* kept = CloseDevice();
  SDL_AudioSpec obtained{};
  int ms = grown;
  device = OpenDevice(ms, obtained);
  if (!device) device = OpenDevice(ms = ms_in_use, obtained);
  if (!device) {
    // The device went away meanwhile: silence, with the timer still driven.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_initialised = InitDriver("dummy");
    if (audio_initialised) device = OpenDevice(ms, obtained);
    NoteAudioDriver(device ? SDL_GetCurrentAudioDriver() : "");
  }
  if (!device) {
    delete kept;
    ms_in_use = 0;
    return;
  }
  if (!kept->Fits(obtained)) {
    delete kept;
    kept = new AudioRenderer(obtained);
  }
  if (ms != ms_in_use) NoteAudioGrowth(ms_in_use, ms);
  ms_in_use = ms;
  StartDevice(kept, obtained);
}

void Keep() {
  std::unique_lock lock(device_mutex);
  for (;;) {
    // The callback sets `starved` without the mutex, so a wake-up can slip
    // past the wait; the keeper looks again now and then.
    keeper_wake.wait_for(lock, std::chrono::milliseconds(200), [] { return keeper_stop || starved.load(); });
    if (keeper_stop) return;
    if (!starved) continue;
    GrowBuffer();
    starved = false;
  }
}

void StopKeeper() {
  if (!keeper.joinable()) return;
  {
    std::lock_guard lock(device_mutex);
    keeper_stop = true;
  }
  keeper_wake.notify_one();
  keeper.join();
  keeper_stop = false;
  starved = false;
}

}  // namespace

AudioRenderer::AudioRenderer(const SDL_AudioSpec& spec)
    : renderer_(spec.freq, spec.channels),
      u8_(spec.format == AUDIO_U8),
      frame_bytes_((u8_ ? 1 : 2) * renderer_.channels()) {}

int AudioRenderer::Frames(int bytes) const { return std::max(bytes, 0) / frame_bytes_; }

bool AudioRenderer::Fits(const SDL_AudioSpec& spec) const {
  return spec.freq == renderer_.rate() && spec.channels == renderer_.channels() && (spec.format == AUDIO_U8) == u8_;
}

void AudioRenderer::Render(uint8_t* out, int bytes) {
  const int frames = Frames(bytes);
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

bool UnderrunWatch::Call(int64_t now_ns, int frames) {
  const bool dry = started_ && now_ns > dry_at_ns_ + slack_ns_;
  // Handed over now, after a gap or at the start, the frames last from now.
  dry_at_ns_ = std::max(dry_at_ns_, now_ns) + int64_t{frames} * 1'000'000'000 / rate_;
  started_ = true;
  return dry;
}

int GrownAudioMs(int ms) { return std::max(ms, std::min(ms * 2, kGrownAudioMsCap)); }

std::string StartAudio() {
  StopAudio();
  QuietAudioLibraries();
  NoteAudioDriver("");
  NoteAudioGrowth(0, 0);
  std::lock_guard lock(device_mutex);
  SDL_AudioSpec obtained{};
  if (InitDriver(nullptr)) device = OpenDevice(audio_ms, obtained);
  if (!device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (!InitDriver("dummy")) return "";
    device = OpenDevice(audio_ms, obtained);
    if (!device) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return "";
    }
  }
  ms_in_use = audio_ms;
  audio_initialised = true;
  pc::SetClockMode(pc::ClockMode::kReal);
  pc::RegisterShutdown(&StopAudio);
  StartDevice(new AudioRenderer(obtained), obtained);
  keeper = std::thread(&Keep);
  NoteAudioDriver(SDL_GetCurrentAudioDriver());
  return SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
}

void StopAudio() {
  StopKeeper();
  std::lock_guard lock(device_mutex);
  if (device) delete CloseDevice();
  ms_in_use = 0;
  if (audio_initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_initialised = false;
}

int AudioMsInUse() {
  std::lock_guard lock(device_mutex);
  return ms_in_use;
}

}  // namespace host
