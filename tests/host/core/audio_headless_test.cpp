// A whole headless viewer run with sound: choose a device and a rate, play
// the first playlist module, switch with the digit keys (line 2, then line 2
// again from its start), quit. What VELMORA_WAV recorded must be, piece by
// piece, what a fresh render of each module through the same device gives.
// (A load keeps the channels' effect memories of the module before, so the
// later pieces use a module that has none.)
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "host/core/headless.h"
#include "pc/interrupts.h"
#include "pc/sound.h"
#include "pc/timer.h"
#include "player/state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"
#include "tools/lib/demo_tunes.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Wav {
  uint32_t rate_hz = 0;
  int channels = 0;
  Bytes data;
};

uint32_t Le(const Bytes& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

Wav ReadWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), {}};
  Wav wav;
  if (bytes.size() < 44) return wav;
  wav.channels = static_cast<int>(Le(bytes, 22, 2));
  wav.rate_hz = Le(bytes, 24, 4);
  uint32_t size = Le(bytes, 40, 4);
  // An odd-sized chunk is followed by one pad byte.
  EXPECT_EQ(size + size % 2, bytes.size() - 44) << "data size in the header";
  wav.data.assign(bytes.begin() + 44, bytes.begin() + 44 + std::min<size_t>(size, bytes.size() - 44));
  return wav;
}

// Splits `wav` into pieces, the k-th a prefix of renders[k]. A piece may end
// where the next module's first bytes happen to continue the same one, so a
// few shorter ends are tried as well.
bool SplitsInto(const Bytes& wav, size_t at, const std::vector<const Bytes*>& renders, size_t k,
                std::vector<size_t>& lengths) {
  if (k == renders.size()) return at == wav.size();
  const Bytes& r = *renders[k];
  size_t n = 0;
  while (at + n < wav.size() && n < r.size() && wav[at + n] == r[n]) ++n;
  if (k + 1 == renders.size()) {
    if (at + n != wav.size()) return false;
    lengths.push_back(n);
    return true;
  }
  for (size_t back = 0; back <= 64 && back < n; ++back) {
    lengths.push_back(n - back);
    if (SplitsInto(wav, at + n - back, renders, k + 1, lengths)) return true;
    lengths.pop_back();
  }
  return false;
}

size_t CommonPrefix(const Bytes& a, const Bytes& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

std::string Write(const testing_support::TempDir& dir, const std::string& name, const tools::ModModule& module) {
  Bytes bytes = tools::EncodeMod(module);
  dir.Write(name, std::string(bytes.begin(), bytes.end()));
  return name;
}

int RunHeadlessWith(const std::string& keys, const std::string& wav) {
  setenv("VELMORA_KEYS", keys.c_str(), 1);
  setenv("VELMORA_WAV", wav.c_str(), 1);
  int status = host::RunHeadless();
  unsetenv("VELMORA_KEYS");
  unsetenv("VELMORA_WAV");
  return status;
}

// A module without effects, each note with its sample: what it plays does
// not depend on what the module before it left in the channels.
tools::ModModule PlainTune() {
  tools::ModModule m;
  m.title = "plain";
  for (int i = 0; i < 64; ++i) {
    m.samples[0].data.push_back(static_cast<int8_t>(i < 32 ? 90 : -90));
    m.samples[1].data.push_back(static_cast<int8_t>(i * 4 - 128));
  }
  for (auto* sample : {&m.samples[0], &m.samples[1]}) sample->loop_length = 64;
  m.samples[1].volume = 40;
  m.orders = {0};
  m.patterns.resize(1);
  for (int row = 0; row < 64; row += 2) {
    m.Cell(0, row, row % 4 == 0 ? 0 : 3) = {1, tools::PeriodOfSemitone(12 + row % 12), 0, 0};
    m.Cell(0, row, row % 8 < 4 ? 1 : 2) = {2, tools::PeriodOfSemitone(row % 7), 0, 0};
  }
  return m;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs modrender in the current folder; its standard output and error.
int RunModrender(const std::string& arguments, std::string& out, std::string& err, const std::string& env = "") {
  int status = std::system((env + " " + MODRENDER_PATH + " " + arguments + " >modrender.out 2>modrender.err").c_str());
  out = ReadFile("modrender.out");
  err = ReadFile("modrender.err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// modrender's render of `module` through the device of `row`, from a fresh
// start, `bytes` long.
Bytes Render(const std::string& module, int row, int rate, size_t bytes, uint32_t rate_hz) {
  std::string out, err;
  std::string arguments = "--device " + std::to_string(row) + " --rate " + std::to_string(rate) +
                          " --end-mode 4 --seconds " + std::to_string(bytes / rate_hz + 1) + " --wav render.wav " + module;
  EXPECT_EQ(RunModrender(arguments, out, err), 0) << err;
  EXPECT_EQ(err.rfind("device " + std::to_string(row) + ": ", 0), 0u) << err;
  Bytes data = ReadWav("render.wav").data;
  EXPECT_GE(data.size(), bytes);
  data.resize(bytes);
  return data;
}

TEST(HeadlessSound, RecordingMatchesTheRenderOfEachModuleThroughTheDevice) {
  testing_support::TempDir dir;
  Write(dir, "VELMORA.MOD", tools::VelmoraTune());
  Write(dir, "PLAIN.MOD", PlainTune());
  dir.Write("VLMMODS.DAT", "VELMORA.MOD\r\nPLAIN.MOD\r\n");
  dir.Write("vlmview.dat", testing_support::Record("README.ANS", "read me", 'A') + "\r\n");
  struct Case {
    const char* keys;  // device, then rate
    int row;
    int rate;
    uint32_t rate_hz;
    int channels;
  } cases[] = {
      {"c,5", 1, 20000, 20223, 1},
      {"s,ENTER", 7, 10000, 10027, 1},
      {"d,3", 11, 16000, 16124, 1},
      {"p,1", 0, 12000, 12052, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string wav_path = (dir.path() / "out.wav").string();
    int status = RunHeadlessWith(std::string(c.keys) + ",wait:300,SPACE,wait:400,2,wait:300,2,wait:200,ESC", wav_path);
    EXPECT_EQ(status, 1);  // ESC
    Wav wav = ReadWav(wav_path);
    EXPECT_EQ(wav.rate_hz, c.rate_hz);
    EXPECT_EQ(wav.channels, c.channels);
    ASSERT_GT(wav.data.size(), c.rate_hz);  // logo, fade and the waits: over a second

    Bytes first = Render("VELMORA.MOD", c.row, c.rate, wav.data.size(), c.rate_hz);
    Bytes second = Render("PLAIN.MOD", c.row, c.rate, wav.data.size(), c.rate_hz);
    std::vector<size_t> lengths;
    EXPECT_TRUE(SplitsInto(wav.data, 0, {&first, &second, &second}, 0, lengths));
    ASSERT_EQ(lengths.size(), 3u) << "first piece matches " << CommonPrefix(wav.data, first) << " of "
                                  << wav.data.size() << " bytes";
    // The pieces last as long as the waits between the keys, give or take a
    // little of the key handling.
    EXPECT_NEAR(static_cast<double>(lengths[1]), 0.3 * c.rate_hz, 0.01 * c.rate_hz);
    EXPECT_NEAR(static_cast<double>(lengths[2]), 0.2 * c.rate_hz, 0.01 * c.rate_hz);
  }
}

}  // namespace

namespace {

TEST(HeadlessSound, ModrenderListsTheDeviceMenuAndNamesTheRowThatPlays) {
  testing_support::TempDir dir;
  std::string out, err;
  EXPECT_EQ(RunModrender("--devices", out, err, "VELMORA_SB=none VELMORA_LPT=dac,stereo-on-1"), 0) << err;
  EXPECT_EQ(out,
            "a.    PC Speaker           \n"
            "b.    DAC on LPT1          \n"
            "c.    DAC on LPT2          \n"
            "e.    DAC on LPT1&2(Stereo)\n"
            "f.    DAC on LPT1&2  (Mono)\n"
            "k.    \"Stereo-on-1\"  (LPT2)\n"
            "l.    Disney Snd Src (LPT1)\n"
            "m.    Disney Snd Src (LPT2)\n"
            "p.    No sound             \n");
  EXPECT_EQ(RunModrender("--devices", out, err, "VELMORA_LPT=printer"), 2);
  EXPECT_NE(err.find("VELMORA_LPT"), std::string::npos);

  auto module = tools::EncodeMod(PlainTune());
  dir.Write("PLAIN.MOD", std::string(module.begin(), module.end()));
  // No Sound Blaster: a request for it moves on to the Sound Source.
  EXPECT_EQ(RunModrender("--device 7 --seconds 0.5 --wav r.wav PLAIN.MOD", out, err, "VELMORA_SB=none"), 0);
  EXPECT_EQ(err, "device 11: Disney Snd Src (LPT1)\n");
  Wav wav = ReadWav(dir.path() / "r.wav");
  EXPECT_EQ(wav.rate_hz, 20223u);
  EXPECT_EQ(wav.data.size(), 10112u);  // half a second
  // The two stereo devices record two channels.
  EXPECT_EQ(RunModrender("--device 10 --seconds 0.1 --wav s.wav PLAIN.MOD", out, err, "VELMORA_LPT=stereo-on-1"), 0);
  EXPECT_EQ(err, "device 10: \"Stereo-on-1\"  (LPT1)\n");
  EXPECT_EQ(ReadWav(dir.path() / "s.wav").channels, 2);
}

}  // namespace

namespace {

TEST(HeadlessSound, NoTimerHookOrRecordingOutlivesARunThatEndsWhilePlaying) {
  testing_support::TempDir dir;
  auto module = tools::EncodeMod(PlainTune());
  dir.Write("PLAIN.MOD", std::string(module.begin(), module.end()));
  dir.Write("VLMMODS.DAT", "PLAIN.MOD\r\n");
  dir.Write("vlmview.dat", testing_support::Record("README.ANS", "read me", 'A') + "\r\n");
  std::string wav_path = (dir.path() / "out.wav").string();
  // The script ends in the main loop: no ESC, no ModStop.
  EXPECT_EQ(RunHeadlessWith("c,5,wait:100,SPACE,wait:200", wav_path), 0);
  EXPECT_EQ(pc::GetInterruptVector(pc::kTimerVector), &pc::BiosTimerHandler);
  EXPECT_EQ(pc::CurrentListening().kind, pc::ListenKind::kNone);
  EXPECT_EQ(pc::TimerDivisor(), 65536u);
  EXPECT_EQ(player::Flags.Playing, 0);  // stopped as ModStop stops it
  Wav wav = ReadWav(wav_path);  // the header holds the size of what was recorded
  EXPECT_GT(wav.data.size(), 20223u * 3 / 10);
}

}  // namespace

namespace {

// Through every device that sounds the mixing result as it is, a render holds
// the same bytes as modrender's capture of that result: the stereo ones with
// tracks 1 and 4 on the left (first DAC, first strobe) and 2 and 3 on the right.
TEST(HeadlessSound, DeviceRendersHoldTheMixingResult) {
  testing_support::TempDir dir;
  auto module = tools::EncodeMod(tools::VelmoraTune());
  dir.Write("TUNE.MOD", std::string(module.begin(), module.end()));
  struct Case {
    int row;
    const char* machine;
    const char* capture;
  } cases[] = {
      {1, "VELMORA_LPT=dac", ""},
      {5, "VELMORA_LPT=dac,dac", ""},
      {7, "VELMORA_SB=220", ""},
      {11, "VELMORA_LPT=dac", ""},
      {4, "VELMORA_LPT=dac,dac", "--stereo"},
      {10, "VELMORA_LPT=stereo-on-1", "--stereo"},
  };
  std::string out, err;
  for (const auto& c : cases) {
    EXPECT_EQ(RunModrender("--device " + std::to_string(c.row) + " --seconds 1 --wav device.wav TUNE.MOD", out, err,
                           c.machine),
              0);
    EXPECT_EQ(RunModrender(std::string(c.capture) + " --seconds 1 --wav capture.wav TUNE.MOD", out, err), 0);
    Wav device = ReadWav(dir.path() / "device.wav");
    EXPECT_EQ(device.data.size(), (c.capture[0] ? 2u : 1u) * 20223u) << c.row;
    EXPECT_TRUE(device.data == ReadWav(dir.path() / "capture.wav").data) << c.row;
  }
}

}  // namespace
