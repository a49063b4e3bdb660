// The program's thread and an audio thread running sample interrupts at the
// same time; meant for TSan, which reports any unsynchronised access.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pc/dos_memory.h"
#include "pc/interrupts.h"
#include "player/memory.h"
#include "player/mixer.h"
#include "player/player.h"
#include "player/state.h"
#include "tests/player/module_fixture.h"

namespace {

using player_testing::ModuleBytes;

// The player fixture also resets the emulated interrupts, so the interrupt flag that the audio
// thread tries to take begins the test in its reset state.
class ConcurrencyTest : public player_testing::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    pc::ResetInterrupts();
  }
};

TEST_F(ConcurrencyTest, OperationsWhileTheMixerRuns) {
  dir_.Write("song.mod", ModuleBytes().Sample(1, 400).Sample(2, 300).Build());
  dir_.Write("beep.raw", std::string(300, '\x30'));
  uint16_t result = 9;
  player::ModPlayZ(result, 0, 11000, 0, 4, "song.mod");
  ASSERT_EQ(result, 0);

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> runs{0};
  // Like the machine: a run of interrupts while holding the interrupt flag.
  std::thread audio([&] {
    while (!stop.load()) {
      // When the flag cannot be taken, the audio thread retries at once instead of mixing without
      // it.
      if (!pc::TryHoldInterruptFlag()) continue;
      player::MixOutput out;
      // Each time the flag is held, 32 sample interrupts are run, each one the mono byte-addressed
      // mix stage followed by the fifth-voice stage.
      for (int i = 0; i < 32; ++i) {
        player::MixStage<player::Layout::kMono, player::Addressing::kByte>(out);
        player::FifthVoiceStage<player::Layout::kMono, player::Addressing::kByte>(out);
      }
      pc::ReleaseInterruptFlag();
      runs.fetch_add(1);
    }
  });
  // Meanwhile the program's thread loads a sample file, triggers voices, changes volumes and
  // position, and reads levels 300 times.
  for (int i = 0; i < 300; ++i) {
    player::ModPlayFileZ(result, 100 + i, "beep.raw");
    ASSERT_EQ(result, 0);
    player::ModPlaySampleOn(i % 4, 1 + i % 2, 214);
    player::ModSetVolumes(i, i, i, i);
    player::ModSetPosition(static_cast<uint16_t>(16 * i), static_cast<uint16_t>(i % 128));
    uint16_t t4, t3, t2, t1;
    player::ModGetLevels(t4, t3, t2, t1);
    // Every 50th pass also calls ModPlayBuffer with a null buffer and zero length.
    if (i % 50 == 0) player::ModPlayBuffer(nullptr, 0, 0);
  }
  while (runs.load() < 100) std::this_thread::yield();
  // The audio thread must have completed at least 100 held runs before it is told to stop, so the
  // two threads really overlapped.
  stop = true;
  audio.join();
  player::ModStop();
  player::ReleaseFifthVoiceBlock();
  // With the module stopped and the fifth-voice block released, no DOS memory blocks remain from
  // the 300 sample loads.
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u);
}

}  // namespace
