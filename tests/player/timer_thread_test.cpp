// The program's thread using the player's operations while a second thread
// runs the machine's timer, as the live audio path does. Under TSan a field
// that both threads touch without a hand-off is reported; what TSan cannot
// see (two atomic fields that must change together, a block handed over
// through a slot) each test checks itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

class TimerThreadRaces : public player_testing::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    testing_support::ResetSoundMachine({});
    pc::SetClockMode(pc::ClockMode::kReal);  // only the timer thread runs interrupts
    interrupts = 0;
    voices_reading_past_their_block = 0;
    dir_.Write("busy.mod", BusySong());
    player::ModSetVolumes(255, 255, 255, 255);
    uint16_t result = 9;
    player::ModPlayZ(result, kDac, 20000, 0, 4, "busy.mod");
    ASSERT_EQ(result, player::kPlayStarted);
    composed_interrupt = pc::GetInterruptVector(pc::kTimerVector);
    pc::SetInterruptVector(pc::kTimerVector, &CheckedSampleInterrupt);
    timer_ = std::thread([this] {
      std::vector<pc::AudioFrame> frames;
      while (!stop_.load()) {
        frames.clear();
        pc::RunMachineTimer(4096, frames);
      }
    });
  }
  void TearDown() override {
    StopTimerThread();
    player::ModStop();
    pc::RunShutdown();
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
    PlayerTest::TearDown();
  }
  void StopTimerThread() {
    stop_ = true;
    if (timer_.joinable()) timer_.join();
  }
  // Runs `operation` for `rounds` rounds, and on until the timer thread has
  // run as many interrupts as the rounds, so that both threads really overlap.
  static void RunAlongsideTheTimer(int rounds, const std::function<void(int)>& operation) {
    for (int i = 0; i < rounds || interrupts.load() < static_cast<uint64_t>(rounds); ++i) operation(i);
  }

  std::atomic<bool> stop_{false};
  std::thread timer_;
};

// ModConfigure writes the rate that effect F reads on the timer thread;
// ModPlaySampleOn starts a sound on the music voices that the sequencer
// starts notes on at every tick.
TEST_F(TimerThreadRaces, SampleOperationsAndSettingsWhileTheSequencerStartsNotes) {
  RunAlongsideTheTimer(atoi(getenv("ROUNDS")), [](int i) {
    player::ModPlaySampleOn(static_cast<uint16_t>(i % 4), kSmallSample, 428);
    if (getenv("CONF")) player::ModConfigure(kDac, i % 2 ? 4661 : 20000, 0, 4);
  });
  StopTimerThread();
  fprintf(stderr, "DEBUG interrupts %lu bad %lu\n", (unsigned long)interrupts.load(), (unsigned long)voices_reading_past_their_block.load());
  EXPECT_EQ(voices_reading_past_their_block.load(), 0u);
}

// Short sounds of the player's own that end on the timer thread while the
// next one replaces them: every finished block reaches the program's thread.
TEST_F(TimerThreadRaces, SoundsReplacedAsTheyEndLoseNoBlock) {
  dir_.Write("beep.raw", std::string(24, '\x40'));
  RunAlongsideTheTimer(6000, [](int i) {
    uint16_t result = 9;
    // Two sounds in a row, the first ending at varying times around the
    // second's start; then a pause in which the second one ends.
    player::ModPlayFileZ(result, static_cast<uint16_t>(113 + i % 97 * 8), "beep.raw");
    player::ModPlayFileZ(result, 113, "beep.raw");
    ASSERT_EQ(result, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  });
  StopTimerThread();
  player::ModStop();
  player::ReleaseFifthVoiceBlock();
  player::CollectFinishedSound();
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u);
}

}  // namespace
