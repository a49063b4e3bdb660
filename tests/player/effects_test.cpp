// The channel effects, tick by tick, on small modules built in code.
#include <gtest/gtest.h>

#include <vector>

#include "player/effects.h"
#include "sequencer_fixture.h"

namespace sequencer_test {
namespace {

using player::Channels;
using player::Sequencer;
using player::Voices;

// A one-pattern module: sample 1 (200 words, volume 32, finetune and loop as
// given), the cells of channel 0 for rows 0 and 1, and optional speed.
class EffectTest : public SequencerTest {
 protected:
  // Puts the speed, when given, as an F effect in row 0 of channel 1. NextRow then plays the row
  // tick of row 0, so tests start just after it.
  void Play(Note row0, Note row1 = {}, uint8_t finetune = 0, uint8_t speed = 0, uint16_t repeat_start = 0,
            uint16_t repeat_length = 0) {
    module_.Sample(1, 200, finetune, 32, repeat_start, repeat_length);
    module_.Cell(0, 0, 0, row0);
    module_.Cell(0, 1, 0, row1);
    if (speed) module_.Cell(0, 0, 1, {0, 0, 0xF, speed});
    module_.Install();
    NextRow();
  }
  // Calls `probe` after the row tick and after each of the next `ticks` ticks.
  template <typename Probe>
  static void EachTick(int ticks, Probe probe) {
    // The probe runs ticks + 1 times. The first call sees the row tick that has already been
    // played.
    probe();
    for (int i = 0; i < ticks; ++i) {
      player::SequencerTick();
      probe();
    }
  }
  template <typename Field>
  static std::vector<int> Record(int ticks, Field field) {
    std::vector<int> out;
    EachTick(ticks, [&] { out.push_back(field()); });
    return out;
  }
  static std::vector<int> Periods(int ticks) {
    return Record(ticks, [] { return static_cast<int>(Channels[0].Period); });
  }
  // StepsOf turns expected periods into steps with StepOf, so step expectations can be written as
  // periods.
  static std::vector<int> Steps(int ticks) { return Record(ticks, [] { return static_cast<int>(Voices[0].Step); }); }
  static std::vector<int> StepsOf(std::vector<int> periods) {
    for (int& p : periods) p = StepOf(static_cast<uint16_t>(p));
    return periods;
  }
  static std::vector<int> Volumes(int ticks) {
    return Record(ticks, [] { return static_cast<int>(Channels[0].Volume); });
  }

  TestModule module_;
};

// The row tick does not slide. On tick 1, 120 - 0xF0 (240) would go below 113, so the period stops
// at 113, and the voice step follows.
TEST_F(EffectTest, PortamentoUpStopsAt113) {
  Play({120, 1, 0x1, 0xF0});
  EXPECT_EQ(Periods(2), (std::vector<int>{120, 113, 113}));
  EXPECT_EQ(Voices[0].Step, StepOf(113));
}

TEST_F(EffectTest, PortamentoDownStopsAt856EvenFromAbove) {
  // Down by 3 a tick: 850, 853, 856, then held at 856.
  Play({850, 1, 0x2, 0x03});
  EXPECT_EQ(Periods(3), (std::vector<int>{850, 853, 856, 856}));
  module_ = TestModule();
  // A period already above 856 is brought down to 856 on the first slide tick rather than rising.
  Play({900, 1, 0x2, 0x01});
  EXPECT_EQ(Periods(1), (std::vector<int>{900, 856}));
}

TEST_F(EffectTest, FinePortamentoActsOnTickZeroOnly) {
  // E13 lowers the period by 3 on the row tick only: 428 becomes 425 and stays there.
  Play({428, 1, 0xE, 0x13});
  EXPECT_EQ(Periods(5), (std::vector<int>{425, 425, 425, 425, 425, 425}));
  module_ = TestModule();
  // E24 raises it by 4 instead: 428 + 4 = 432.
  Play({428, 1, 0xE, 0x24});
  EXPECT_EQ(Channels[0].Period, 432);
}

struct TargetCase {
  uint8_t finetune;
  uint16_t note;
  uint16_t target;
  uint8_t direction;
};
// Row 0 plays 428 with the case's finetune. Row 1 asks for a tone portamento to the case's note
// with speed 0, and the test checks the target and direction it stores.
class PortaTargetTest : public EffectTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(PortaTargetTest, TargetIsTheNotesOwnEntry) {
  Play({428, 1, 0, 0}, {GetParam().note, 0, 0x3, 0x00}, GetParam().finetune);
  NextRow();
  EXPECT_EQ(Channels[0].PortaTarget, GetParam().target);
  EXPECT_EQ(Channels[0].PortaDirection, GetParam().direction);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortaTargetTest,
                         ::testing::Values(TargetCase{1, 856, 850, 0},   // note 428 played as 425
                                           TargetCase{8, 856, 907, 0},   // one place back for -8
                                           TargetCase{0, 214, 214, 1},   // falling
                                           TargetCase{0, 428, 0, 0},     // equals the period: no slide
                                           TargetCase{0, 50, 113, 1}));  // below the row: entry 35

TEST_F(EffectTest, TonePortamentoSlidesToTargetAndStops) {
  // Speed 0x10 moves up by 16 a tick: 428, then 444, then 460 capped at the target 453.
  Play({428, 1, 0, 0}, {453, 0, 0x3, 0x10});
  NextRow();
  EXPECT_EQ(Periods(3), (std::vector<int>{428, 444, 453, 453}));
  EXPECT_EQ(Channels[0].Cell[3], 0);  // later ticks use the stored speed
  EXPECT_EQ(Channels[0].PortaTarget, 0);
}

TEST_F(EffectTest, TonePortamentoWithoutSpeedDoesNotMove) {
  // Speed 0 with no earlier speed leaves the period at 428 on every tick.
  Play({428, 1, 0, 0}, {856, 0, 0x3, 0x00});
  NextRow();
  EXPECT_EQ(Periods(5), (std::vector<int>{428, 428, 428, 428, 428, 428}));
}

TEST_F(EffectTest, GlissandoRoundsTheStepNotThePeriod) {
  Play({428, 1, 0xE, 0x31}, {400, 0, 0x3, 0x03});
  NextRow();
  player::SequencerTick();
  EXPECT_EQ(Channels[0].Period, 425);
  EXPECT_EQ(Voices[0].Step, StepOf(404));  // the first entry <= 425
}

TEST_F(EffectTest, ArpeggioOverTwoRows) {
  Play({428, 1, 0x0, 0x37}, {0, 0, 0x0, 0x37});
  // base 428, +3 = 360, +7 = 285; the second row's tick 0 keeps the +7.
  EXPECT_EQ(Steps(11), StepsOf({428, 360, 285, 428, 360, 285, 285, 360, 285, 428, 360, 285}));
  // The arpeggio changes only the voice's step. The channel's period is still the base 428.
  EXPECT_EQ(Channels[0].Period, 428);
}

TEST_F(EffectTest, ArpeggioPastTheTableReadsItsLastEntry) {
  Play({113, 1, 0x0, 0xFF}, {}, 15);
  player::SequencerTick();
  EXPECT_EQ(Voices[0].Step, StepOf(257));
}

TEST_F(EffectTest, EmptyCellUndoesPitchEffectsOnItsTicks) {
  Play({428, 1, 0x0, 0x37}, {});
  // Five ticks finish row 0, and its last tick leaves the +7 step.
  Ticks(5);
  NextRow();  // the row tick after an arpeggio keeps the last step
  EXPECT_EQ(Voices[0].Step, StepOf(285));
  // The first later tick of the empty row goes back to the step of the base period.
  player::SequencerTick();
  EXPECT_EQ(Voices[0].Step, StepOf(428));
}

TEST_F(EffectTest, VolumeSlideRaisesByFiveEachTickButTheRowTick) {
  Play({428, 1, 0xA, 0x5F}, {0, 0, 0xA, 0x5F});
  // With both nibbles set the slide goes up by 5. Row ticks (entries 0 and 6) keep the volume, and
  // 62 + 5 stops at 64.
  EXPECT_EQ(Volumes(11), (std::vector<int>{32, 37, 42, 47, 52, 57, 57, 62, 64, 64, 64, 64}));
  EXPECT_EQ(Voices[0].Level, 64);
}

TEST_F(EffectTest, VolumeSlideOffStopsEffectA) {
  // Set before Play so that the row tick already sees it.
  player::Settings.VolumeSlideOff = 1;
  Play({428, 1, 0xA, 0x0F});
  EXPECT_EQ(Volumes(5), (std::vector<int>{32, 32, 32, 32, 32, 32}));
}

TEST_F(EffectTest, VolumeSlideDownAndCombinedEffects) {
  Play({428, 1, 0xA, 0x0F});
  // A0F slides down by 15: 32, 17, 2, then 0 rather than below.
  EXPECT_EQ(Volumes(3), (std::vector<int>{32, 17, 2, 0}));
  module_ = TestModule();
  player::Settings.VolumeSlideOff = 1;  // effects 5 and 6 slide all the same
  Play({428, 1, 0x6, 0x02});
  EXPECT_EQ(Volumes(2), (std::vector<int>{32, 30, 28}));
}

TEST_F(EffectTest, SetVolumeCapsAt64AndAppliesTrackVolume) {
  Channels[0].TrackVolume = 128;
  module_.Sample(1, 200, 0, 32);
  module_.Cell(0, 0, 0, {428, 1, 0xC, 0x50});
  module_.Install();
  Channels[0].TrackVolume = 128;
  NextRow();
  EXPECT_EQ(Channels[0].Volume, 64);
  // C50 asks for 80, capped at 64. MixVolume scales that by track volume, 64 * 128 / 256 = 32,
  // while Level stays 64.
  EXPECT_EQ(Voices[0].MixVolume, 64 * 128 / 256);
  EXPECT_EQ(Voices[0].Level, 64);
}

// 9xx: where the voice is after the row tick and after 200 mixed samples.
struct OffsetCase {
  uint8_t parameter;
  uint16_t repeat_length;  // words; 0 = no loop
  uint16_t position;       // after the row tick
  uint16_t end;            // after the row tick
  bool heard_at_end;       // still sounding after 200 samples
};
class SampleOffsetTest : public EffectTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(SampleOffsetTest, OffsetOrEnd) {
  const OffsetCase& c = GetParam();
  // The loop starts at word 10 and lasts repeat_length words when that is non-zero.
  Play({428, 1, 0x9, c.parameter}, {}, 0, 0, 10, c.repeat_length);
  EXPECT_EQ(Voices[0].Position, c.position);
  EXPECT_EQ(Voices[0].End, c.end);
  player::MixOutput out;
  // 200 byte-addressed mono mix stages move the voice on through its sample.
  for (int i = 0; i < 200; ++i) player::MonoMixStage<player::Addressing::kByte>(out);
  const bool heard = Voices[0].Position <= Voices[0].End;
  EXPECT_EQ(heard, c.heard_at_end);
  if (c.repeat_length) {
    // A looping voice ends at or past byte 20, the loop start of 10 words.
    EXPECT_GE(Voices[0].Position, 20);  // inside the loop
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleOffsetTest,
                         ::testing::Values(OffsetCase{0x01, 0, 256, 394, true},   // inside the sample
                                           OffsetCase{0x02, 0, 0, 0, false},      // 512 >= end 394
                                           OffsetCase{0x02, 40, 0, 0, true},      // the loop takes over
                                           OffsetCase{0x00, 0, 0, 394, true}));  // no offset yet: 0 < end

TEST_F(EffectTest, SampleOffsetIsRemembered) {
  // A 9 effect with parameter 0 on row 1 reuses the earlier offset of 0x01, which is byte 256.
  Play({428, 1, 0x9, 0x01}, {428, 0, 0x9, 0x00});
  NextRow();
  EXPECT_EQ(Voices[0].Position, 256);
}

struct RetriggerCase {
  uint8_t parameter;
  bool note;
  std::vector<int> reset_ticks;
};
class RetriggerTest : public EffectTest, public ::testing::WithParamInterface<RetriggerCase> {};

// Position is set to 500 before every tick; a tick that leaves 0 restarted it.
TEST_P(RetriggerTest, RestartTicks) {
  const RetriggerCase& c = GetParam();
  // Row 1 has the E9 retrigger, with or without a note of its own.
  Play({428, 1, 0, 0}, {static_cast<uint16_t>(c.note ? 428 : 0), 0, 0xE, c.parameter});
  Ticks(5);  // to the end of row 0
  std::vector<int> resets;
  for (int tick = 0; tick < 6; ++tick) {
    Voices[0].Position = 500;
    player::SequencerTick();
    // Tick numbers are read from the sequencer's TickCounter after each tick.
    if (Voices[0].Position == 0) resets.push_back(Sequencer.TickCounter);
  }
  EXPECT_EQ(resets, c.reset_ticks);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetriggerTest,
                         ::testing::Values(RetriggerCase{0x90, false, {}}, RetriggerCase{0x93, false, {0, 3}},
                                           RetriggerCase{0x93, true, {0, 3}},  // 0: the note's own trigger
                                           RetriggerCase{0x92, false, {0, 2, 4}}));

TEST_F(EffectTest, NoteCut) {
  // EC0 cuts on the row tick itself, zeroing both the channel volume and the voice's mix volume.
  Play({428, 1, 0xE, 0xC0});
  EXPECT_EQ(Channels[0].Volume, 0);
  EXPECT_EQ(Voices[0].MixVolume, 0);
  module_ = TestModule();
  // EC3 cuts on tick 3.
  Play({428, 1, 0xE, 0xC3});
  EXPECT_EQ(Volumes(5), (std::vector<int>{32, 32, 32, 0, 0, 0}));
  module_ = TestModule();
  // EC9 lies beyond the ticks of the row, so the volume never changes.
  Play({428, 1, 0xE, 0xC9});
  EXPECT_EQ(Volumes(5), (std::vector<int>{32, 32, 32, 32, 32, 32}));
}

TEST_F(EffectTest, NoteDelayStartsTheNoteOnItsTick) {
  // ED2 keeps the voice parked at its End until tick 2, when it starts at 0.
  Play({428, 1, 0xE, 0xD2});
  const uint16_t end = Voices[0].End;
  EXPECT_EQ(Record(3, [] { return static_cast<int>(Voices[0].Position); }), (std::vector<int>{end, end, 0, 0}));
}

struct DelayCase {
  uint16_t repeat_length;
  bool heard;
};
class LongNoteDelayTest : public EffectTest, public ::testing::WithParamInterface<DelayCase> {};

// ED beyond the speed never starts the note: the voice stays parked at its
// end, plays its last bytes, then its loop or nothing.
TEST_P(LongNoteDelayTest, NeverStarts) {
  // Row 0 runs out before tick 7, so the note is never started.
  Play({428, 1, 0xE, 0xD7}, {}, 0, 0, 10, GetParam().repeat_length);
  Ticks(5);
  EXPECT_EQ(Voices[0].Position, Voices[0].End);
  player::MixOutput out;
  // After 50 samples a looping voice is still inside its data. Without a loop it has gone past
  // End.
  for (int i = 0; i < 50; ++i) player::MonoMixStage<player::Addressing::kByte>(out);
  EXPECT_EQ(Voices[0].Position <= Voices[0].End, GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongNoteDelayTest, ::testing::Values(DelayCase{0, false}, DelayCase{20, true}));

struct WaveCase {
  uint8_t wave_control;
  std::vector<int> values;  // ticks 1..10
};
class VibratoWaveTest : public EffectTest, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(VibratoWaveTest, PeriodsOfTheStep) {
  // E4x chooses the vibrato waveform, and the speed argument of 11 makes row 0 last 11 ticks.
  Play({428, 1, 0xE, static_cast<uint8_t>(0x40 | GetParam().wave_control)}, {}, 0, 11);
  Channels[0].Cell[2] = 0x04;  // continue the row as vibrato 48
  Channels[0].Cell[3] = 0x48;
  std::vector<int> steps = Steps(10);
  // The row-tick value is dropped so that only ticks 1 to 10 are compared.
  steps.erase(steps.begin());
  EXPECT_EQ(steps, StepsOf(GetParam().values));
  // Vibrato moves only the step. The channel period stays 428.
  EXPECT_EQ(Channels[0].Period, 428);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VibratoWaveTest,
    ::testing::Values(WaveCase{0, {428, 422, 417, 414, 413, 414, 417, 422, 428, 434}},   // sine
                      WaveCase{1, {413, 415, 417, 419, 421, 423, 425, 427, 428, 430}},   // ramp
                      WaveCase{2, {413, 413, 413, 413, 413, 413, 413, 413, 443, 443}},   // square
                      WaveCase{3, {413, 413, 413, 413, 413, 413, 413, 413, 443, 443}}));

class TremoloWaveTest : public EffectTest, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(TremoloWaveTest, LevelsOfTheTicks) {
  // E7x chooses the tremolo waveform. The cells are then rewritten as effect 7 with parameter
  // 0x48.
  Play({428, 1, 0xE, static_cast<uint8_t>(0x70 | GetParam().wave_control)}, {}, 0, 11);
  Channels[0].Cell[2] = 0x07;
  Channels[0].Cell[3] = 0x48;
  std::vector<int> levels = Record(10, [] { return static_cast<int>(Voices[0].Level); });
  levels.erase(levels.begin());
  EXPECT_EQ(levels, GetParam().values);
  // Tremolo changes only the voice level. The channel volume stays at 32.
  EXPECT_EQ(Channels[0].Volume, 32);
}

INSTANTIATE_TEST_SUITE_P(Cases, TremoloWaveTest,
                         ::testing::Values(WaveCase{0, {32, 20, 10, 3, 1, 3, 10, 20, 32, 44}},
                                           WaveCase{1, {1, 5, 9, 13, 17, 21, 25, 29, 32, 36}}));

struct PhaseCase {
  uint8_t wave_control;
  uint8_t vibrato_position;
  uint8_t tremolo_position;
};
class PhaseResetTest : public EffectTest, public ::testing::WithParamInterface<PhaseCase> {};

// With WaveControl bit 0x04 a new note resets the vibrato position to 0, and with 0x40 the tremolo
// position. The value 0x33 has neither bit, so both positions stay.
TEST_P(PhaseResetTest, ANewNoteResetsOnlyWithTheFlag) {
  module_.Sample(1, 200, 0, 32);
  module_.Cell(0, 0, 0, {428, 1, 0, 0});
  module_.Install();
  Channels[0].WaveControl = GetParam().wave_control;
  Channels[0].VibratoPosition = 40;
  Channels[0].TremoloPosition = 80;
  NextRow();
  EXPECT_EQ(Channels[0].VibratoPosition, GetParam().vibrato_position);
  EXPECT_EQ(Channels[0].TremoloPosition, GetParam().tremolo_position);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhaseResetTest,
                         ::testing::Values(PhaseCase{0x00, 40, 80}, PhaseCase{0x04, 0, 80}, PhaseCase{0x40, 40, 0},
                                           PhaseCase{0x44, 0, 0}, PhaseCase{0x33, 40, 80}));

TEST_F(EffectTest, WaveformCommandsSetTheirNibbles) {
  // E46 sets the low nibble to 6. E75 then sets the high nibble to 5 and keeps the 6, giving 0x56.
  Play({0, 0, 0xE, 0x46}, {0, 0, 0xE, 0x75});
  EXPECT_EQ(Channels[0].WaveControl, 0x06);
  NextRow();
  EXPECT_EQ(Channels[0].WaveControl, 0x56);
}

TEST_F(EffectTest, FineVolumeSlides) {
  // EA9 adds 9 on the row tick only (32 to 41). The next row's EBF takes away 15, giving 26.
  Play({428, 1, 0xE, 0xA9}, {0, 0, 0xE, 0xBF});
  EXPECT_EQ(Volumes(5), (std::vector<int>{41, 41, 41, 41, 41, 41}));
  NextRow();
  EXPECT_EQ(Channels[0].Volume, 26);
}

}  // namespace
}  // namespace sequencer_test
