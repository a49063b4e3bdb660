// A long run of a looping module on the virtual clock, through the machine's
// timer as live play runs it: every interrupt counted, the clock ticks passed
// on and the sequencer ticks must match the count exactly at each check, the
// interrupts must keep pace with the timer's clock, and no memory may grow.
//
// VELMORA_SOAK_SECONDS sets the emulated time (default 60; scripts/bench.sh
// runs an hour).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/bios_data.h"
#include "pc/clock.h"
#include "pc/dos_memory.h"
#include "pc/interrupts.h"
#include "pc/sound.h"
#include "pc/timer.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "player/state.h"
#include "tests/support/sound_machine.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint16_t kSpeed = 6;  // the module sets no other
constexpr uint16_t kSampleWords = 2000;

// One pattern of which row 0 starts a looping sample on all four channels;
// no effects, so the speed and the tick length never change.
std::string LoopingModule() {
  std::string bytes(1084 + 1024, '\0');
  bytes.replace(0, 4, "soak");
  const size_t record = 20;
  bytes[record + 22] = static_cast<char>(kSampleWords >> 8);
  bytes[record + 23] = static_cast<char>(kSampleWords & 0xFF);
  bytes[record + 25] = 64;                                    // volume
  bytes[record + 28] = static_cast<char>(kSampleWords >> 8);  // loop over the whole sample
  bytes[record + 29] = static_cast<char>(kSampleWords & 0xFF);
  bytes[950] = 1;  // song length; order 0 is pattern 0
  bytes.replace(1080, 4, "M.K.");
  const uint16_t periods[4] = {428, 381, 339, 285};
  for (int channel = 0; channel < 4; ++channel) {
    char* cell = &bytes[1084 + 4 * channel];
    cell[0] = static_cast<char>(periods[channel] >> 8);  // sample 1: high nibble 0
    cell[1] = static_cast<char>(periods[channel] & 0xFF);
    cell[2] = 0x10;  // sample 1, no effect
  }
  for (int i = 0; i < 2 * kSampleWords; ++i) bytes += static_cast<char>(i % 200 - 100);
  return bytes;
}

pc::InterruptHandler player_interrupt = nullptr;
uint64_t interrupts = 0;

// Installed over the player's sample interrupt: counts what the timer delivers.
void CountingInterrupt() {
  ++interrupts;
  player_interrupt();
}

long ResidentKb() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(statm);
  return resident < 0 ? -1 : resident * 4;
}

uint64_t SoakSeconds() {
  const char* text = std::getenv("VELMORA_SOAK_SECONDS");
  const uint64_t seconds = text ? std::strtoull(text, nullptr, 10) : 0;
  return seconds > 0 ? seconds : 60;
}

// What the timer delivered so far against what the clock ticks and the
// sequencer show.
void ExpectExactTicks(uint64_t second) {
  const uint64_t forwarded = pc::BiosTickCount();
  ASSERT_EQ(forwarded, interrupts / player::Timing.ChainReload) << "clock ticks passed on, at " << second << " s";
  const uint64_t counted = interrupts - forwarded;
  const uint64_t ticks = counted / player::Timing.SamplesPerTick;
  ASSERT_EQ(player::Timing.SamplesPerTick, 20000 / 51);
  ASSERT_EQ(player::Timing.TickCountdown, player::Timing.SamplesPerTick - counted % player::Timing.SamplesPerTick)
      << "at " << second << " s";
  // A row is read on every sixth tick, the first on the sixth.
  ASSERT_EQ(player::LastRowRead.Count, ticks / kSpeed) << "rows read, at " << second << " s";
  ASSERT_EQ(player::Sequencer.TickCounter, ticks % kSpeed) << "at " << second << " s";
}

TEST(Soak, LoopingModuleKeepsExactTickTimingAndMemory) {
  testing_support::TempDir dir;
  dir.Write("SOAK.MOD", LoopingModule());
  testing_support::ResetSoundMachine(pc::MachineSettings{});
  player::ModSetVolumes(255, 255, 255, 255);
  const uint32_t free_before = pc::dos::FreeParagraphs();
  uint16_t result = 0;
  player::ModPlayZ(result, 1, 20000, 0, 4, "SOAK.MOD");  // DAC on LPT1, repeat for ever
  ASSERT_EQ(result, player::kPlayStarted);
  ASSERT_EQ(pc::TimerDivisor(), 59u);
  const uint32_t free_playing = pc::dos::FreeParagraphs();

  player_interrupt = pc::GetInterruptVector(pc::kTimerVector);
  ASSERT_NE(player_interrupt, nullptr);
  interrupts = 0;
  pc::SetInterruptVector(pc::kTimerVector, &CountingInterrupt);
  pc::SetBiosTickCount(0);
  const uint64_t clock_start = pc::MachineTimerClock();
  int64_t phase = 0;
  bool phase_taken = false;
  long resident_start = 0;

  const uint64_t seconds = SoakSeconds();
  for (uint64_t second = 1; second <= seconds; ++second) {
    pc::Wait(1000000);
    if (second % 10 != 0 && second != seconds) continue;
    ExpectExactTicks(second);
    if (HasFatalFailure()) return;
    // The interrupts keep pace with the timer's clock: the difference may
    // only move within one period.
    const int64_t behind =
        static_cast<int64_t>((pc::MachineTimerClock() - clock_start) / 59) - static_cast<int64_t>(interrupts);
    if (!phase_taken) phase = behind;
    phase_taken = true;
    ASSERT_LE(std::llabs(behind - phase), 1) << "drift at " << second << " s";
    ASSERT_EQ(pc::dos::FreeParagraphs(), free_playing) << "at " << second << " s";
    if (resident_start == 0) resident_start = ResidentKb();
  }
  EXPECT_GE(interrupts, seconds * 20223 - 1);
  EXPECT_LE(ResidentKb() - resident_start, 2048) << "resident memory grew (KiB)";

  player::ModStop();
  EXPECT_EQ(pc::dos::FreeParagraphs(), free_before);
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u);
  EXPECT_EQ(pc::GetInterruptVector(pc::kTimerVector), &pc::BiosTimerHandler);
  EXPECT_EQ(pc::TimerDivisor(), 65536u);
}

}  // namespace
