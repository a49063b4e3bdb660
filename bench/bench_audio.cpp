// CPU cost of live playback: the audio callback's work (sample interrupts,
// mixing, device output, resampling) for one second of sound at 48 kHz, with
// a module playing at 20,000 Hz. "cpu_percent" is the share of one core that
// live playback takes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "host/audio.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "player/player.h"
#include "tools/lib/demo_tunes.h"

namespace {

void LivePlayback(benchmark::State& state) {
  auto folder = std::filesystem::temp_directory_path() / "velmora-bench";
  std::filesystem::create_directories(folder);
  auto bytes = tools::EncodeMod(tools::VelmoraTune());
  std::ofstream(folder / "TUNE.MOD", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
  std::filesystem::current_path(folder);
  pc::SetClockMode(pc::ClockMode::kReal);
  pc::ResetMachine();
  player::ModInit();
  player::ModSetVolumes(255, 255, 255, 255);
  uint16_t result = 0;
  player::ModPlayZ(result, static_cast<uint16_t>(state.range(0)), 20000, 0, 4, "TUNE.MOD");
  if (result != 0) state.SkipWithError("the module did not start");

  SDL_AudioSpec spec{};
  spec.freq = 48000;
  spec.format = AUDIO_S16SYS;
  spec.channels = 2;
  host::AudioRenderer renderer(spec);
  std::vector<uint8_t> second(48000 * 4);
  for (auto _ : state) {
    renderer.Render(second.data(), static_cast<int>(second.size()));
    benchmark::DoNotOptimize(second.data());
  }
  // Each iteration is one second of sound.
  state.counters["cpu_percent"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  player::ModStop();
  pc::RunShutdown();
}
BENCHMARK(LivePlayback)->Arg(1)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
