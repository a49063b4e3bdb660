// The composed sample interrupt: recipes, the tail's countdowns and the
// virtual timer.
#include "player/interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/ports.h"
#include "sequencer_fixture.h"

namespace sequencer_test {
namespace {

using player::Stage;

// Counts how often the function installed as player::SavedTimerVector runs, so each interrupt that
// the composed handler passes on to that vector can be told apart from the ones it handles itself;
// SetUp sets it back to zero before each case.
int forwarded_ticks = 0;
void CountingClockHandler() { ++forwarded_ticks; }

// Around each case, swaps player::SavedTimerVector for CountingClockHandler and puts the earlier
// vector back in TearDown, so interrupts forwarded by a handler land in forwarded_ticks.
class InterruptTest : public SequencerTest {
 protected:
  void SetUp() override {
    SequencerTest::SetUp();
    forwarded_ticks = 0;
    // The earlier vector is kept because a later case would otherwise still forward into this
    // file's counter after this fixture is gone.
    saved_ = player::SavedTimerVector;
    player::SavedTimerVector = &CountingClockHandler;
  }
  void TearDown() override {
    player::SavedTimerVector = saved_;
    SequencerTest::TearDown();
  }
  pc::InterruptHandler saved_ = nullptr;
};

// Forwarding comes every 549 interrupts, at 549 and 1098. Sequencer ticks come every 196 counted
// interrupts, so a forwarded interrupt pushes later ticks back by one: 196, 392, then 588 becomes
// 589, 785 and 981, then 1177 becomes 1178.
TEST_F(InterruptTest, ClockForwardingAndSequencerTicksAt10000Hz) {
  TestModule module;
  module.Install(10000);
  const auto handler = player::BuildHandler(player::MonoCaptureRecipe, 0);
  ASSERT_NE(handler, nullptr);
  pc::StartPortLog();
  std::vector<int> tick_interrupts;
  std::vector<int> forward_interrupts;
  // TickCounter is read again after every call, so a change marks the exact interrupt that ran a
  // sequencer tick.
  uint8_t tick_counter = player::Sequencer.TickCounter;
  for (int i = 1; i <= 1200; ++i) {
    const int forwarded_before = forwarded_ticks;
    handler();
    if (forwarded_ticks != forwarded_before) forward_interrupts.push_back(i);
    if (player::Sequencer.TickCounter != tick_counter) tick_interrupts.push_back(i);
    tick_counter = player::Sequencer.TickCounter;
  }
  const std::vector<pc::PortAccess> log = pc::StopPortLog();
  EXPECT_EQ(forward_interrupts, (std::vector<int>{549, 1098}));
  // Every 196 counted interrupts; the forwarded ones do not count.
  EXPECT_EQ(tick_interrupts, (std::vector<int>{196, 392, 589, 785, 981, 1178}));
  // The end-of-interrupt command is written to port 20h once for each interrupt that was not
  // forwarded, which gives 1200 calls minus the two forwarded ones.
  const auto end_of_interrupts =
      std::count(log.begin(), log.end(), pc::PortAccess{true, 0x20, pc::kEndOfInterrupt});
  EXPECT_EQ(end_of_interrupts, 1200 - 2);
}

// Row 0 carries effect F with parameter 20h. Ticks then stop coming every 196 interrupts and come
// every 10000 / 13 instead.
TEST_F(InterruptTest, TempoChangesTheTickInterval) {
  TestModule module;
  module.Cell(0, 0, 0, {0, 0, 0xF, 0x20});
  module.Install(10000);
  player::Timing.ChainReload = player::Timing.ChainCountdown = 0xFFFF;  // no forwarding in this stretch
  const auto handler = player::BuildHandler(player::MonoCaptureRecipe, 0);
  int interrupts = 0;
  // LastRowRead.Count becomes nonzero only when the first row is read. That happens on the sixth
  // tick, after 6 x 196 interrupts.
  while (player::LastRowRead.Count == 0) {
    handler();
    ++interrupts;
  }
  EXPECT_EQ(interrupts, 6 * 196);
  const uint8_t tick = player::Sequencer.TickCounter;
  interrupts = 0;
  // The tick counter is sampled once, and interrupts are counted until it next changes, so the
  // interval measured is the first one after the row's effect.
  while (player::Sequencer.TickCounter == tick) {
    handler();
    ++interrupts;
  }
  EXPECT_EQ(interrupts, 10000 / 13);
}

// For every recipe index, the byte form (second argument 0) and the word form (1) must both exist
// and be different handlers. The empty recipe is the exception: its two forms are the same. An
// index past kRecipeCount, such as 999, must give the empty recipe's handler.
TEST_F(InterruptTest, EveryDeviceRecipeComposesInBothAddressingModes) {
  for (uint16_t recipe = 0; recipe < player::kRecipeCount; ++recipe) {
    const auto byte_form = player::BuildHandler(player::DeviceRecipe(recipe), 0);
    const auto word_form = player::BuildHandler(player::DeviceRecipe(recipe), 1);
    EXPECT_NE(byte_form, nullptr) << recipe;
    if (recipe == player::kRecipeEmpty) {
      EXPECT_EQ(byte_form, word_form);
    } else {
      EXPECT_NE(byte_form, word_form) << recipe;
    }
  }
  EXPECT_EQ(player::BuildHandler(player::DeviceRecipe(999), 0),
            player::BuildHandler(player::DeviceRecipe(player::kRecipeEmpty), 0));
}

// With only the tail composed, 196 interrupts advance the sequencer by exactly one tick.
// CaptureIndex stays where it was, because no output stage ran.
TEST_F(InterruptTest, EmptyRecipeRunsOnlyTheTail) {
  TestModule module;
  module.Install(10000);
  const auto handler = player::BuildHandler(player::DeviceRecipe(player::kRecipeEmpty), 0);
  const uint16_t index = player::CaptureIndex;
  player::RunVirtualTimer(handler, 196);
  EXPECT_EQ(player::Sequencer.TickCounter, 1);
  EXPECT_EQ(player::CaptureIndex, index);
}

// name becomes the gtest parameter name through the lambda given to INSTANTIATE_TEST_SUITE_P.
// entries is handed to BuildHandler as a raw pointer, so each list closes with kEnd, except the
// case built to lack it.
struct RecipeCase {
  std::string name;
  std::vector<player::RecipeEntry> entries;
};
class MalformedRecipeTest : public InterruptTest, public ::testing::WithParamInterface<RecipeCase> {};

// Both addressing forms must refuse each malformed list with nullptr.
TEST_P(MalformedRecipeTest, GivesNoHandler) {
  EXPECT_EQ(player::BuildHandler(GetParam().entries.data(), 0), nullptr);
  EXPECT_EQ(player::BuildHandler(GetParam().entries.data(), 1), nullptr);
}

// Each pair names a stage's byte-addressing form first and its word-addressing form second;
// BuildHandler's second argument chooses between them.
const player::RecipeEntry kMono = player::StagePair(Stage::kMonoMixByte, Stage::kMonoMixWord);
const player::RecipeEntry kMonoFifth = player::StagePair(Stage::kMonoFifthVoiceByte, Stage::kMonoFifthVoiceWord);
const player::RecipeEntry kStereo = player::StagePair(Stage::kStereoMixByte, Stage::kStereoMixWord);
const player::RecipeEntry kStereoFifth =
    player::StagePair(Stage::kStereoFifthVoiceByte, Stage::kStereoFifthVoiceWord);
const player::RecipeEntry kTail = player::OneStage(Stage::kInterruptTail);
const player::RecipeEntry kEnd = player::kRecipeEnd;
player::RecipeEntry One(Stage stage) { return player::OneStage(stage); }

// Each list breaks one composition rule. The cases are: a missing tail; a fifth voice of the other
// layout; a mix whose layout does not match the output stage; an output stage without its prologue
// or with another device's prologue; a pair in reversed addressing order; no mix stage at all; and
// nine tails with no end marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedRecipeTest,
    ::testing::Values(
        RecipeCase{"NoTail", {kMono, kMonoFifth, One(Stage::kSpeakerOutput), kEnd}},
        RecipeCase{"FifthVoiceOfTheOtherLayout", {kMono, kStereoFifth, One(Stage::kSpeakerOutput), kTail, kEnd}},
        RecipeCase{"StereoMixToMonoOutput", {kStereo, kStereoFifth, One(Stage::kSpeakerOutput), kTail, kEnd}},
        RecipeCase{"MonoMixToStereoOutput", {kMono, kMonoFifth, One(Stage::kStereoOn1Output), kTail, kEnd}},
        RecipeCase{"SoundBlasterWithoutPrologue", {kMono, kMonoFifth, One(Stage::kSoundBlasterOutput), kTail, kEnd}},
        RecipeCase{"PrologueOfAnotherDevice",
                   {One(Stage::kSoundBlasterPrologue), kMono, kMonoFifth, One(Stage::kSingleDacOutput), kTail, kEnd}},
        RecipeCase{"MixedAddressing",
                   {kMono, player::StagePair(Stage::kMonoFifthVoiceWord, Stage::kMonoFifthVoiceByte),
                    One(Stage::kSpeakerOutput), kTail, kEnd}},
        RecipeCase{"OnlyTheTail", {kTail, kEnd}},
        RecipeCase{"NoEndMarker", {kTail, kTail, kTail, kTail, kTail, kTail, kTail, kTail, kTail}}),
    [](const ::testing::TestParamInfo<RecipeCase>& info) { return info.param.name; });

// Voice 0 plays a block whose even bytes are 100 and odd bytes -100, one
// unit per sample: byte addressing alternates, word addressing reads only
// the even bytes.
class CaptureTest : public InterruptTest {
 protected:
  // Reload and countdown values of FFFFh keep forwarding and sequencer ticks out of the short
  // captures. With the sequencer halted, the captured bytes come only from the voice set up by
  // StartVoice.
  void SetUp() override {
    InterruptTest::SetUp();
    player::Timing.ChainReload = player::Timing.ChainCountdown = 0xFFFF;
    player::Timing.SamplesPerTick = player::Timing.TickCountdown = 0xFFFF;
    player::Sequencer.SequencerHalted = 1;
    // Odd indexes get -100, stored as its two's-complement byte, and even indexes get 100.
    for (size_t i = 0; i < block_.size(); ++i) block_[i] = static_cast<uint8_t>(i % 2 ? -100 : 100);
  }
  // Step 100h is one unit per sample in 8.8 fixed point. End is 1000 with no loop set, and
  // DataLast limits reads to the 4096-byte block.
  void StartVoice(int voice) {
    player::MixVoice& v = player::Voices[voice];
    v.DataLast = static_cast<uint32_t>(block_.size() - 1);
    v.End = 1000;
    v.Step = 0x100;
    v.MixVolume = 63;
    v.Data = block_.data();
  }
  std::vector<uint8_t> block_ = std::vector<uint8_t>(4096);
};

TEST_F(CaptureTest, TheRecipePairPicksTheAddressingForm) {
  StartVoice(0);
  std::vector<uint8_t> byte_form;
  player::RunCaptured(player::BuildHandler(player::MonoCaptureRecipe, 0), 4, byte_form);
  // Positions 1..4: -100, 100, -100, 100, scaled by 63/256 (rounded down), + 128.
  EXPECT_EQ(byte_form, (std::vector<uint8_t>{103, 152, 103, 152}));
  // Position goes back to 0 so that the word form starts where the byte form did. Each word unit
  // spans two bytes, so only even bytes (100) are read: 100 x 63 / 256 is 24, plus 128 gives 152.
  player::Voices[0].Position = 0;
  std::vector<uint8_t> word_form;
  player::RunCaptured(player::BuildHandler(player::MonoCaptureRecipe, 1), 4, word_form);
  EXPECT_EQ(word_form, (std::vector<uint8_t>{152, 152, 152, 152}));
}

TEST_F(CaptureTest, StereoCaptureSplitsTheVoices) {
  StartVoice(1);  // voices 1 and 2 go to B
  std::vector<uint8_t> bytes;
  // Two interrupts give four bytes, A then B for each interrupt. A has no active voice here, so it
  // stays at 128.
  player::RunCaptured(player::BuildHandler(player::StereoCaptureRecipe, 0), 2, bytes);
  // B: 2 x s x 63 / 256 rounded down: -100 gives -50, 100 gives 49.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{128, 78, 128, 177}));
}

// 70000 stereo interrupts give 140000 bytes with A at the even indexes. This is enough to run the
// voice past End and keep draining silence to the final byte.
TEST_F(CaptureTest, LongRunsDrainTheRingCompletely) {
  StartVoice(0);
  std::vector<uint8_t> bytes;
  player::RunCaptured(player::BuildHandler(player::StereoCaptureRecipe, 0), 70000, bytes);
  ASSERT_EQ(bytes.size(), 140000u);
  EXPECT_EQ(bytes[0], 78);  // A: voice 0 at position 1
  EXPECT_EQ(bytes[1], 128);
  EXPECT_EQ(bytes[2 * 999], 177);   // position 1000 = End
  EXPECT_EQ(bytes[2 * 1000], 78);   // one more step from End
  EXPECT_EQ(bytes[2 * 1001], 128);  // ran out
  EXPECT_EQ(bytes[139998], 128);
}

int handler_calls = 0;
void CountingHandler() { ++handler_calls; }

// RunVirtualTimer must call the handler exactly the given number of times, with no call missing
// and none extra.
TEST_F(InterruptTest, VirtualTimerRunsTheHandlerExactlyCountTimes) {
  handler_calls = 0;
  player::RunVirtualTimer(&CountingHandler, 12345);
  EXPECT_EQ(handler_calls, 12345);
}

// Two samples, notes on all four channels and effect F with parameter 3 every 16 rows on channel
// 3, installed at 16000 Hz and captured as 40000 stereo interrupts.
std::vector<uint8_t> RenderSmallSong() {
  TestModule module(1, 1);
  module.Sample(1, 300, 0, 50, 100, 100);
  module.Sample(2, 64, 5, 64);
  module.Cell(0, 0, 0, {428, 1, 0x4, 0x37});
  module.Cell(0, 0, 1, {214, 2, 0xA, 0x02});
  module.Cell(0, 4, 2, {320, 1, 0x0, 0x47});
  module.Cell(0, 8, 3, {856, 2, 0xE, 0x93});
  for (int row = 0; row < 64; row += 16) module.Cell(0, row, 3, {0, 0, 0xF, 0x03});
  module.Install(16000);
  std::vector<uint8_t> bytes;
  player::RunCaptured(player::BuildHandler(player::StereoCaptureRecipe, 0), 40000, bytes);
  return bytes;
}

// After ResetPlayerState, a second render must match the first byte for byte. More than 1000 bytes
// away from 128 shows that the output is not just silence.
TEST_F(InterruptTest, RendersAreDeterministic) {
  const std::vector<uint8_t> first = RenderSmallSong();
  player::ResetPlayerState();
  const std::vector<uint8_t> second = RenderSmallSong();
  EXPECT_EQ(first, second);
  EXPECT_GT(std::count_if(first.begin(), first.end(), [](uint8_t b) { return b != 128; }), 1000);
}

}  // namespace
}  // namespace sequencer_test
