// What a run leaves behind when it ends with music playing.
#include <gtest/gtest.h>

#include "app/viewer.h"
#include "pc/timer.h"
#include "player/state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"

namespace {

using testing_support::Record;
using testing_support::RunViewerWithKeys;
using testing_support::TempDir;
using testing_support::ViewerRun;

// The smallest module that loads: a header and one empty pattern.
std::string EmptyModule() {
  std::string bytes(1084 + 1024, '\0');
  bytes[950] = 1;  // song length
  return bytes;
}

TEST(WaysOut, MusicAndTimerHookEndWithTheRunHoweverItEnds) {
  struct Case {
    const char* name;
    bool catalogue;
    const char* keys;
    int code;
  } cases[] = {
      {"end of the key script", true, "c,ENTER,x", 0},
      {"ESC", true, "c,ENTER,x,ESC", 1},
      {"run-time error with music playing", false, "c,ENTER,x", 2},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("A.MOD", EmptyModule());
    dir.Write("VLMMODS.DAT", "A.MOD\r\n");
    if (c.catalogue) dir.Write("vlmview.dat", Record("X.ANS", "x", 'A') + "\r\n");
    ViewerRun run = RunViewerWithKeys(c.keys);
    EXPECT_EQ(run.exit_code, c.code) << c.name;
    // Each run starts afresh: the previous run's module does not stay playing.
    EXPECT_EQ(app::Viewer.PlayResultWord, 0) << c.name;
    EXPECT_EQ(player::Flags.Playing, 0) << c.name;
    EXPECT_EQ(pc::TimerDivisor(), 65536u) << c.name;
  }
}

}  // namespace
