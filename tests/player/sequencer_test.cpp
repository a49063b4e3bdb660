// The pattern sequencer on small modules built in code: rows visited, flow
// control, song end, note triggering and the state a load keeps.
#include <gtest/gtest.h>

#include <algorithm>

#include "player/effects.h"
#include "player/period_table.h"
#include "sequencer_fixture.h"

namespace sequencer_test {
namespace {

using player::Channels;
using player::Sequencer;
using player::Timing;
using player::Voices;

// The table holds 16 finetune rows of 36 periods, each row non-increasing, followed by tail
// entries of 257 from index 576; PeriodAt still returns 257 beyond those.
TEST_F(SequencerTest, PeriodTableRowsAndTail) {
  EXPECT_EQ(player::PeriodTable[0], 856);
  EXPECT_EQ(player::PeriodTable[35], 113);
  EXPECT_EQ(player::PeriodTable[8 * 36], 907);
  EXPECT_EQ(player::PeriodTable[15 * 36 + 35], 114);
  EXPECT_EQ(player::PeriodTable[576], 257);
  EXPECT_EQ(player::PeriodTable[577], 257);
  for (int row = 0; row < 16; ++row) {
    for (int i = 1; i < 36; ++i) EXPECT_LE(player::PeriodTable[row * 36 + i], player::PeriodTable[row * 36 + i - 1]);
  }
  EXPECT_EQ(player::PeriodAt(590), 257);
}

// With speed 6 the counter runs from 1 to 5 on the first ticks. The sixth tick reads row 0, resets
// the counter to 0 and moves RowOffset on by 16 bytes, one row of four 4-byte cells.
TEST_F(SequencerTest, FirstRowIsReadOnTheSpeedthTick) {
  TestModule module;
  module.Install();
  Ticks(5);
  EXPECT_EQ(player::LastRowRead.Count, 0u);
  EXPECT_EQ(Sequencer.TickCounter, 5);
  Ticks(1);
  EXPECT_EQ(player::LastRowRead.Count, 1u);
  EXPECT_EQ(Sequencer.TickCounter, 0);
  EXPECT_EQ(Sequencer.RowOffset, 16);
}

// F01 makes every tick a row tick, so the volume slide A0F on rows 1 to 3 never gets a tick to act
// on, and the volume stays at 40.
TEST_F(SequencerTest, SpeedOneReadsARowEveryTickAndRunsNoTickEffects) {
  TestModule module;
  module.Sample(1, 100, 0, 40);
  module.Cell(0, 0, 0, {428, 1, 0xF, 0x01});
  for (int row = 1; row < 4; ++row) module.Cell(0, row, 0, {0, 0, 0xA, 0x0F});
  module.Install();
  NextRow();
  for (uint8_t row = 1; row < 4; ++row) {
    Ticks(1);
    EXPECT_EQ(player::LastRowRead.Row, row);
    EXPECT_EQ(Channels[0].Volume, 40);
  }
}

// EE2 on channel 1 repeats row 1 twice, and those repeat ticks do run A01, sliding 40 down to 38.
TEST_F(SequencerTest, SpeedOneRunsTickEffectsOnlyDuringAPatternDelay) {
  TestModule module;
  module.Sample(1, 100, 0, 40);
  module.Cell(0, 0, 0, {428, 1, 0xF, 0x01});
  module.Cell(0, 1, 0, {0, 0, 0xA, 0x01});
  module.Cell(0, 1, 1, {0, 0, 0xE, 0xE2});
  module.Install();
  NextRow();
  Ticks(1);
  EXPECT_EQ(Channels[0].Volume, 40);  // the row tick of row 1
  Ticks(2);                           // its two repetitions
  EXPECT_EQ(player::LastRowRead.Row, 1);
  EXPECT_EQ(Channels[0].Volume, 38);
  Ticks(1);
  EXPECT_EQ(player::LastRowRead.Row, 2);
}

struct SpeedCase {
  uint8_t parameter;
  uint8_t speed;
  uint16_t samples_per_tick;
};
class SetSpeedTest : public SequencerTest, public ::testing::WithParamInterface<SpeedCase> {};

// Parameters below 0x20 set the speed and leave the tick length alone. From 0x20 they set the
// tempo, which makes samples per tick the rate over ticks per second, for example 20000 / 13 =
// 1538. F00 changes nothing.
TEST_P(SetSpeedTest, SpeedOrTempo) {
  TestModule module;
  module.Cell(0, 0, 0, {0, 0, 0xF, GetParam().parameter});
  module.Install(20000);
  Timing.SamplesPerTick = Timing.TickCountdown = 100;  // so that a change to 392 shows
  NextRow();
  EXPECT_EQ(Sequencer.Speed, GetParam().speed);
  EXPECT_EQ(Timing.SamplesPerTick, GetParam().samples_per_tick);
  EXPECT_EQ(Timing.TickCountdown, GetParam().samples_per_tick);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetSpeedTest,
                         ::testing::Values(SpeedCase{0x00, 6, 100},           // F00 changes nothing
                                           SpeedCase{0x1F, 31, 100},          // F1F: speed 31
                                           SpeedCase{0x20, 6, 20000 / 13},    // F20: 13 ticks a second
                                           SpeedCase{0x7D, 6, 20000 / 51}));  // F7D: 51, as at the start

struct BreakCase {
  uint8_t parameter;
  uint8_t row;
};
class PatternBreakTest : public SequencerTest, public ::testing::WithParamInterface<BreakCase> {};

// The break parameter reads as two decimal digits: 0x32 is row 32 and 0x63 is row 63, while 0x64
// (64) and 0xF9 (159) lie past row 63 and give row 0.
TEST_P(PatternBreakTest, ContinuesAtRowOfNextPattern) {
  TestModule module(2, 2);
  module.Cell(0, 0, 0, {0, 0, 0xD, GetParam().parameter});
  module.Install();
  EXPECT_EQ(Visits(2), "0:0 1:" + std::to_string(GetParam().row) + " ");
}

INSTANTIATE_TEST_SUITE_P(Cases, PatternBreakTest,
                         ::testing::Values(BreakCase{0x32, 32}, BreakCase{0x64, 0}, BreakCase{0xF9, 0},
                                           BreakCase{0x00, 0}, BreakCase{0x63, 63}));

// Two flow-control cells in one row of a song of eight positions (patterns 0
// and 1 alternating), and the rows read from the start.
struct TwoCellCase {
  std::string name;
  uint8_t row;
  int first_channel;
  Note first;
  int second_channel;
  Note second;
  std::string visits;
};
class TwoCellRowTest : public SequencerTest, public ::testing::WithParamInterface<TwoCellCase> {};

TEST_P(TwoCellRowTest, RowsVisited) {
  const TwoCellCase& c = GetParam();
  TestModule module(2, 8);
  module.Cell(0, c.row, c.first_channel, c.first);
  module.Cell(0, c.row, c.second_channel, c.second);
  module.Install();
  // Each visit ends in a space, so counting the spaces gives how many rows to read.
  const int rows = static_cast<int>(std::count(c.visits.begin(), c.visits.end(), ' '));
  EXPECT_EQ(Visits(rows), c.visits);
}

// Positions alternate patterns 0 and 1, so target position 5 plays pattern 1. In the delayed cases
// the break to row 5 lands on row 6, and the jump, which targets row 0, lands on row 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoCellRowTest,
    ::testing::Values(
        // B and D in one row: the last channel to write BreakRow wins.
        TwoCellCase{"JumpThenBreak", 0, 0, {0, 0, 0xB, 0x05}, 1, {0, 0, 0xD, 0x10}, "0:0 5:10 "},
        TwoCellCase{"BreakThenJump", 0, 0, {0, 0, 0xD, 0x10}, 1, {0, 0, 0xB, 0x05}, "0:0 5:0 "},
        // A pattern delay on the row of a break or jump skips the target row.
        TwoCellCase{"DelayedBreak", 2, 0, {0, 0, 0xD, 0x05}, 1, {0, 0, 0xE, 0xE1}, "0:0 0:1 0:2 1:6 "},
        TwoCellCase{"DelayedJump", 2, 0, {0, 0, 0xE, 0xE1}, 3, {0, 0, 0xB, 0x01}, "0:0 0:1 0:2 1:1 "}),
    [](const ::testing::TestParamInfo<TwoCellCase>& info) { return info.param.name; });

// Rows read until the sequencer halts (at most 300), for a two-position song
// whose last row breaks to row 5.
struct EndCase {
  uint8_t mode;
  int rows_until_halt;  // 0: never halts
};
class SongEndTest : public SequencerTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SongEndTest, EndOfSongByMode) {
  TestModule module(2, 2);
  module.Cell(1, 63, 2, {0, 0, 0xD, 0x05});
  module.Install(20000, GetParam().mode);
  // Only rows read while still running are counted, hence the + 1 below for the row that halts it.
  int rows = 0;
  while (rows < 300 && !Sequencer.SequencerHalted) {
    NextRow();
    if (!Sequencer.SequencerHalted) ++rows;
  }
  if (GetParam().rows_until_halt == 0) {
    EXPECT_FALSE(Sequencer.SequencerHalted);
  } else {
    EXPECT_EQ(rows + 1, GetParam().rows_until_halt);  // the last row read halts it
    EXPECT_EQ(Sequencer.OrderPosition, 0);
  }
}

// Modes 0, 2, 3 and 200 halt after 128 rows, both positions of 64 rows each; mode 1 halts after
// only the 64 rows of position 0; mode 4 never halts.
INSTANTIATE_TEST_SUITE_P(Cases, SongEndTest,
                         ::testing::Values(EndCase{0, 128}, EndCase{1, 64}, EndCase{2, 128}, EndCase{3, 128},
                                           EndCase{4, 0}, EndCase{200, 128}));

TEST_F(SequencerTest, RestartInModeFourIsPositionZeroAtTheBreakRow) {
  TestModule module(2, 2);
  module.image()[951] = 1;  // the restart byte is not used
  module.Cell(1, 63, 2, {0, 0, 0xD, 0x05});
  module.Install(20000, 4);
  // The first 128 rows run through both positions; the D05 at the end of position 1 then wraps to
  // position 0 and keeps row 5.
  Visits(128);
  EXPECT_EQ(Visits(1), "0:5 ");
}

struct JumpCase {
  uint8_t mode;
  uint8_t at_order;  // where B stands, on row 10
  uint8_t target;
  std::string next;  // the row read after row 10, or "halt"
};
class PositionJumpTest : public SequencerTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(PositionJumpTest, Target) {
  const JumpCase& c = GetParam();
  TestModule module(4, 4);
  module.Cell(c.at_order, 10, 3, {0, 0, 0xB, c.target});
  module.Install(20000, c.mode);
  // Reads rows until the B cell's row has been read, at most 300 times; the visit after that shows
  // where it went.
  for (int i = 0; i < 300 && !(player::LastRowRead.Order == c.at_order && player::LastRowRead.Row == 10); ++i) {
    NextRow();
  }
  ASSERT_EQ(player::LastRowRead.Row, 10);
  const std::string next = Visits(1);
  EXPECT_EQ(Sequencer.SequencerHalted ? "halt" : next, c.next);
}

// With four positions, B04 equals the song length and ends the song except in mode 4, while B09
// past the length is still followed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionJumpTest,
    ::testing::Values(JumpCase{0, 3, 0x00, "0:0 "},   // backwards
                      JumpCase{2, 3, 0x00, "3:11 "},  // mode 2 ignores a jump backwards
                      JumpCase{2, 2, 0x02, "2:0 "},   // the current position itself is not filtered
                      JumpCase{0, 2, 0x02, "2:0 "},   // replays the pattern
                      JumpCase{1, 0, 0x02, "halt"},   // mode 1 stops at the first jump
                      JumpCase{0, 1, 0x04, "halt"},   // B to the song length ends at once
                      JumpCase{4, 1, 0x04, "0:0 "},   // ... and restarts in mode 4
                      JumpCase{0, 0, 0x09, "9:0 "},   // past the song length plays on
                      JumpCase{0, 0, 0x00, "0:0 "}));  // B00 from 0: 255 + 1 wraps to 0

// E60 on row 4 marks the loop start and E62 on row 8 jumps back twice, so rows 4 to 8 play three
// times before row 9.
TEST_F(SequencerTest, PatternLoopPlaysSectionThreeTimes) {
  TestModule module;
  module.Cell(0, 4, 1, {0, 0, 0xE, 0x60});
  module.Cell(0, 8, 1, {0, 0, 0xE, 0x62});
  module.Install();
  EXPECT_EQ(Visits(21),
            "0:0 0:1 0:2 0:3 0:4 0:5 0:6 0:7 0:8 0:4 0:5 0:6 0:7 0:8 0:4 0:5 0:6 0:7 0:8 0:9 0:10 ");
}

TEST_F(SequencerTest, PatternDelayRepeatsTickZeroCommandsNotNotes) {
  TestModule module;
  module.Sample(1, 100, 0, 10);
  module.Cell(0, 2, 0, {428, 1, 0xE, 0xE2});
  module.Cell(0, 2, 1, {428, 1, 0xE, 0xA1});
  module.Install();
  NextRow();
  NextRow();
  NextRow();
  ASSERT_EQ(player::LastRowRead.Row, 2);
  // EA1 raises the volume from 10 to 11 when the row is read.
  EXPECT_EQ(Channels[1].Volume, 11);
  Voices[0].Position = 77;  // a second trigger would put it back to 0
  int ticks = 1;
  const uint32_t count = player::LastRowRead.Count;
  while (player::LastRowRead.Count == count) {
    player::SequencerTick();
    ++ticks;
  }
  // Row 2 lasts three passes of 6 ticks: its row tick, then 5 + 12 further ticks; the 18th call
  // reads row 3.
  EXPECT_EQ(ticks - 1, 3 * 6);
  EXPECT_EQ(player::LastRowRead.Row, 3);
  // Each of the two repeats runs EA1 again, taking 11 to 13, while the note is not triggered
  // again.
  EXPECT_EQ(Channels[1].Volume, 13);
  EXPECT_EQ(Voices[0].Position, 77);
}

// A note with effect 3 becomes the portamento target. The new sample number still sets the volume
// and the loop, but not the playing data or position.
TEST_F(SequencerTest, TonePortamentoNoteWithSampleKeepsTheSoundTakesVolumeAndLoop) {
  TestModule module;
  module.Sample(1, 100, 0, 40);
  module.Sample(2, 100, 0, 20, 2, 8);
  module.Cell(0, 0, 0, {428, 1, 0, 0});
  module.Cell(0, 1, 0, {320, 2, 0x3, 0x10});
  module.Install();
  NextRow();
  Voices[0].Position = 50;
  NextRow();
  EXPECT_EQ(Voices[0].Data.Load(), module.sample(1));
  EXPECT_EQ(Voices[0].Position, 50);
  EXPECT_EQ(Channels[0].Volume, 20);
  // MixVolume is the volume scaled by track volume 255 over 256: 20 * 255 / 256 = 19.
  EXPECT_EQ(Voices[0].MixVolume, 20 * 255 / 256);
  // Loop values are in bytes: a repeat start of 2 words is 4, and the end is 4 + 16 bytes minus 3.
  EXPECT_EQ(Voices[0].LoopStart, 4);
  EXPECT_EQ(Voices[0].LoopEnd, 4 + 16 - 3);
  EXPECT_EQ(Channels[0].Period, 428);
  EXPECT_EQ(Channels[0].PortaTarget, 320);
}

struct FinetuneCase {
  uint8_t finetune_byte;
  uint16_t note;
  uint16_t period;
};
class TriggerFinetuneTest : public SequencerTest, public ::testing::WithParamInterface<FinetuneCase> {};

// The note is matched against the finetune-0 row, at the first entry not above it, and replaced by
// the entry at the same index in the sample's finetune row.
TEST_P(TriggerFinetuneTest, NotePeriod) {
  TestModule module;
  module.Sample(1, 100, GetParam().finetune_byte, 64);
  module.Cell(0, 0, 0, {GetParam().note, 1, 0, 0});
  module.Install();
  NextRow();
  EXPECT_EQ(Channels[0].Period, GetParam().period);
  EXPECT_EQ(Voices[0].Step, StepOf(GetParam().period));
}

// Note 100 is below every row-0 entry, so with finetune 15 it takes the tail value 257; with
// finetune 0 the period stays as written.
INSTANTIATE_TEST_SUITE_P(Cases, TriggerFinetuneTest,
                         ::testing::Values(FinetuneCase{0x0F, 100, 257},   // below every entry of row 0
                                           FinetuneCase{0x0F, 113, 114},   // entry 35 of row 15
                                           FinetuneCase{0xF1, 856, 850},   // only the low nibble counts
                                           FinetuneCase{0x08, 428, 453},   // row 8, index 12
                                           FinetuneCase{0x00, 100, 100},   // finetune 0 keeps the period
                                           FinetuneCase{0x03, 430, 419}));  // 428 is the first <= 430

TEST_F(SequencerTest, SetFinetuneOnTheNoteRowActsBeforeTheTrigger) {
  TestModule module;
  module.Sample(1, 100, 0, 64);
  // E52 sets finetune 2 before the note is triggered, so 428 maps to 422 instead of staying at
  // 428.
  module.Cell(0, 0, 0, {428, 1, 0xE, 0x52});
  module.Install();
  NextRow();
  EXPECT_EQ(Channels[0].Finetune, 2);
  EXPECT_EQ(Channels[0].Period, 422);
}

TEST_F(SequencerTest, NoteTriggerSetsTheVoice) {
  TestModule module;
  module.Sample(1, 100, 0, 32, 10, 20);
  module.Cell(0, 0, 2, {428, 1, 0, 0});
  module.Install();
  NextRow();
  const player::MixVoice& v = Voices[2];
  EXPECT_EQ(v.Data.Load(), module.sample(1));
  // DataLast is the last byte of the block, 224 - 1, and End is 2 * (100 - 3) = 194 bytes. A loop
  // of 10 and 20 words gives a start of 20 and an end of 20 + 40 - 3 = 57.
  EXPECT_EQ(v.DataLast, 32u * (100 / 16 + 1) - 1);
  EXPECT_EQ(v.Position, 0);
  EXPECT_EQ(v.End, 2 * (100 - 3));
  EXPECT_EQ(v.LoopStart, 20);
  EXPECT_EQ(v.LoopEnd, 20 + 40 - 3);
  EXPECT_EQ(v.Level, 32);
  EXPECT_EQ(v.MixVolume, 32 * 255 / 256);
}

// Level drops by 2 on every tick that reads no row and wraps as a byte: 3, 1, 255.
TEST_F(SequencerTest, LevelFallsByTwoEachTickAndWraps) {
  TestModule module;
  module.Sample(1, 100, 0, 3);
  module.Cell(0, 0, 0, {428, 1, 0, 0});
  module.Install();
  NextRow();
  EXPECT_EQ(Voices[0].Level, 3);
  Ticks(1);
  EXPECT_EQ(Voices[0].Level, 1);
  Ticks(1);
  EXPECT_EQ(Voices[0].Level, 255);
}

// Installing a second module replaces Module but leaves Channels as they were.
TEST_F(SequencerTest, LoadKeepsChannelStateButNotThePreviousSamples) {
  TestModule first;
  first.Sample(1, 100, 3, 30);
  first.Cell(0, 0, 0, {428, 1, 0x4, 0x48});
  first.Install();
  NextRow();
  Ticks(2);
  ASSERT_NE(Channels[0].VibratoPosition, 0);
  const uint8_t phase = Channels[0].VibratoPosition;

  TestModule second;
  second.Cell(0, 0, 0, {428, 0, 0, 0});  // a note without a sample number
  second.Install();
  EXPECT_EQ(Channels[0].Finetune, 3);
  EXPECT_EQ(Channels[0].Volume, 30);
  EXPECT_EQ(Channels[0].VibratoCommand, 0x48);
  EXPECT_EQ(Channels[0].VibratoPosition, phase);
  NextRow();
  EXPECT_EQ(Channels[0].Period, 419);  // finetune 3 still applies
  // Sample 1 has no data in the second module, so its table entry is null and the note plays
  // nothing.
  EXPECT_EQ(Voices[0].Data.Load(), nullptr);  // the released sample is not played
}

// Pattern 66 starts at 1084 + 66 * 1024 = 68668, beyond 65535. Cut to 16 bits that would be 3132 =
// 1084 + 2 * 1024, which is pattern 2, so the different period there shows whether the full offset
// is used.
TEST_F(SequencerTest, PatternsPastTheFirst64KiBAreReadFromThePatternData) {
  TestModule module(70, 1);
  module.Order(0, 66);
  module.Sample(1, 100, 0, 64);
  module.Cell(66, 0, 3, {428, 1, 0, 0});
  module.Cell(2, 0, 3, {214, 1, 0, 0});  // where a 16-bit offset would wrap to
  module.Install();
  NextRow();
  EXPECT_EQ(player::LastRowRead.Pattern, 66);
  EXPECT_EQ(Channels[3].Period, 428);
}

// PatternCell gives a cell of zeros for a pattern outside the image, and otherwise a pointer into
// the image, with pattern 0, row 0, channel 0 at offset 1084.
TEST_F(SequencerTest, CellOutsideTheImageReadsEmpty) {
  TestModule module(1, 1);
  module.Order(0, 5);  // a pattern the image does not hold
  module.Install();
  NextRow();
  EXPECT_EQ(player::PatternCell(5, 0, 0)[0], 0);
  EXPECT_EQ(player::PatternCell(0, 0, 0), player::Module.ModuleImage + 1084);
}

struct ShortSampleCase {
  uint16_t words;
  uint16_t end;
};
class ShortSampleTest : public SequencerTest, public ::testing::WithParamInterface<ShortSampleCase> {};

// End is 2 * (words - 3) bytes. For 3 words or fewer that would be negative, and it is held at 0
// instead of wrapping, while 4 words give 2.
TEST_P(ShortSampleTest, EndDoesNotWrap) {
  TestModule module;
  module.Sample(1, GetParam().words, 0, 64);
  module.Cell(0, 0, 0, {113, 1, 0, 0});
  module.Install();
  NextRow();
  EXPECT_EQ(Voices[0].End, GetParam().end);
  player::MixOutput out;
  // Mixing 100 samples at the large step of period 113 carries the position past End.
  for (int i = 0; i < 100; ++i) player::MonoMixStage<player::Addressing::kByte>(out);
  EXPECT_GT(Voices[0].Position, Voices[0].End);  // ran out, silent
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortSampleTest,
                         ::testing::Values(ShortSampleCase{1, 0}, ShortSampleCase{2, 0}, ShortSampleCase{3, 0},
                                           ShortSampleCase{4, 2}));

// A halted sequencer neither counts ticks nor reads rows.
TEST_F(SequencerTest, HaltedSequencerDoesNothing) {
  TestModule module;
  module.Install();
  Sequencer.SequencerHalted = 1;
  Ticks(20);
  EXPECT_EQ(player::LastRowRead.Count, 0u);
  EXPECT_EQ(Sequencer.TickCounter, 0);
}

struct TimingCase {
  uint16_t rate;
  uint16_t divisor;
  uint16_t chain_reload;
  uint16_t samples_per_tick;
};
class TimingValuesTest : public SequencerTest, public ::testing::WithParamInterface<TimingCase> {};

// The divisor is 1193182 / rate truncated, so 10000 gives 119, and samples per tick is rate / 51,
// so 10000 / 51 = 196. Both countdowns start at their reload values.
TEST_P(TimingValuesTest, ComputedAtTheLoad) {
  TestModule module;
  module.Install(GetParam().rate);
  EXPECT_EQ(Timing.TimerDivisor, GetParam().divisor);
  EXPECT_EQ(Timing.ChainReload, GetParam().chain_reload);
  EXPECT_EQ(Timing.ChainCountdown, GetParam().chain_reload);
  EXPECT_EQ(Timing.SamplesPerTick, GetParam().samples_per_tick);
  EXPECT_EQ(Timing.TickCountdown, GetParam().samples_per_tick);
  EXPECT_EQ(Timing.StepConstant, GetParam().divisor * 768u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimingValuesTest,
                         ::testing::Values(TimingCase{10000, 119, 549, 196}, TimingCase{12000, 99, 659, 235},
                                           TimingCase{14000, 85, 769, 274}, TimingCase{16000, 74, 879, 313},
                                           TimingCase{18000, 66, 989, 352}, TimingCase{20000, 59, 1098, 392}));

TEST_F(SequencerTest, NoCountdownIsZeroAtAnyRate) {
  TestModule module;
  module.Install(0);  // a zero count would wrap to 65,536 interrupts
  EXPECT_GE(Timing.ChainReload, 1);
  EXPECT_GE(Timing.SamplesPerTick, 1);
  // FFF at rate 10 asks for more ticks a second than there are samples, which must still leave at
  // least one sample per tick.
  module.Cell(0, 0, 0, {0, 0, 0xF, 0xFF});
  module.Install(10);
  NextRow();
  EXPECT_GE(Timing.SamplesPerTick, 1);
}

}  // namespace
}  // namespace sequencer_test
