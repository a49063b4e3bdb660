// The program's thread using the player's operations while a second thread
// runs the machine's timer, as the live audio path does. Under TSan a field
// that both threads touch without a hand-off is reported; what TSan cannot
// see (two atomic fields that must change together, a block handed over
// through a slot) each test checks itself.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pc/clock.h"
#include "pc/dos_memory.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/sound.h"
#include "player/interrupt.h"
#include "player/memory.h"
#include "player/player.h"
#include "player/state.h"
#include "tests/player/module_fixture.h"
#include "tests/support/sound_machine.h"

namespace {

constexpr uint8_t kSmallSample = 1;  // 8 words: a 32-byte block
constexpr uint8_t kLargeSample = 2;  // 2000 words: a 4032-byte block
constexpr uint16_t kDac = 1;         // the device row of the DAC on LPT1

// Every row starts the large sample on all four channels. Channel 0 sets
// speed 1, so that every tick is a row tick; channel 1 sets tempo 255, which
// reads the sample rate at every row.
std::string BusySong() {
  std::string bytes = player_testing::ModuleBytes().Sample(kSmallSample, 8).Sample(kLargeSample, 2000).Build();
  constexpr uint8_t kEffects[4][2] = {{0xF, 0x01}, {0xF, 0xFF}, {0, 0}, {0, 0}};
  for (int row = 0; row < 64; ++row) {
    for (int channel = 0; channel < 4; ++channel) {
      char* cell = &bytes[1084 + 16 * row + 4 * channel];
      cell[0] = 0;  // period 214, high bits
      cell[1] = static_cast<char>(214);
      cell[2] = static_cast<char>(kLargeSample << 4 | kEffects[channel][0]);
      cell[3] = static_cast<char>(kEffects[channel][1]);
    }
  }
  return bytes;
}

// The composed sample interrupt, wrapped so that each interrupt also checks
// the music voices. Set before the timer thread starts.
player::SampleInterruptHandler composed_interrupt = nullptr;
std::atomic<uint64_t> interrupts{0};
std::atomic<uint64_t> voices_reading_past_their_block{0};
std::atomic<uint64_t> stalls{0};

// The mixer clamps reads to DataLast, so DataLast must lie in Data's block.
bool ReadsInsideItsBlock(const player::MixVoice& voice) {
  const uint8_t* data = voice.Data;
  if (!data) return true;
  const uint32_t last = voice.DataLast;
  for (int i = 0; i < player::kSampleCount; ++i) {
    if (player::Module.SampleTable[i] == data) return last < player::Module.SampleBlockBytes[i];
  }
  return true;
}

void CheckedSampleInterrupt() {
  composed_interrupt();
  for (int i = 0; i < player::kMusicVoices; ++i) {
    if (!ReadsInsideItsBlock(player::Voices[i])) voices_reading_past_their_block.fetch_add(1);
  }
  interrupts.fetch_add(1, std::memory_order_relaxed);
}

uint64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

// On DOS the sample interrupt can fall between any two instructions of the
// program. Here SIGALRM stalls the program's thread wherever it is, until the
// timer thread has run more than a sequencer tick of interrupts (or 100 us
// have passed: the program may be holding the interrupt flag).
constexpr uint64_t kStallInterrupts = 200;
constexpr uint64_t kStallNanos = 100'000;
constexpr long kStallEveryMicros = 500;

void Stall(int) {
  const uint64_t until = interrupts.load() + kStallInterrupts;
  const uint64_t give_up = MonotonicNanos() + kStallNanos;
  while (interrupts.load() < until && MonotonicNanos() < give_up) {
  }
  stalls.fetch_add(1);
}

class TimerThreadRaces : public player_testing::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    testing_support::ResetSoundMachine({});
    pc::SetClockMode(pc::ClockMode::kReal);  // only the timer thread runs interrupts
    interrupts = 0;
    voices_reading_past_their_block = 0;
    stalls = 0;
    dir_.Write("busy.mod", BusySong());
    player::ModSetVolumes(255, 255, 255, 255);
    uint16_t result = 9;
    player::ModPlayZ(result, kDac, 20000, 0, 4, "busy.mod");
    ASSERT_EQ(result, player::kPlayStarted);
    composed_interrupt = pc::GetInterruptVector(pc::kTimerVector);
    pc::SetInterruptVector(pc::kTimerVector, &CheckedSampleInterrupt);
    StartTimerThread();
  }
  void TearDown() override {
    StopStalls();
    StopTimerThread();
    player::ModStop();
    pc::RunShutdown();
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
    PlayerTest::TearDown();
  }
  // The timer thread never takes SIGALRM: it goes to the program's thread.
  void StartTimerThread() {
    sigset_t alarm, previous;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, &previous);
    timer_ = std::thread([this] {
      std::vector<pc::AudioFrame> frames;
      while (!stop_.load()) {
        frames.clear();
        pc::RunMachineTimer(4096, frames);
      }
    });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  void StopTimerThread() {
    stop_ = true;
    if (timer_.joinable()) timer_.join();
  }
  void StartStalls() {
    struct sigaction action{};
    action.sa_handler = &Stall;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_action_);
    stalling_ = true;
    const itimerval every{{0, kStallEveryMicros}, {0, kStallEveryMicros}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  void StopStalls() {
    if (!stalling_) return;
    stalling_ = false;
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_action_, nullptr);
  }
  // Runs `operation` for at least `rounds` rounds and until the program's
  // thread has been stalled `min_stalls` times; at most 10,000 x `rounds`.
  static void RunAlongsideTheTimer(int64_t rounds, uint64_t min_stalls, const std::function<void(int)>& operation) {
    for (int64_t i = 0; i < rounds || (stalls.load() < min_stalls && i < 10000 * rounds); ++i) {
      operation(static_cast<int>(i % 1000000));
    }
  }

  std::atomic<bool> stop_{false};
  std::thread timer_;
  struct sigaction previous_action_{};
  bool stalling_ = false;
};

// ModConfigure writes the rate that effect F reads on the timer thread;
// ModPlaySampleOn starts a sound on a music voice that the sequencer starts
// a note on at every tick.
TEST_F(TimerThreadRaces, SampleOperationsAndSettingsWhileTheSequencerStartsNotes) {
  StartStalls();
  RunAlongsideTheTimer(20000, 3000, [](int i) {
    player::ModPlaySampleOn(static_cast<uint16_t>(i % 4), kSmallSample, 428);
    player::ModConfigure(kDac, i % 2 ? 4661 : 20000, 0, 4);
  });
  StopStalls();
  StopTimerThread();
  EXPECT_EQ(voices_reading_past_their_block.load(), 0u);
  EXPECT_GT(interrupts.load(), 0u);
}

// Short sounds of the player's own that end on the timer thread while the
// next one replaces them: every finished block reaches the program's thread.
TEST_F(TimerThreadRaces, SoundsReplacedAsTheyEndLoseNoBlock) {
  dir_.Write("beep.raw", std::string(2, '\x40'));
  StartStalls();
  RunAlongsideTheTimer(10000, 0, [](int i) {
    uint16_t result = 9;
    // The first sound lasts one to five interrupts, so that it ends at
    // varying times around the start of the second one.
    player::ModPlayFileZ(result, static_cast<uint16_t>(113 + i % 64 * 8), "beep.raw");
    player::ModPlayFileZ(result, 113, "beep.raw");
    ASSERT_EQ(result, 0);
    // The second one ends before the next round.
    const uint64_t give_up = MonotonicNanos() + kStallNanos;
    while (player::FifthVoice.Data.Load() && MonotonicNanos() < give_up) {
    }
  });
  StopStalls();
  StopTimerThread();
  player::ModStop();
  player::ReleaseFifthVoiceBlock();
  player::CollectFinishedSound();
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u);
}

}  // namespace
