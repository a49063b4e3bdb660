// Live sound: the audio callback's work on the machine's timer, the SDL device
// with the dummy driver, and the WAV recorder.
#include "host/audio/audio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "host/audio/audio_quiet.h"
#include "host/core/sound_renderer.h"
#include "host/core/wav_recorder.h"
#include "host/web/web_audio.h"
#include "pc/bios_data.h"
#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/sound.h"
#include "pc/sound_devices.h"
#include "pc/timer.h"
#include "player/player.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/demo_tunes.h"

namespace {

constexpr uint16_t kDac = pc::kParallelBases[0];  // LPT1

// A sample interrupt of the simplest kind: the current level to the DAC.
std::atomic<uint8_t> level{200};
std::atomic<int> interrupts{0};
void DacHandler() {
  pc::PortOut(kDac, level.load(std::memory_order_relaxed));
  interrupts.fetch_add(1, std::memory_order_relaxed);
  pc::PortOut(pc::kInterruptCommandPort, pc::kEndOfInterrupt);
}

// A level that moves with every interrupt, so that any slip in time shows.
void RampHandler() {
  int n = interrupts.fetch_add(1, std::memory_order_relaxed);
  pc::PortOut(kDac, static_cast<uint8_t>(n * 5));
  pc::PortOut(pc::kInterruptCommandPort, pc::kEndOfInterrupt);
}

// The program's side of a start and a stop, in the order playback uses.
void StartDacPlayback(pc::InterruptHandler handler = &DacHandler) {
  pc::DisableInterrupts();
  pc::PortOut(pc::kInterruptMaskPort, 0xFF);
  pc::EnableInterrupts();
  pc::SetInterruptVector(pc::kTimerVector, handler);
  pc::PortOut(pc::kTimerControlPort, 0x34);
  pc::PortOut(pc::kTimerChannel0Port, 59);
  pc::PortOut(pc::kTimerChannel0Port, 0);
  pc::DisableInterrupts();
  pc::PortOut(pc::kInterruptMaskPort, 0x00);
  pc::EnableInterrupts();
  pc::Listen({pc::ListenKind::kMono, kDac, 0});
}

void StopDacPlayback() {
  pc::StopListening();
  pc::DisableInterrupts();
  pc::PortOut(pc::kInterruptMaskPort, 0xFF);
  pc::EnableInterrupts();
  pc::SetInterruptVector(pc::kTimerVector, &pc::BiosTimerHandler);
  pc::PortOut(pc::kTimerControlPort, 0x34);
  pc::PortOut(pc::kTimerChannel0Port, 0);
  pc::PortOut(pc::kTimerChannel0Port, 0);
  pc::DisableInterrupts();
  pc::PortOut(pc::kInterruptMaskPort, 0x00);
  pc::EnableInterrupts();
}

// Waits for `done` on the audio thread's work: long enough for a machine
// busy twice over, and no longer than needed on an idle one.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class LiveAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
    level = 200;
    interrupts = 0;
  }
  void TearDown() override {
    host::StopAudio();
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
  }
};

TEST_F(LiveAudio, CallbackRunsTheSampleInterruptsOfItsSpanAndResamples) {
  SDL_AudioSpec spec{};
  spec.freq = 48000;
  spec.format = AUDIO_U8;
  spec.channels = 1;
  spec.silence = 128;
  host::AudioRenderer renderer(spec);
  StartDacPlayback();
  std::vector<uint8_t> out(4800);  // 100 ms
  renderer.Render(out.data(), static_cast<int>(out.size()));
  EXPECT_GE(interrupts.load(), 2022);  // 100 ms at 1193182 / 59 Hz
  for (size_t i = out.size() / 2; i < out.size(); ++i) ASSERT_NEAR(out[i], 200, 3) << i;

  // A change is heard within 3 ms of the buffer it falls in: at most one step
  // of the timer is rendered ahead, and an output frame averages only its own
  // span.
  level = 60;
  std::vector<uint8_t> buffer(256);
  int frames_until_heard = 0;
  for (; frames_until_heard < 4800; frames_until_heard += 256) {
    renderer.Render(buffer.data(), static_cast<int>(buffer.size()));
    auto heard = std::find_if(buffer.begin(), buffer.end(), [](uint8_t v) { return v < 130; });
    if (heard != buffer.end()) {
      frames_until_heard += static_cast<int>(heard - buffer.begin());
      break;
    }
  }
  EXPECT_LE(frames_until_heard, 144);

  StopDacPlayback();
  uint32_t ticks = pc::BiosTickCount();
  for (int i = 0; i < 10; ++i) renderer.Render(out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(out.back(), 128);
  EXPECT_EQ(pc::BiosTickCount() - ticks, 18u);  // one second keeps the BIOS clock going
}

// What a DAC holding each level puts out at `out_rate`: output frame i is the
// average of the machine's levels over its span (in 16-bit scale, rounded
// toward zero), the machine's frames at `rate` Hz from time 0 on.
int16_t SpanAverage(const std::vector<uint8_t>& levels, int i, int64_t rate, int64_t out_rate) {
  // Ticks of 1/(rate * out_rate) s: a machine frame lasts out_rate, an output frame rate.
  const int64_t from = i * rate, to = (i + 1) * rate;
  int64_t sum = 0;
  for (int64_t k = from / out_rate; k * out_rate < to; ++k) {
    int64_t overlap = std::min(to, (k + 1) * out_rate) - std::max(from, k * out_rate);
    sum += (levels.at(static_cast<size_t>(k)) - 128) * 256 * overlap;
  }
  return static_cast<int16_t>(sum / rate);
}

// The web page's sound callback goes through the desktop's renderer: each
// output frame is the average over its span (not the frame nearest to its
// time), the capture sees the machine's own frames, and with nothing to hear
// the timer still keeps the BIOS clock.
TEST_F(LiveAudio, WebPagePullAveragesEachFrameOverItsSpanAndKeepsTheClock) {
  host::WebAudio audio;
  audio.BeginCapture(300);
  StartDacPlayback(&RampHandler);
  constexpr int kOutRate = 48000;
  constexpr int kRate = 20223;  // 1193182 / 59 Hz, as the timer reports it
  std::vector<uint8_t> levels(3000);
  for (size_t k = 0; k < levels.size(); ++k) levels[k] = static_cast<uint8_t>(k * 5);
  std::vector<float> out(2 * 4800);
  audio.Pull(out.data(), 4800, kOutRate);
  int between = 0;  // frames whose span holds two levels
  for (int i = 0; i < 4800; ++i) {
    int16_t expected = SpanAverage(levels, i, kRate, kOutRate);
    ASSERT_FLOAT_EQ(out[2 * i], expected / 32768.0f) << i;
    ASSERT_EQ(out[2 * i + 1], out[2 * i]) << i;  // mono on both sides
    int16_t nearest = static_cast<int16_t>((levels[static_cast<size_t>(int64_t{i} * kRate / kOutRate)] - 128) * 256);
    if (expected != nearest) ++between;
  }
  EXPECT_GT(between, 1000);  // the old nearest-frame resampling would differ there
  ASSERT_EQ(audio.captured().size(), 300u);
  for (size_t k = 0; k < 300; ++k) ASSERT_EQ(audio.captured()[k], static_cast<uint8_t>(k * 5)) << k;
  EXPECT_EQ(audio.captured_rate(), 20223u);
  EXPECT_EQ(audio.captured_from_pull(), 300u);

  StopDacPlayback();
  uint32_t ticks = pc::BiosTickCount();
  std::fill(out.begin(), out.end(), 1.0f);
  for (int i = 0; i < 10; ++i) audio.Pull(out.data(), 4800, kOutRate);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
  EXPECT_EQ(pc::BiosTickCount() - ticks, 18u);  // one second
}

// Sees every frame the timer puts out through the renderer, from the first
// heard one on, however the calls fall.
class Collector : public host::MachineSoundObserver {
 public:
  void MachineFrames(const pc::AudioFrame* frames, size_t count, uint32_t rate) override {
    for (size_t i = 0; i < count; ++i) levels.push_back(frames[i].left);
    this->rate = rate;
  }
  std::vector<uint8_t> levels;
  uint32_t rate = 0;
};

// One sound path: the page's Pull and the desktop's SDL callback give the
// same frames for the same run of the machine (the page as floats of the
// 16-bit frames), at both of the rates browsers use, whatever their call sizes.
TEST_F(LiveAudio, WebPageAndDesktopGiveTheSameFramesForTheSameRun) {
  for (int out_rate : {48000, 44100}) {
    const int frames = out_rate / 2;  // half a second
    pc::ResetMachine();
    interrupts = 0;
    SDL_AudioSpec spec{};
    spec.freq = out_rate;
    spec.format = AUDIO_S16SYS;
    spec.channels = 2;
    host::AudioRenderer desktop(spec);
    StartDacPlayback(&RampHandler);
    std::vector<int16_t> expected(2 * static_cast<size_t>(frames));
    for (int done = 0; done < frames; done += 512) {
      int n = std::min(512, frames - done);
      desktop.Render(reinterpret_cast<uint8_t*>(expected.data() + 2 * done), n * 4);
    }
    StopDacPlayback();

    pc::ResetMachine();
    interrupts = 0;
    host::WebAudio web;
    StartDacPlayback(&RampHandler);
    std::vector<float> page(2 * static_cast<size_t>(frames));
    const int pieces[] = {128, 1, 2048, 333};
    for (int done = 0, k = 0; done < frames; ++k) {
      int n = std::min(pieces[k % 4], frames - done);
      web.Pull(page.data() + 2 * done, n, out_rate);
      done += n;
    }
    StopDacPlayback();
    for (size_t i = 0; i < page.size(); ++i) ASSERT_EQ(page[i] * 32768.0f, expected[i]) << out_rate << " Hz, " << i;
  }
}

// The observer sees the machine's frames without a gap, also when the sound
// starts while the renderer puts out silence (the web page's capture, which
// must match modrender from the first frame on).
TEST_F(LiveAudio, RendererObserverSeesEveryFrameFromTheFirstHeard) {
  host::SoundRenderer renderer(44100, 2);
  Collector collector;
  renderer.SetObserver(&collector);
  std::vector<int16_t> out(2 * 4410);
  renderer.Render(out.data(), 1000);  // silence: the timer runs ahead of it
  StartDacPlayback(&RampHandler);
  for (int i = 0; i < 30; ++i) renderer.Render(out.data(), 7 + 97 * (i % 5));
  for (int i = 0; i < 20; ++i) renderer.Render(out.data(), 4410);
  ASSERT_GT(collector.levels.size(), 20000u);  // about two seconds at 20223 Hz
  EXPECT_EQ(collector.rate, 20223u);
  for (size_t k = 0; k < collector.levels.size(); ++k)
    ASSERT_EQ(collector.levels[k], static_cast<uint8_t>(k * 5)) << k;
  EXPECT_EQ(static_cast<size_t>(interrupts.load()), collector.levels.size());
  StopDacPlayback();
}

// Renders `frames` of 16-bit stereo at 48 kHz in calls of the sizes given
// (in frames, repeated), from a fresh machine.
std::vector<uint8_t> RenderInPieces(host::AudioRenderer& renderer, const std::vector<int>& pieces, int frames) {
  std::vector<uint8_t> out(static_cast<size_t>(frames) * 4);
  for (int done = 0, k = 0; done < frames; ++k) {
    int n = std::min(pieces[k % pieces.size()], frames - done);
    renderer.Render(out.data() + done * 4, n * 4);
    done += n;
  }
  return out;
}

struct Rendered {
  std::vector<uint8_t> playing;
  uint32_t idle_ticks = 0;
};

// Two seconds of a ramp on the DAC, then ten seconds of silence, each in calls
// of the sizes given.
Rendered PlayThenIdle(const std::vector<int>& playing_pieces, const std::vector<int>& idle_pieces) {
  pc::ResetMachine();
  interrupts = 0;
  SDL_AudioSpec spec{};
  spec.freq = 48000;
  spec.format = AUDIO_S16SYS;
  spec.channels = 2;
  host::AudioRenderer renderer(spec);
  StartDacPlayback(&RampHandler);
  Rendered result;
  result.playing = RenderInPieces(renderer, playing_pieces, 2 * 48000);
  StopDacPlayback();
  uint32_t ticks = pc::BiosTickCount();
  RenderInPieces(renderer, idle_pieces, 10 * 48000);
  result.idle_ticks = pc::BiosTickCount() - ticks;
  return result;
}

// The server may ask for other sizes than the device was opened with.
TEST_F(LiveAudio, CallsOfAnySizeGiveTheSameSoundAndKeepTheClock) {
  Rendered even = PlayThenIdle({256}, {256});
  // 10 s of the BIOS clock's 18.2 Hz; the timer may run up to a few ms ahead.
  EXPECT_NEAR(even.idle_ticks, 182, 1);
  const std::vector<std::vector<int>> uneven = {
      {1, 479, 2048, 7, 961, 130, 4000},
      {4800},
      {1, 2, 3},
  };
  for (const auto& pieces : uneven) {
    Rendered other = PlayThenIdle(pieces, pieces);
    EXPECT_TRUE(other.playing == even.playing) << "first piece " << pieces[0];
    EXPECT_NEAR(other.idle_ticks, 182, 1) << "first piece " << pieces[0];
  }
}

TEST(AudioSetting, BufferMillisecondsFromTheEnvironment) {
  struct Case {
    const char* value;
    int ms;  // 0: refused
  };
  const Case cases[] = {
      {nullptr, host::kDefaultAudioMs}, {"2", 2}, {"40", 40}, {"250", 250}, {"", 0},    {"0", 0},
      {"1", 0},  {"251", 0},  {"40ms", 0}, {"-5", 0}, {" 40", 0}, {"abc", 0}, {"99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    int ms = -1;
    std::string error;
    bool ok = host::ParseAudioMs(c.value, ms, error);
    const char* shown = c.value ? c.value : "(unset)";
    if (c.ms) {
      EXPECT_TRUE(ok) << shown;
      EXPECT_EQ(ms, c.ms) << shown;
    } else {
      EXPECT_FALSE(ok) << shown;
      EXPECT_NE(error.find("VELMORA_AUDIO_MS"), std::string::npos) << shown;
    }
  }
}

TEST(UnderrunWatch, FindsTheCallsThatCameAfterTheDeviceRanDry) {
  // 48,000 Hz, 2,400 frames a call (50 ms), 20 ms of slack; times in ms.
  struct Case {
    const char* name;
    std::vector<int> calls_ms;
    std::vector<bool> dry;
  } cases[] = {
      {"on time", {0, 50, 100, 150, 200}, {false, false, false, false, false}},
      {"early calls that fill ahead", {0, 1, 2, 60, 150}, {false, false, false, false, false}},
      {"late, within the slack", {0, 65, 134, 200}, {false, false, false, false}},
      {"a gap past the slack", {0, 50, 171, 221}, {false, false, true, false}},
      // Lateness within the slack restarts the reckoning, so it never adds up.
      {"always a little late", {0, 60, 120, 180, 240, 300, 360}, {false, false, false, false, false, false, false}},
      {"two gaps", {0, 50, 500, 550, 1000}, {false, false, true, false, true}},
  };
  for (const Case& c : cases) {
    host::UnderrunWatch watch(48000, 20'000'000);
    for (size_t i = 0; i < c.calls_ms.size(); ++i) {
      EXPECT_EQ(watch.Call(int64_t{c.calls_ms[i]} * 1'000'000, 2400), c.dry[i]) << c.name << ", call " << i;
    }
  }
}

TEST(UnderrunWatch, TheBufferDoublesUpToTheCap) {
  const int cases[][2] = {{2, 4}, {50, 100}, {100, 200}, {120, 200}, {200, 200}, {250, 250}};
  for (const auto& c : cases) EXPECT_EQ(host::GrownAudioMs(c[0]), c[1]) << c[0];
}

TEST(UnderrunWatch, VerboseSaysHowFarTheBufferGrew) {
  host::NoteAudioDriver("pulseaudio");
  host::NoteAudioGrowth(0, 0);
  EXPECT_EQ(host::AudioNote(true, true), "velmora: sound went out through SDL's pulseaudio driver\n");
  host::NoteAudioGrowth(50, 100);
  host::NoteAudioGrowth(100, 200);
  EXPECT_EQ(host::AudioNote(true, true),
            "velmora: sound went out through SDL's pulseaudio driver\n"
            "velmora: the sound device ran dry, so its buffer grew from 50 ms to 200 ms\n");
  EXPECT_EQ(host::AudioNote(false, true), "");  // said only with --verbose
  host::NoteAudioGrowth(0, 0);
  host::NoteAudioDriver(nullptr);
}

TEST_F(LiveAudio, DummyDriverWhenNoDeviceOpensAndTheTimerRunsOnTheAudioThread) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string driver = host::StartAudio();
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_EQ(driver, "dummy");
  EXPECT_EQ(pc::GetClockMode(), pc::ClockMode::kReal);
  StartDacPlayback();
  // Let the audio thread play for a while, changing what it plays meanwhile.
  int changes = 0;
  EXPECT_TRUE(WaitFor([&] {
    level = static_cast<uint8_t>(++changes);
    return interrupts.load() >= 4000;
  }));
  StopDacPlayback();
  pc::RunShutdown();  // closes the device
  int after = interrupts.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(interrupts.load(), after);
}

TEST_F(LiveAudio, SdlsDiskDriverReceivesWhatTheDevicePutsOut) {
  testing_support::TempDir dir;
  std::string raw = (dir.path() / "out.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  std::string driver = host::StartAudio();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_EQ(driver, "disk");
  StartDacPlayback();
  // About a second of sound.
  EXPECT_TRUE(WaitFor([] { return interrupts.load() >= 20000; }));
  StopDacPlayback();
  pc::RunShutdown();
  // 16-bit stereo at the host's rate: the DAC's 200 is 72/128 of full scale.
  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  int near_level = static_cast<int>(std::count_if(samples.begin(), samples.end(), [](int16_t v) {
    return std::abs(v - 72 * 32767 / 128) < 400;
  }));
  EXPECT_GT(near_level, 48000);  // more than half a second of both channels
}

TEST_F(LiveAudio, ThePlayerRunsOnTheAudioThreadWhileTheProgramUsesItsOperations) {
  testing_support::TempDir dir;
  auto module = tools::EncodeMod(tools::VelmoraTune());
  dir.Write("TUNE.MOD", std::string(module.begin(), module.end()));
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string driver = host::StartAudio();
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_EQ(driver, "dummy");
  player::ModInit();
  player::ModSetVolumes(255, 255, 255, 255);
  uint16_t result = 9;
  player::ModPlayZ(result, 1, 20000, 0, 4, "TUNE.MOD");
  ASSERT_EQ(result, 0);
  uint16_t halted = 0, speed = 0, order = 0, row_offset = 0;
  int i = 0;
  WaitFor([&] {
    uint16_t volume = static_cast<uint16_t>(255 - i++ % 50 * 5);
    player::ModSetVolumes(volume, 255, volume, 255);
    uint16_t levels[4];
    player::ModGetLevels(levels[3], levels[2], levels[1], levels[0]);
    player::ModGetStatus(halted, speed, order, row_offset);
    return order > 0 || row_offset >= 16 * 8;
  });
  EXPECT_TRUE(order > 0 || row_offset >= 16 * 8) << "the sequencer did not get past row 8";
  player::ModStop();
  EXPECT_EQ(pc::GetInterruptVector(pc::kTimerVector), &pc::BiosTimerHandler);
}

TEST(WavRecorder, WritesEightBitPcmAndAppendsLaterStarts) {
  testing_support::TempDir dir;
  std::string path = (dir.path() / "out.wav").string();
  {
    host::WavRecorder wav(path);
    wav.Begin(20223, 2);
    pc::AudioFrame frames[] = {{1, 2}, {3, 4}};
    wav.Frames(frames, 2);
    wav.End();
    wav.Frames(frames, 2);  // between starts: not recorded
    wav.Begin(20223, 2);
    wav.Frames(frames + 1, 1);
    wav.End();
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(bytes.size(), 44u + 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(bytes[22], 2);                                      // channels
  EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16, 20223);  // rate
  EXPECT_EQ(bytes[34], 8);                                      // bits
  EXPECT_EQ(bytes[40], 6);                                      // data bytes
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.end()), (std::vector<uint8_t>{1, 2, 3, 4, 3, 4}));

  // Mono, odd: a pad byte follows until the next start's data takes its place.
  std::string mono_path = (dir.path() / "mono.wav").string();
  host::WavRecorder mono(mono_path);
  pc::AudioFrame three[] = {{10, 10}, {20, 20}, {30, 30}};
  mono.Begin(10027, 1);
  mono.Frames(three, 3);
  mono.End();
  auto read = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(f), {}};
  };
  std::vector<uint8_t> padded = read(mono_path);
  ASSERT_EQ(padded.size(), 44u + 4u);
  EXPECT_EQ(padded[4], 36 + 4);  // RIFF size counts the pad
  EXPECT_EQ(padded[40], 3);      // the data does not
  EXPECT_EQ(padded.back(), 0);
  mono.Begin(10027, 1);
  mono.Frames(three, 1);
  mono.End();
  std::vector<uint8_t> appended = read(mono_path);
  EXPECT_EQ(std::vector<uint8_t>(appended.begin() + 44, appended.end()), (std::vector<uint8_t>{10, 20, 30, 10}));
  EXPECT_EQ(appended[40], 4);

  host::WavRecorder unwritable((dir.path() / "missing" / "x.wav").string());
  unwritable.Begin(10000, 1);
  EXPECT_NE(unwritable.error().find("VELMORA_WAV"), std::string::npos);
}

}  // namespace
