// CPU cost of live playback: the audio callback's work (sample interrupts,
// mixing, device output, resampling) for one second of sound at 48 kHz, with
// a module playing at 20,000 Hz. "cpu_percent" is the share of one core that
// live playback takes (thread CPU time per second of sound).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/audio/audio.h"
#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/settings.h"
#include "pc/sound.h"
#include "pc/sound_devices.h"
#include "pc/timer.h"
#include "player/devices.h"
#include "player/player.h"
#include "tools/lib/demo_tunes.h"

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What the host's device is opened with.
SDL_AudioSpec HostSpec() {
  SDL_AudioSpec spec{};
  spec.freq = 48000;
  spec.format = AUDIO_S16SYS;
  spec.channels = 2;
  return spec;
}

// A folder with the demo tune as TUNE.MOD becomes the current one.
void EnterTuneFolder() {
  auto folder = std::filesystem::temp_directory_path() / "velmora-bench";
  std::filesystem::create_directories(folder);
  auto bytes = tools::EncodeMod(tools::VelmoraTune());
  std::ofstream(folder / "TUNE.MOD", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::filesystem::current_path(folder);
}

void LivePlayback(benchmark::State& state) {
  EnterTuneFolder();
  pc::SetClockMode(pc::ClockMode::kReal);
  // A machine with every kind of device the menu offers.
  pc::MachineSettings machine;
  machine.parallel_ports = {pc::ParallelDevice::kDac, pc::ParallelDevice::kDac, pc::ParallelDevice::kStereoOn1};
  pc::SetMachineSettings(machine);
  pc::ResetMachine();
  player::ModInit();
  player::ModSetVolumes(255, 255, 255, 255);
  uint16_t result = 0;
  player::ModPlayZ(result, static_cast<uint16_t>(state.range(0)), 20000, 0, 4, "TUNE.MOD");
  if (result != 0) state.SkipWithError("the module did not start");
  std::string name = player::SelectedDeviceEntry().Name;
  state.SetLabel(name.erase(name.find_last_not_of(' ') + 1));

  host::AudioRenderer renderer(HostSpec());
  std::vector<uint8_t> second(48000 * 4);
  double cpu_seconds = 0;
  for (auto _ : state) {
    double before = ThreadCpuSeconds();
    renderer.Render(second.data(), static_cast<int>(second.size()));
    cpu_seconds += ThreadCpuSeconds() - before;
    benchmark::DoNotOptimize(second.data());
  }
  // Each iteration is one second of sound.
  state.counters["cpu_percent"] = 100.0 * cpu_seconds / static_cast<double>(state.iterations());
  player::ModStop();
  pc::RunShutdown();
  pc::SetMachineSettings(pc::MachineSettings{});
}
// The delay from a change on the machine to the callback's output: what the
// renderer holds rendered ahead of what it put out. A DAC
// interrupt of the simplest kind plays a level that changes between two
// callbacks of the default buffer's size, at 40 points.
std::atomic<uint8_t> dac_level{200};
void DacInterrupt() {
  pc::PortOut(pc::kParallelBases[0], dac_level.load(std::memory_order_relaxed));
  pc::PortOut(pc::kInterruptCommandPort, pc::kEndOfInterrupt);
}

void RunAhead(benchmark::State& state) {
  pc::ResetMachine();
  pc::SetInterruptVector(pc::kTimerVector, &DacInterrupt);
  pc::PortOut(pc::kTimerControlPort, 0x34);
  pc::PortOut(pc::kTimerChannel0Port, 59);
  pc::PortOut(pc::kTimerChannel0Port, 0);
  pc::Listen({pc::ListenKind::kMono, pc::kParallelBases[0], 0});
  SDL_AudioSpec spec = HostSpec();
  host::AudioRenderer renderer(spec);
  const int frames = host::kDefaultAudioMs * spec.freq / 1000;
  std::vector<int16_t> buffer(static_cast<size_t>(frames) * 2);
  std::vector<double> delay_ms;
  for (auto _ : state) {
    for (int change = 0; change < 40; ++change) {
      auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
      for (int k = 0; k < 3 + change % 7; ++k) renderer.Render(bytes, frames * 4);
      dac_level = change % 2 ? 200 : 60;
      // Half-way to the new level, in 16-bit samples.
      auto moved = [](int16_t v) { return std::abs(v - (dac_level - 128) * 256) < 70 * 256; };
      for (int heard = 0; heard < 50 * frames; heard += frames) {
        renderer.Render(bytes, frames * 4);
        auto at = std::find_if(buffer.begin(), buffer.end(), moved);
        if (at == buffer.end()) continue;
        delay_ms.push_back(1000.0 * static_cast<double>(heard + (at - buffer.begin()) / 2) / spec.freq);
        break;
      }
    }
  }
  pc::StopListening();
  std::sort(delay_ms.begin(), delay_ms.end());
  state.counters["buffer_ms"] = host::kDefaultAudioMs;
  state.counters["median_ms"] = delay_ms[delay_ms.size() / 2];
  state.counters["max_ms"] = delay_ms.back();
}
BENCHMARK(RunAhead)->Iterations(1)->Unit(benchmark::kMillisecond);

// Device rows: a DAC on LPT1, the speaker, two DACs in stereo and in mono, the
// Sound Blaster, Stereo-on-1 and the Sound Source.
BENCHMARK(LivePlayback)
    ->Arg(player::kDeviceDacLpt1)
    ->Arg(player::kDeviceSpeaker)
    ->Arg(player::kDeviceTwoDacsStereo)
    ->Arg(player::kDeviceTwoDacsMono)
    ->Arg(player::kDeviceSoundBlaster)
    ->Arg(player::kDeviceStereoOn1)
    ->Arg(player::kDeviceSoundSourceLpt1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
