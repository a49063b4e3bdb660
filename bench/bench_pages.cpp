// Throughput of the picture decoder and the ANSI console, and the time from
// start to the device menu.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/pcx.h"
#include "host/core/headless.h"
#include "host/core/run.h"
#include "pc/ansi_console.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "tools/lib/demo_pages.h"
#include "tools/lib/demo_pictures.h"
#include "formats/pcx_writer.h"

namespace {

// Benchmarks run in a scratch folder holding what they read.
class Scratch {
 public:
  // Makes a fresh folder under /tmp and moves into it, so the benchmarks' relative names such as
  // "PLASMA.PCX" are written and read there; a failed chdir aborts the run.
  Scratch() {
    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    if (::chdir(dir_.c_str()) != 0) std::abort();
  }
  ~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // The name is relative, so the file lands in the current folder, which the constructor made the
  // scratch one.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::string dir_;
};

// A function-local static, made on the first call: every benchmark shares one folder, removed when
// the program exits.
const Scratch& Folder() {
  static Scratch scratch;
  return scratch;
}

void BM_PcxDecode(benchmark::State& state) {
  Folder().Write("PLASMA.PCX", formats::pcx::EncodePcx(tools::PlasmaPicture()));
  std::vector<uint8_t> picture(display::kPictureBytes);
  std::vector<uint8_t> palette(display::kPaletteBytes);
  pc::ResetMachine();
  for (auto _ : state) {
    display::LoadPcxPicture(picture.data(), palette.data(), "PLASMA.PCX");
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * display::kPictureBytes);
  state.SetLabel("pixels decoded");
}
BENCHMARK(BM_PcxDecode);

void BM_AnsiDraw(benchmark::State& state) {
  std::string page;
  for (const auto& [name, bytes] : tools::DemoPages()) page += bytes;
  pc::ResetMachine();
  for (auto _ : state) {
    pc::ansi::Write(page);
    // Keeps the console's writes from being treated as unused and dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.SetLabel("page bytes drawn");
}
BENCHMARK(BM_AnsiDraw);

// The whole program from reset to its first key read, the device menu.
void BM_StartToDeviceMenu(benchmark::State& state) {
  // Called only for its side effect: the program starts with the scratch folder as its current
  // one.
  Folder();
  pc::SetClockMode(pc::ClockMode::kVirtual);
  for (auto _ : state) {
    // A new headless host each iteration, so every run goes from reset to the menu's first key
    // read.
    host::HeadlessHost headless({}, "");
    host::RunOutcome outcome = host::RunProgram(headless);
    benchmark::DoNotOptimize(outcome.exit_code);
  }
}
BENCHMARK(BM_StartToDeviceMenu)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
