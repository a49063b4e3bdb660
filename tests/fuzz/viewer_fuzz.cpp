// The whole viewer under the headless front end. One input holds, between
// "\n%%\n" separators: the key script, the catalogue (vlmview.dat), the
// playlist (VLMMODS.DAT), and up to six files, each its DOS name, a newline,
// then its bytes. The files live in memory in an empty scratch folder; the
// machine, the player and the viewer are reset by each run. A run-time error
// is a normal end.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/headless.h"
#include "host/core/run.h"
#include "pc/clock.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::string_view kSeparator = "\n%%\n";
constexpr size_t kMostParts = 9;
constexpr uint64_t kMostWaitMs = 2'000;     // virtual time the script may wait in all
constexpr uint64_t kIdleLimitUs = 200'000;  // then a program that only polls ends

std::vector<std::string_view> Parts(std::string_view bytes) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = parts.size() + 1 < kMostParts ? bytes.find(kSeparator) : std::string_view::npos;
    parts.push_back(bytes.substr(0, at));
    if (at == std::string_view::npos) return parts;
    bytes.remove_prefix(at + kSeparator.size());
  }
}

// The files of one input, in an empty folder: no host file can be found, so
// no catalogue entry can start a host program.
void ServeFiles(const std::vector<std::string_view>& parts) {
  static char folder[] = "/tmp/velmora-fuzz-XXXXXX";
  static const bool made = [] {
    if (!mkdtemp(folder)) std::abort();
    std::atexit([] { rmdir(folder); });
    return true;
  }();
  (void)made;
  pc::dos::UseFolder(folder, {});
  if (parts.size() > 1) pc::dos::PutMemoryFile("vlmview.dat", std::string(parts[1]));
  if (parts.size() > 2) pc::dos::PutMemoryFile("VLMMODS.DAT", std::string(parts[2]));
  for (size_t i = 3; i < parts.size(); ++i) {
    size_t newline = parts[i].find('\n');
    if (newline == std::string_view::npos) continue;
    pc::dos::PutMemoryFile(parts[i].substr(0, newline), std::string(parts[i].substr(newline + 1)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The shell key and "/C" commands start the user's shell: here one that
  // ends at once, so no input can run a command.
  setenv("SHELL", "/bin/true", 1);
  pc::SetClockMode(pc::ClockMode::kVirtual);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz_support::Bytes(data, size);
  std::vector<std::string_view> parts = Parts(bytes);
  std::string error;
  auto tokens = host::ParseKeyScript(std::string(parts[0]), error);
  if (!tokens) return -1;
  uint64_t waits = 0;
  for (const host::KeyToken& token : *tokens) waits += token.wait_ms;
  if (waits > kMostWaitMs) return -1;
  ServeFiles(parts);
  host::HeadlessHost headless(std::move(*tokens), "", kIdleLimitUs);
  host::RunOutcome outcome = host::RunProgram(headless);
  // VELMORA_FUZZ_SHOW=1: how each input ended, and the screen.
  static const bool show = getenv("VELMORA_FUZZ_SHOW") != nullptr;
  if (show) {
    std::fprintf(stderr, "exit %d %s\n%s", outcome.exit_code, outcome.report.c_str(), host::TextScreenDump().c_str());
  }
  // Hand the input's files back, so that a run frees what it took: libFuzzer
  // runs an input twice more to look for a leak when it does not.
  pc::dos::ResetCurrentDirectory();
  return 0;
}
