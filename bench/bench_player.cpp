// The player against its peers and its floor.
//
// - SampleInterrupt: the sample interrupt as start of playback composes it for
//   each device recipe, in byte and word addressing; items are output samples.
// - Render: the whole render of a module at 20,000 Hz mono (20,223 Hz out):
//   modrender's path (stretches between events mixed in one loop), libopenmpt (interpolation filter length 1), libxmp
//   (nearest), and a plain copy loop of the same number of output bytes.
// - VolumeDelay: on the virtual timer, the samples from a change of the track
//   volumes to the first output sample that differs.
//
// Modules: the whole songs of ../shared/corpus/mod when present, else the demo
// tunes. Besides the benchmarks, `bench_player --modules FOLDER` writes the
// render set there and lists it; for the whole-process and callgrind figures
// modrender and peer_xmp, peer_openmpt and peer_copy (bench/peer_render.cpp)
// render in processes of their own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/mod.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/settings.h"
#define VELMORA_WITH_XMP
#define VELMORA_WITH_OPENMPT
#include "bench/peers.h"
#include "player/batch_render.h"
#include "player/devices.h"
#include "player/interrupt.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "player/state.h"
#include "tools/lib/demo_tunes.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kRequestedRate = 20000;
constexpr int kOutputRate = peers::kOutputRate;
constexpr uint16_t kStopAtSongEnd = 0;
constexpr uint16_t kRepeatForEver = 4;
// A song that loops back by a jump would play for ever: renders stop here.
constexpr int kLongestRenderSeconds = 300;

struct BenchModule {
  std::string name;  // the file name, as the player opens it
  fs::path path;
  std::vector<uint8_t> bytes;
  uint64_t samples = 0;  // of our render of the song
};

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Benchmarks play from a scratch folder of their own.
const fs::path& Scratch() {
  static const fs::path folder = [] {
    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

fs::path Placed(const std::string& name, const std::vector<uint8_t>& bytes) {
  const fs::path path = Scratch() / name;
  WriteFile(path, bytes);
  return path;
}

// Whole songs: ten orders or more and some sample data.
bool IsWholeSong(const std::vector<uint8_t>& bytes) {
  using namespace formats::mod;
  if (bytes.size() < kHeaderBytes || bytes[kSongLengthOffset] < 10) return false;
  for (int i = 0; i < kSampleCount; ++i) {
    const size_t length = SampleRecordOffset(i) + kSampleLengthField;
    if (bytes[length] != 0 || bytes[length + 1] != 0) return true;
  }
  return false;
}

std::vector<BenchModule> FindModules() {
  std::vector<BenchModule> modules;
  const fs::path corpus = fs::path(VELMORA_SOURCE_DIR) / ".." / "shared" / "corpus" / "mod";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(corpus, ec)) {
    std::vector<uint8_t> bytes = ReadFile(entry.path());
    const std::string name = entry.path().filename().string();
    if (IsWholeSong(bytes) && name.size() <= 52) modules.push_back({name, Placed(name, bytes), bytes});
  }
  if (modules.empty()) {
    for (auto [name, tune] :
         {std::pair{"VELMORA.MOD", tools::VelmoraTune()}, std::pair{"CHIPTUNE.MOD", tools::ChiptuneTune()},
          std::pair{"DRIFT.MOD", tools::DriftTune()}}) {
      std::vector<uint8_t> bytes = tools::EncodeMod(tune);
      modules.push_back({name, Placed(name, bytes), bytes});
    }
  }
  std::sort(modules.begin(), modules.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return modules;
}

// ---------------------------------------------------------------------------
// Our render, as modrender runs it: the module started through the player's
// operations, then the composed interrupt with the capture stage, one
// interrupt at a time, until the song halts or `limit` samples.

void ResetVirtualMachine() {
  pc::SetClockMode(pc::ClockMode::kVirtual);
  pc::ResetMachine();
}

// On the machine as it is; the caller resets it.
void StartModule(const std::string& name, uint16_t device, uint16_t end_mode) {
  fs::current_path(Scratch());
  player::ModSetVolumes(255, 255, 255, 255);
  uint16_t result = 0;
  player::ModPlayZ(result, device, kRequestedRate, 0, end_mode, name.c_str());
  if (result != player::kPlayStarted) {
    std::fprintf(stderr, "bench_player: %s does not play (PlayResult %u)\n", name.c_str(), result);
    std::exit(1);
  }
  player::ModSetVolumes(255, 255, 255, 255);
}

player::SampleInterruptHandler CaptureHandler() {
  return player::BuildHandler(player::MonoCaptureRecipe, player::Module.WordAddressing);
}

// Renders on in stretches between events, as modrender does; `sink` sees
// every 64 KiB or more of output. Returns the samples made.
template <class Sink>
uint64_t RenderOurs(uint64_t limit, Sink&& sink) {
  std::vector<uint8_t> chunk(65536);
  size_t used = 0;
  uint64_t interrupts = 0;
  while (interrupts < limit && !player::Sequencer.SequencerHalted) {
    const size_t room = std::min<uint64_t>(limit - interrupts, chunk.size() - used);
    const uint32_t ran =
        player::RenderCaptured(false, player::Module.WordAddressing, std::span(chunk).subspan(used, room));
    interrupts += ran;
    used += ran;
    if (used == chunk.size()) {
      sink(std::span<const uint8_t>(chunk));
      used = 0;
    }
  }
  sink(std::span<const uint8_t>(chunk).first(used));
  return interrupts;
}

uint64_t RenderOursWhole(const BenchModule& module, uint64_t limit) {
  ResetVirtualMachine();
  StartModule(module.name, 0, kStopAtSongEnd);
  const uint64_t made =
      RenderOurs(limit, [](std::span<const uint8_t> bytes) { benchmark::DoNotOptimize(bytes.data()); });
  player::ModStop();
  return made;
}

// The render set with each song's length as our player plays it.
const std::vector<BenchModule>& Modules() {
  static const std::vector<BenchModule> modules = [] {
    std::vector<BenchModule> found = FindModules();
    for (BenchModule& module : found)
      module.samples = RenderOursWhole(module, uint64_t{kLongestRenderSeconds} * kOutputRate);
    return found;
  }();
  return modules;
}

// ---------------------------------------------------------------------------
// The peers (bench/peers.h), from memory, for the same number of samples.

enum Peer : int { kOurs, kXmp, kOpenmpt, kCopy };
constexpr const char* kPeerNames[] = {"ours", "xmp", "openmpt", "copy"};

bool RenderWith(Peer peer, const BenchModule& module, uint64_t samples) {
  switch (peer) {
    case kOurs: return RenderOursWhole(module, samples) == samples;
    case kXmp: return peers::RenderXmp(module.bytes.data(), module.bytes.size(), samples);
    case kOpenmpt: return peers::RenderOpenmpt(module.bytes.data(), module.bytes.size(), samples);
    case kCopy: peers::CopyFloor(samples); return true;
  }
  return false;
}

void Render(benchmark::State& state, Peer peer, size_t index) {
  const BenchModule& module = Modules()[index];
  for (auto _ : state) {
    if (!RenderWith(peer, module, module.samples)) state.SkipWithError("the render failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * module.samples));
  state.SetLabel(module.name + ", " + std::to_string(module.samples) + " samples at " + std::to_string(kOutputRate) +
                 " Hz mono");
}

// ---------------------------------------------------------------------------
// The sample interrupt of each device recipe, on a machine that has the
// device: the handler StartPlayback installed, run as the timer would.

struct RecipeCase {
  const char* name;
  uint16_t device;  // a row of the device table with that recipe
  pc::ParallelDevice lpt1, lpt2;
};
constexpr RecipeCase kRecipes[] = {
    {"speaker", player::kDeviceSpeaker, pc::ParallelDevice::kDac, pc::ParallelDevice::kNone},
    {"single_dac", player::kDeviceDacLpt1, pc::ParallelDevice::kDac, pc::ParallelDevice::kNone},
    {"two_dacs_mono", player::kDeviceTwoDacsMono, pc::ParallelDevice::kDac, pc::ParallelDevice::kDac},
    {"two_dacs_stereo", player::kDeviceTwoDacsStereo, pc::ParallelDevice::kDac, pc::ParallelDevice::kDac},
    {"stereo_on_1", player::kDeviceStereoOn1, pc::ParallelDevice::kStereoOn1, pc::ParallelDevice::kNone},
    {"sound_source", player::kDeviceSoundSourceLpt1, pc::ParallelDevice::kDac, pc::ParallelDevice::kNone},
    {"sound_blaster", player::kDeviceSoundBlaster, pc::ParallelDevice::kDac, pc::ParallelDevice::kNone},
};

// VELMORA.MOD, and the same tune with its first sample padded past 64 KiB,
// which the loader takes in word addressing.
std::string InterruptModule(bool word) {
  tools::ModModule tune = tools::VelmoraTune();
  if (word) tune.samples[0].data.resize(65540, 0);
  const std::string name = word ? "VELWORD.MOD" : "VELMORA.MOD";
  Placed(name, tools::EncodeMod(tune));
  return name;
}

// Starts VELMORA.MOD (or its word-addressed form) on a machine with the
// recipe's device; false when the machine did not give that device or mode.
bool StartOnDevice(const RecipeCase& recipe, bool word, std::string& name) {
  pc::MachineSettings settings;
  settings.parallel_ports = {recipe.lpt1, recipe.lpt2, pc::ParallelDevice::kNone};
  pc::SetMachineSettings(settings);
  name = InterruptModule(word);
  ResetVirtualMachine();
  player::ModInit();
  StartModule(name, recipe.device, kRepeatForEver);
  return player::Settings.OutputDevice == recipe.device && player::Module.WordAddressing == word;
}

void StopOnDevice() {
  player::ModStop();
  pc::RunShutdown();
  pc::SetMachineSettings({});
}

void SampleInterrupt(benchmark::State& state, RecipeCase recipe, bool word) {
  std::string name;
  if (!StartOnDevice(recipe, word, name)) state.SkipWithError("the machine did not give this device or addressing");
  const player::SampleInterruptHandler handler = player::SampleInterrupt;
  for (auto _ : state) player::RunVirtualTimer(handler, kOutputRate);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOutputRate);
  state.SetLabel(name + ", " + std::to_string(kRequestedRate) + " Hz (" + std::to_string(kOutputRate) + " Hz out)");
  StopOnDevice();
}

// --interrupt RECIPE byte|word SAMPLES: runs that recipe's sample interrupt
// SAMPLES times, for counting its instructions under callgrind.
int InterruptAlone(const char* recipe_name, const char* mode, const char* samples_text) {
  const auto recipe = std::find_if(std::begin(kRecipes), std::end(kRecipes),
                                   [&](const RecipeCase& r) { return std::strcmp(r.name, recipe_name) == 0; });
  const bool word = std::strcmp(mode, "word") == 0;
  const uint64_t samples = std::strtoull(samples_text, nullptr, 10);
  if (recipe == std::end(kRecipes) || (!word && std::strcmp(mode, "byte") != 0) || samples == 0 ||
      samples > std::numeric_limits<uint32_t>::max()) {
    std::fprintf(stderr, "usage: bench_player --interrupt RECIPE byte|word SAMPLES\n");
    return 2;
  }
  std::string name;
  const bool started = StartOnDevice(*recipe, word, name);
  if (started) player::RunVirtualTimer(player::SampleInterrupt, static_cast<uint32_t>(samples));
  StopOnDevice();
  return started ? 0 : 1;
}

// ---------------------------------------------------------------------------
// A change of the track volumes is heard at each channel's next volume event.
// Rendered twice from the start: once as is, once with all four tracks from
// 255 to 128 at `at`; the delay is from `at` to the first sample that differs.

std::vector<uint8_t> RenderFor(const std::string& name, uint64_t samples, uint64_t change_at) {
  ResetVirtualMachine();
  StartModule(name, 0, kRepeatForEver);
  const auto handler = CaptureHandler();
  std::vector<uint8_t> bytes;
  player::RunCaptured(handler, static_cast<uint32_t>(std::min(samples, change_at)), bytes);
  if (change_at < samples) {
    player::ModSetVolumes(128, 128, 128, 128);
    player::RunCaptured(handler, static_cast<uint32_t>(samples - change_at), bytes);
  }
  player::ModStop();
  return bytes;
}

void VolumeDelay(benchmark::State& state, size_t index) {
  const BenchModule& module = Modules()[index];
  constexpr uint64_t kHorizon = 20 * kOutputRate;  // a change not heard by then counts as this
  const uint64_t length = std::min<uint64_t>(module.samples, 60 * kOutputRate);
  std::vector<double> delays;
  for (auto _ : state) {
    const std::vector<uint8_t> reference = RenderFor(module.name, length + kHorizon, length + kHorizon);
    delays.clear();
    for (uint64_t at = kOutputRate; at < length; at += 3 * kOutputRate) {
      const std::vector<uint8_t> changed = RenderFor(module.name, at + kHorizon, at);
      const auto differ = std::mismatch(changed.begin() + static_cast<long>(at), changed.end(),
                                        reference.begin() + static_cast<long>(at));
      delays.push_back(static_cast<double>(differ.first - changed.begin() - static_cast<long>(at)));
    }
  }
  if (delays.empty()) return state.SkipWithError("the song is too short");
  std::sort(delays.begin(), delays.end());
  const double to_ms = 1000.0 / kOutputRate;
  state.counters["changes"] = static_cast<double>(delays.size());
  state.counters["min_ms"] = delays.front() * to_ms;
  state.counters["median_ms"] = delays[delays.size() / 2] * to_ms;
  state.counters["max_ms"] = delays.back() * to_ms;
  state.counters["median_samples"] = delays[delays.size() / 2];
  state.SetLabel(module.name);
}

void RegisterBenchmarks() {
  for (const RecipeCase& recipe : kRecipes) {
    for (bool word : {false, true}) {
      const std::string name = std::string("SampleInterrupt/") + recipe.name + (word ? "/word" : "/byte");
      benchmark::RegisterBenchmark(name.c_str(), SampleInterrupt, recipe, word);
    }
  }
  for (size_t i = 0; i < Modules().size(); ++i) {
    for (Peer peer : {kOurs, kXmp, kOpenmpt, kCopy}) {
      const std::string name = std::string("Render/") + kPeerNames[peer] + "/" + Modules()[i].name;
      benchmark::RegisterBenchmark(name.c_str(), Render, peer, i)->Unit(benchmark::kMillisecond)->Iterations(1);
    }
  }
  for (size_t i = 0; i < Modules().size(); ++i) {
    const std::string name = "VolumeDelay/" + Modules()[i].name;
    benchmark::RegisterBenchmark(name.c_str(), VolumeDelay, i)->Unit(benchmark::kMillisecond)->Iterations(1);
  }
}

// --modules FOLDER: the render set written to FOLDER, one line NAME PATH
// SAMPLES a module.
int ListModules(const fs::path& where) {
  const fs::path folder = fs::absolute(where);  // the renders change the current directory
  fs::create_directories(folder);
  for (const BenchModule& module : Modules()) {
    const fs::path path = folder / module.name;
    WriteFile(path, module.bytes);
    std::printf("%s %s %llu\n", module.name.c_str(), path.c_str(), static_cast<unsigned long long>(module.samples));
  }
  return 0;
}

int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

int Run(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--modules") == 0) return ListModules(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "--interrupt") == 0) return InterruptAlone(argv[2], argv[3], argv[4]);
  return RunBenchmarks(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  const int status = Run(argc, argv);
  std::error_code ignored;
  fs::remove_all(Scratch(), ignored);
  return status;
}
