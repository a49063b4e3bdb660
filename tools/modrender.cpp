// modrender [--rate HZ] [--stereo] [--volumes A,B,C,D] [--end-mode M]
//           [--seconds S] [--wav FILE] [--trace] [--device N] MODULE
// modrender --devices
// modrender --help | --version
//
// Loads a module through the player's operations and renders it on the
// virtual timer with the same composed sample interrupt as live play, ending
// with a capture stage, or with --device through the emulated machine's sound
// device of that row. Exit status: 0 rendered, 1 the module did not load (a
// file the player refuses for its kind, such as an 8-channel module or an XM,
// is named with its reason) or writing the WAV file failed, 2 bad arguments or
// a WAV file that cannot be created.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "formats/mod.h"
#include "pc/clock.h"
#include "pc/dos_memory.h"
#include "pc/escape_controls.h"
#include "pc/hardware.h"
#include "pc/settings.h"
#include "pc/sound.h"
#include "pc/timer.h"
#include "player/batch_render.h"
#include "player/devices.h"
#include "player/interrupt.h"
#include "player/loader.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "player/state.h"
#include "player/wav_writer.h"

namespace {

// File names and arguments reach the terminal only escaped.
std::string Shown(std::string_view text) { return pc::EscapeControls(text); }

// Writes the parts one after another. Plain stdio: the iostreams' set-up at
// start is a good part of a short render's cost.
void Say(std::FILE* to, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), to);
}

constexpr int kExitRendered = 0;
constexpr int kExitNotLoaded = 1;
constexpr int kExitBadArguments = 2;
// Rates whose divisor fits the timer's one programmed byte.
constexpr long kLowestRate = 4661;
constexpr long kHighestRate = 65535;

struct Options {
  uint16_t rate = 20000;
  bool stereo = false;
  uint16_t volumes[4] = {255, 255, 255, 255};  // tracks 1..4
  uint8_t end_mode = 0;
  double seconds = 600;
  std::string wav;
  bool trace = false;
  std::optional<uint8_t> device;  // a row of the device table
  bool devices = false;
  bool help = false;
  bool version = false;
  std::string module;
};

const char kUsage[] =
    "usage: modrender [--rate HZ] [--stereo] [--volumes A,B,C,D] [--end-mode M] [--seconds S]\n"
    "                 [--wav FILE] [--trace] [--device N] MODULE\n"
    "       modrender --devices\n"
    "       modrender --help | --version\n";

const char kHelp[] =
    "Renders MODULE through the viewer's module player on a virtual clock, as fast as it goes.\n"
    "  --rate HZ          mixing rate, 4661..65535 (default 20000)\n"
    "  --stereo           render the two-channel mix\n"
    "  --volumes A,B,C,D  the four track volumes, 0..255 (default 255 each)\n"
    "  --end-mode M       the player's song-end mode, 0..255 (default 0; the viewer uses 4)\n"
    "  --seconds S        render at most S seconds (default 600)\n"
    "  --wav FILE         write the sound to FILE (WAV, 8-bit unsigned PCM)\n"
    "  --trace            print each row the player reads: order, pattern, row, interrupts\n"
    "  --device N         render what the emulated sound device of table row N, 0..15, puts out\n"
    "  --devices          list the device table as the emulated machine detects it\n"
    "Exit status: 0 rendered, 1 the module did not load or writing the WAV file failed,\n"
    "2 bad arguments or a WAV file that cannot be created.\n";

std::optional<long> Integer(const std::string& text, long low, long high) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const long value = std::stol(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

bool ParseVolumes(const std::string& text, Options& options) {
  std::stringstream in(text);
  std::string part;
  int n = 0;
  while (std::getline(in, part, ',')) {
    const auto volume = Integer(part, 0, 255);
    if (!volume || n == 4) return false;
    options.volumes[n++] = static_cast<uint16_t>(*volume);
  }
  return n == 4 && text.back() != ',';
}

bool ParseSeconds(const std::string& text, Options& options) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > 86400) return false;
  options.seconds = seconds;
  return true;
}

// The option's value, or an error for a missing one.
bool TakeValue(int& i, int argc, char** argv, std::string& value) {
  if (i + 1 >= argc) return false;
  value = argv[++i];
  return true;
}

bool ParseOption(const std::string& arg, int& i, int argc, char** argv, Options& options, std::string& error) {
  std::string value;
  if (arg == "--stereo") {
    options.stereo = true;
  } else if (arg == "--trace") {
    options.trace = true;
  } else if (arg == "--devices") {
    options.devices = true;
  } else if (arg == "--help" || arg == "-h") {
    options.help = true;
  } else if (arg == "--version") {
    options.version = true;
  } else if (arg == "--device") {
    const auto row = TakeValue(i, argc, argv, value) ? Integer(value, 0, 15) : std::nullopt;
    if (!row) error = "--device takes a row of the device table, 0..15";
    if (row) options.device = static_cast<uint8_t>(*row);
    return error.empty();
  } else if (arg == "--rate" || arg == "--volumes" || arg == "--end-mode" || arg == "--seconds" || arg == "--wav") {
    if (!TakeValue(i, argc, argv, value)) {
      error = arg + " needs a value";
      return false;
    }
    if (arg == "--rate") {
      const auto rate = Integer(value, kLowestRate, kHighestRate);
      if (!rate) error = "--rate must be a whole number of Hz from 4661 to 65535";
      if (rate) options.rate = static_cast<uint16_t>(*rate);
    } else if (arg == "--volumes") {
      if (!ParseVolumes(value, options)) error = "--volumes takes four volumes 0..255, as A,B,C,D";
    } else if (arg == "--end-mode") {
      const auto mode = Integer(value, 0, 255);
      if (!mode) error = "--end-mode must be 0..255";
      if (mode) options.end_mode = static_cast<uint8_t>(*mode);
    } else if (arg == "--seconds") {
      if (!ParseSeconds(value, options)) error = "--seconds must be above 0 and at most 86400";
    } else if (value.empty()) {
      error = "--wav needs a file name";
    } else {
      options.wav = value;
    }
    return error.empty();
  } else {
    error = "unknown option " + arg;
    return false;
  }
  return true;
}

bool ParseArguments(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '-') {
      if (!ParseOption(arg, i, argc, argv, options, error)) return false;
    } else if (options.module.empty()) {
      options.module = arg;
    } else {
      error = "only one module, please";
      return false;
    }
  }
  if (options.devices || options.help || options.version) return true;
  if (options.module.empty()) error = "no module named";
  if (options.device && (options.stereo || options.trace)) {
    error = "--device renders what the device puts out; it does not go with --stereo or --trace";
  }
  return error.empty();
}

const char* ExplainPlayResult(uint16_t result) {
  switch (result) {
    case player::kPlayNotLoadable:
      return "the module cannot be loaded (PlayResult 1: missing, unreadable, or shorter than its header, "
             "patterns and samples announce)";
    case player::kPlayAlreadyPlaying: return "the player is already playing (PlayResult 2)";
    case player::kPlayOutOfMemory:
      return "out of memory (PlayResult 4: the module does not fit the emulated machine's free memory; "
             "see VELMORA_MEMORY_KB)";
    default: return "the player gave an unknown result";
  }
}

// A bar of the song's progress on standard error, shown once a render has
// taken a second.
class Progress {
 public:
  explicit Progress(bool enabled) : enabled_(enabled), start_(Clock::now()) {}
  void Update(double emulated_seconds) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    const int length = player::Module.ModuleImage[formats::mod::kSongLengthOffset];
    const int position = player::Sequencer.OrderPosition;
    const int filled = length ? std::min(20, 20 * position / length) : 0;
    std::fprintf(stderr, "\r[%s%s] order %d/%d  %d:%02d ", std::string(filled, '#').c_str(),
                 std::string(20 - filled, '.').c_str(), position, length, static_cast<int>(emulated_seconds) / 60,
                 static_cast<int>(emulated_seconds) % 60);
  }
  void Clear() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point last_{};
};

// The player opens DOS names of at most 52 characters relative to the
// current directory: the render runs in the module's folder.
bool EnterModuleFolder(const std::string& path, std::string& name, std::string& error) {
  const std::filesystem::path module(path);
  name = module.filename().string();
  if (name.size() > 52 || name.find(' ') != std::string::npos) {
    error = "the player takes file names of at most 52 characters without blanks";
    return false;
  }
  std::error_code ec;
  if (module.has_parent_path()) std::filesystem::current_path(module.parent_path(), ec);
  if (ec) error = "cannot enter " + module.parent_path().string() + ": " + ec.message();
  return !ec;
}

// What the listened device puts out while the machine's timer runs.
class DeviceCapture : public pc::SoundSink {
 public:
  void Begin(uint32_t rate_hz, int channels) override {
    rate_hz_ = rate_hz;
    channels_ = channels;
  }
  void Frames(const pc::AudioFrame* frames, size_t count) override {
    for (size_t i = 0; i < count; ++i) {
      bytes_.push_back(frames[i].left);
      if (channels_ == 2) bytes_.push_back(frames[i].right);
    }
  }
  void End() override {}
  uint32_t rate_hz() const { return rate_hz_; }
  int channels() const { return channels_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  uint32_t rate_hz_ = 0;
  int channels_ = 1;
  std::vector<uint8_t> bytes_;
};

// The device menu's row that plays, as ModPlay chose it.
void ReportDevice() {
  const player::DeviceEntry& entry = player::SelectedDeviceEntry();
  std::string name = entry.Name;
  name.erase(name.find_last_not_of(' ') + 1);
  Say(stderr, {"device ", std::to_string(player::Settings.OutputDevice), ": ", name, "\n"});
}

// Lets virtual time pass a millisecond at a time, so the emulated machine runs
// the sample interrupt on its timer and the device's output is collected.
void RenderThroughDevice(const Options& options, player::WavWriter& wav, DeviceCapture& capture) {
  const double exact_rate = static_cast<double>(pc::kTimerClockHz) / player::Timing.TimerDivisor;
  const uint64_t limit = static_cast<uint64_t>(std::llround(options.seconds * exact_rate)) * capture.channels();
  if (wav.IsOpen()) wav.Begin(capture.rate_hz(), static_cast<uint16_t>(capture.channels()));
  uint64_t written = 0;
  while (written + capture.bytes().size() < limit && !player::Sequencer.SequencerHalted) {
    pc::Wait(1000);
    if (capture.bytes().size() >= 65536) {
      if (wav.IsOpen()) wav.Append(capture.bytes());
      written += capture.bytes().size();
      capture.bytes().clear();
    }
  }
  capture.bytes().resize(std::min<uint64_t>(capture.bytes().size(), limit - std::min(limit, written)));
  if (wav.IsOpen()) wav.Append(capture.bytes());
}

int Finish(const Options& options, player::WavWriter& wav) {
  if (wav.IsOpen() && !wav.Close()) {
    Say(stderr, {"modrender: ", Shown(options.wav), ": cannot write the WAV file\n"});
    return kExitNotLoaded;
  }
  std::fflush(stdout);
  return kExitRendered;
}

int Render(const Options& options, player::WavWriter& wav) {
  std::string name, error;
  if (!EnterModuleFolder(options.module, name, error)) {
    Say(stderr, {"modrender: ", Shown(options.module), ": ", Shown(error), "\n"});
    return kExitNotLoaded;
  }
  const uint16_t* v = options.volumes;
  player::ModSetVolumes(v[3], v[2], v[1], v[0]);
  DeviceCapture capture;
  if (options.device) {
    player::ModInit();
    pc::SetSoundSink(&capture);
  }
  uint16_t result = 0;
  player::ModPlayZ(result, options.device.value_or(0), options.rate, 0, options.end_mode, name.c_str());
  if (result != player::kPlayStarted) {
    const std::string_view refusal = player::LastModuleRefusal();
    Say(stderr, {"modrender: ", Shown(options.module), ": ", refusal.empty() ? ExplainPlayResult(result) : refusal,
                 "\n"});
    return kExitNotLoaded;
  }
  player::ModSetVolumes(v[3], v[2], v[1], v[0]);  // the load gave every track 255
  if (options.device) {
    ReportDevice();
    RenderThroughDevice(options, wav, capture);
    player::ModStop();
    pc::SetSoundSink(nullptr);
    return Finish(options, wav);
  }

  const uint32_t divisor = player::Timing.TimerDivisor;
  const double exact_rate = static_cast<double>(pc::kTimerClockHz) / divisor;
  if (wav.IsOpen()) wav.Begin((pc::kTimerClockHz + divisor / 2) / divisor, options.stereo ? 2 : 1);
  const uint64_t limit = static_cast<uint64_t>(std::llround(options.seconds * exact_rate));
  Progress progress(::isatty(STDERR_FILENO) == 1);
  const uint32_t channels = options.stereo ? 2 : 1;
  // Left unset: the render writes every byte before it is used.
  constexpr size_t kChunkBytes = 65536;
  const std::unique_ptr<uint8_t[]> chunk_bytes(new uint8_t[kChunkBytes]);
  const std::span<uint8_t> chunk(chunk_bytes.get(), kChunkBytes);
  size_t used = 0;
  uint32_t rows = 0;
  uint64_t interrupts = 0;
  while (interrupts < limit && !player::Sequencer.SequencerHalted) {
    const size_t room = std::min<uint64_t>(limit - interrupts, (chunk.size() - used) / channels) * channels;
    const uint32_t ran =
        player::RenderCaptured(options.stereo, player::Module.WordAddressing, chunk.subspan(used, room));
    interrupts += ran;
    used += size_t{ran} * channels;
    if (options.trace && player::LastRowRead.Count != rows) {
      rows = player::LastRowRead.Count;
      const player::RowRead& row = player::LastRowRead;
      std::printf("%d %d %d %llu\n", row.Order, row.Pattern, row.Row, static_cast<unsigned long long>(interrupts));
    }
    if (chunk.size() - used < channels) {
      if (wav.IsOpen()) wav.Append(chunk);
      used = 0;
      progress.Update(static_cast<double>(interrupts) / exact_rate);
    }
  }
  if (wav.IsOpen()) wav.Append(chunk.first(used));
  progress.Clear();
  player::ModStop();
  return Finish(options, wav);
}

// The list the text device menu shows on this machine.
int ListDevices() {
  player::ModInit();
  for (const std::string& line : player::DeviceMenuLines()) Say(stdout, {line, "\n"});
  return kExitRendered;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseArguments(argc, argv, options, error)) {
    Say(stderr, {"modrender: ", Shown(error), "\n", kUsage});
    return kExitBadArguments;
  }
  if (options.help) {
    Say(stdout, {kUsage, kHelp});
    return kExitRendered;
  }
  if (options.version) {
    Say(stdout, {"modrender " VELMORA_VERSION "\n"});
    return kExitRendered;
  }
  player::WavWriter wav;
  // Opened before the render enters the module's folder, so a relative name
  // means what the user typed.
  if (!options.wav.empty() && !wav.Open(options.wav)) {
    Say(stderr, {"modrender: ", Shown(options.wav), ": cannot create the WAV file: ", std::strerror(errno), "\n"});
    return kExitBadArguments;
  }
  if (!pc::LoadMachineSettings([](const char* name) -> const char* { return std::getenv(name); }, error)) {
    Say(stderr, {"modrender: ", Shown(error), "\n"});
    return kExitBadArguments;
  }
  // The parts of the machine the player uses; a render shows no screen, and
  // setting one up would be most of a short render's start.
  pc::ResetClock();
  pc::ResetHardware();
  pc::dos::ResetMemory();
  if (options.devices) return ListDevices();
  return Render(options, wav);
}
