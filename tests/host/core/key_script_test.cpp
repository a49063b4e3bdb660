/*
 * Tests the key-script player: a parsed script is played step by step, pushing keys into the
 * machine's keyboard queue, returning waits, and calling dump and look callbacks on the way. A key
 * first brings a scrolled-back view back to the live screen.
 */
#include "host/core/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/scrollback.h"
#include "pc/video.h"

namespace {

// On a parse error the test records a failure with the parser's message and goes on with an empty
// script.
std::vector<host::KeyToken> Script(const std::string& text) {
  std::string error;
  auto tokens = host::ParseKeyScript(text, error);
  EXPECT_TRUE(tokens.has_value()) << error;
  return tokens.value_or(std::vector<host::KeyToken>{});
}

// Drains the queue, so each check sees only the bytes of the step just played.
std::vector<uint8_t> QueuedKeys() {
  std::vector<uint8_t> keys;
  while (pc::KeyQueued()) keys.push_back(pc::ReadKeyByte());
  return keys;
}

class KeyScriptPlayerTest : public ::testing::Test {
 protected:
  // The keyboard queue, screen and scrollback are machine-wide, so they are reset both before and
  // after each test.
  void SetUp() override { pc::ResetMachine(); }
  void TearDown() override { pc::ResetMachine(); }
};

using Step = host::KeyScriptPlayer::Step;

// Each step ends at keys (pushed), a wait (returned) or the end; dumps and
// looks on the way are played as they come.
TEST_F(KeyScriptPlayerTest, StepsStopAtKeysAndWaits) {
  host::LookBack look_back;
  int dumps = 0, looks = 0;
  // The step table shows UP pushing 0 then kScanUp, while SPGUP pushes no key and only bumps the
  // look counter.
  host::KeyScriptPlayer player(Script("dump,a,wait:250,dump,dump,UP,SPGUP,b"), look_back, [&] { ++dumps; },
                               [&] { ++looks; });
  struct Expected {
    Step::Kind kind;
    uint64_t wait_ms;
    std::vector<uint8_t> keys;
    int dumps, looks;
  };
  const Expected steps[] = {
      {Step::kKeys, 0, {'a'}, 1, 0},
      {Step::kWait, 250, {}, 1, 0},
      {Step::kKeys, 0, {0, pc::kScanUp}, 3, 0},
      {Step::kKeys, 0, {'b'}, 3, 1},
      {Step::kEnd, 0, {}, 3, 1},
      {Step::kEnd, 0, {}, 3, 1},  // and stays there
  };
  for (const Expected& e : steps) {
    Step step = player.Next();
    EXPECT_EQ(step.kind, e.kind);
    EXPECT_EQ(step.wait_ms, e.wait_ms);
    EXPECT_EQ(QueuedKeys(), e.keys);
    EXPECT_EQ(dumps, e.dumps);
    EXPECT_EQ(looks, e.looks);
  }
  EXPECT_TRUE(player.Done());
}

// A key goes back to the live screen before the program gets it.
TEST_F(KeyScriptPlayerTest, KeysReturnFromLookingBack) {
  // Twice a screen of lines pushes some into scrollback, so paging back has somewhere to go.
  for (int i = 0; i < 2 * pc::kTextRows; ++i) pc::con::WriteLn("a line that scrolls off");
  ASSERT_GT(pc::ScrollbackLines(), 0);
  host::LookBack look_back;
  look_back.Page(1);
  ASSERT_TRUE(look_back.Looking());
  host::KeyScriptPlayer player(Script("x"), look_back);
  ASSERT_EQ(player.Next().kind, Step::kKeys);
  EXPECT_FALSE(look_back.Looking());
  EXPECT_EQ(look_back.Back(), 0);
  EXPECT_EQ(QueuedKeys(), std::vector<uint8_t>{'x'});
}

}  // namespace
