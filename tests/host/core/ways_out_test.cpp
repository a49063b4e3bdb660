// Every way out of a run that plays music leaves the machine as it was: the
// timer vector back on the BIOS handler, channel 0 at its power-on divisor,
// no device listened to, the player stopped, no child program left behind,
// and the DOS pool empty.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "host/core/headless.h"
#include "pc/dos_memory.h"
#include "pc/interrupts.h"
#include "pc/sound.h"
#include "pc/timer.h"
#include "player/state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"
#include "tools/lib/demo_tunes.h"

namespace {

using testing_support::Record;

// DAC on LPT1 at 20,000 Hz, then past the logo with the music playing.
constexpr const char* kPlaying = "c,5,wait:100,SPACE,wait:100";

class WaysOut : public testing::Test {
 protected:
  void SetUp() override {
    auto module = tools::EncodeMod(tools::VelmoraTune());
    dir_.Write("VELMORA.MOD", std::string(module.begin(), module.end()));
    dir_.Write("VLMMODS.DAT", "VELMORA.MOD\r\n");
    dir_.Write("vlmview.dat", Record("MISSING.ANS", "a page that is not there", 'A') +
                                  Record("FOREVER", "a program that never ends", 'E') + "\r\n");
    dir_.Write("FOREVER", "#!/bin/sh\necho $$ > child.pid\nexec sleep 600\n");
    ::chmod((dir_.path() / "FOREVER").c_str(), 0755);
  }

  // The exit status of a headless run of `keys`, recording the sound.
  int Run(const std::string& keys) {
    ::setenv("VELMORA_KEYS", keys.c_str(), 1);
    ::setenv("VELMORA_WAV", (dir_.path() / "out.wav").c_str(), 1);
    const int status = host::RunHeadless();
    ::unsetenv("VELMORA_KEYS");
    ::unsetenv("VELMORA_WAV");
    return status;
  }

  // Bytes of sound the run recorded after the WAV header.
  long RecordedBytes() const {
    std::ifstream wav(dir_.path() / "out.wav", std::ios::binary | std::ios::ate);
    return static_cast<long>(wav.tellg()) - 44;
  }

  testing_support::TempDir dir_;
};

TEST_F(WaysOut, EachLeavesTheTimerTheSoundAndTheMemoryAsTheyWere) {
  const struct {
    const char* name;
    const char* keys;
    int status;
  } cases[] = {
      {"ESC", ",ESC", 1},
      {"run-time error", ",ENTER", 2},  // the page cannot be opened
      {"end of the key script", "", 0},
      {"child program ended when the script runs out", ",DOWN,ENTER,Y", 0},
  };
  for (const auto& c : cases) {
    std::remove("child.pid");
    EXPECT_EQ(Run(std::string(kPlaying) + c.keys), c.status) << c.name;
    EXPECT_GT(RecordedBytes(), 20223 / 10) << c.name << ": the music played";
    EXPECT_EQ(pc::GetInterruptVector(pc::kTimerVector), &pc::BiosTimerHandler) << c.name;
    EXPECT_EQ(pc::TimerDivisor(), 65536u) << c.name;
    EXPECT_EQ(pc::CurrentListening().kind, pc::ListenKind::kNone) << c.name;
    EXPECT_EQ(player::Flags.Playing, 0) << c.name;
    EXPECT_EQ(player::Module.Loaded, 0) << c.name;
    EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u) << c.name;
  }
  // The child was hung up and reaped: not even a zombie is left.
  std::ifstream pid_file("child.pid");
  pid_t child = 0;
  ASSERT_TRUE(pid_file >> child) << "the child program did not start";
  EXPECT_EQ(::kill(child, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
