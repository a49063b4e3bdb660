#include "player/mixer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/player/module_fixture.h"

namespace {

using player::Addressing;
using player::Layout;
using player::MixOutput;
using player::MixVoice;
using player::Voices;

class MixerTest : public player_testing::PlayerTest {
 protected:
  // A voice over `data`, stepping `step` (8.8) from position 0.
  MixVoice& Start(int index, const std::vector<uint8_t>& data, uint16_t end, uint16_t step, int8_t volume = 63) {
    MixVoice& voice = Voices[index];
    voice.Position = 0;
    voice.Fraction = 0;
    voice.End = end;
    voice.Step = step;
    voice.MixVolume = volume;
    voice.DataLast = static_cast<uint32_t>(data.size() - 1);
    voice.Data = data.data();
    return voice;
  }
};

std::vector<uint8_t> Ramp(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 16);
  return data;
}

int8_t Mono() {
  MixOutput out;
  player::MonoMixStage<Addressing::kByte>(out);
  return out.A;
}

TEST_F(MixerTest, TheFirstBytePlayedIsAtPositionStep) {
  std::vector<uint8_t> data = Ramp(64);
  MixVoice& voice = Start(0, data, 60, 0x0380, 64);  // 3.5 bytes per sample
  EXPECT_EQ(Mono(), 3 * 16 * 64 / 256);
  EXPECT_EQ(voice.Position, 3);
  EXPECT_EQ(voice.Fraction, 0x80);
  Mono();
  EXPECT_EQ(voice.Position, 7);  // 3 + 3 + the carry
  EXPECT_EQ(voice.Fraction, 0);
}

TEST_F(MixerTest, ALoopWrapDropsTheOvershoot) {
  std::vector<uint8_t> data = Ramp(64);
  MixVoice& voice = Start(0, data, 10, 0x0500);
  voice.LoopStart = 4;
  voice.LoopEnd = 20;
  voice.Position = 9;
  Mono();
  EXPECT_EQ(voice.Position, 14);  // past End: wraps on the next sample
  Mono();
  EXPECT_EQ(voice.Position, 9);  // LoopStart + 5, not 14 + 5 - 10
  EXPECT_EQ(voice.End, 20);
}

TEST_F(MixerTest, ANonLoopingVoiceFallsSilentAndStaysSo) {
  std::vector<uint8_t> data(32, 100);
  MixVoice& voice = Start(0, data, 4, 0x0300);
  EXPECT_NE(Mono(), 0);
  EXPECT_NE(Mono(), 0);  // position 6: past End, heard once
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Mono(), 0);
  EXPECT_EQ(voice.Position, 6);
}

TEST_F(MixerTest, PeriodZeroRepeatsOneByte) {
  EXPECT_EQ(player::ComputeStep(0), 0);
  std::vector<uint8_t> data = Ramp(16);
  data[0] = 0x80;  // -128
  MixVoice& voice = Start(0, data, 10, player::ComputeStep(0), 32);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Mono(), -16);
  EXPECT_EQ(voice.Position, 0);
}

TEST_F(MixerTest, ComputeStepGivesKnownSteps) {
  // The step constants of 10,000 Hz (timer divisor 119): 91,392 for byte
  // addressing, 45,696 for word addressing. Steps are 8.8 fixed point.
  struct Case {
    uint32_t constant;
    uint16_t period;
    uint16_t step;
  } cases[] = {
      {91392, 428, 213},     // C-2: 0.83 bytes an output sample
      {91392, 856, 106},     // C-1, an octave down: half the step, rounded down
      {91392, 113, 808},     // B-3, the highest note of the period table
      {91392, 2, 45696},     // period 2: 45,696 still fits in 16 bits
      {91392, 1, 0xFFFF},    // 91,392 does not fit in 16 bits: held at FFFFh
      {45696, 428, 106},     // word addressing: half the byte step
      {45696, 0, 0},         // no period, no movement
  };
  for (const Case& c : cases) {
    player::Timing.StepConstant = c.constant;
    EXPECT_EQ(player::ComputeStep(c.period), c.step) << c.constant << " / " << c.period;
  }
}

struct FullScaleCase {
  uint8_t sample;
  int8_t mono;
  int8_t stereo;
};

class FullScale : public MixerTest, public testing::WithParamInterface<FullScaleCase> {};

TEST_P(FullScale, FourVoicesAtVolume63DoNotOverflow) {
  std::vector<uint8_t> data(16, GetParam().sample);
  for (int i = 0; i < 4; ++i) Start(i, data, 10, 0x0100, 63);
  EXPECT_EQ(Mono(), GetParam().mono);
  for (int i = 0; i < 4; ++i) Start(i, data, 10, 0x0100, 63);
  MixOutput out;
  player::StereoMixStage<Addressing::kByte>(out);
  EXPECT_EQ(out.A, GetParam().stereo);
  EXPECT_EQ(out.B, GetParam().stereo);
}

INSTANTIATE_TEST_SUITE_P(Mixer, FullScale,
                         testing::Values(FullScaleCase{0x7F, 124, 124}, FullScaleCase{0x80, -128, -126}));

TEST_F(MixerTest, StereoPutsVoicesZeroAndThreeLeft) {
  std::vector<uint8_t> loud(16, 0x40);
  Start(0, loud, 10, 0x0100, 32);
  Start(2, loud, 10, 0x0100, 16);
  MixOutput out;
  player::StereoMixStage<Addressing::kByte>(out);
  EXPECT_EQ(out.A, 2 * 64 * 32 / 256);
  EXPECT_EQ(out.B, 2 * 64 * 16 / 256);
}

TEST_F(MixerTest, TheFifthVoiceHalvesTheMusic) {
  std::vector<uint8_t> music(16, 0x7F);
  std::vector<uint8_t> sound(16, 0xC0);  // -64
  Start(0, music, 10, 0x0100, 63);
  Start(player::kFifthVoice, sound, 2, 0x0100);
  MixOutput out;
  auto mix = [&] {
    player::MixStage<Layout::kStereo, Addressing::kByte>(out);
    player::FifthVoiceStage<Layout::kStereo, Addressing::kByte>(out);
  };
  mix();
  EXPECT_EQ(out.A, (62 >> 1) + (-64 >> 1));
  EXPECT_EQ(out.B, -64 >> 1);
  mix();
  mix();  // the sound reaches position 3, past its End
  mix();
  EXPECT_EQ(out.A, 62);
  EXPECT_EQ(out.B, 0);
  EXPECT_EQ(player::FifthVoice.Data.Load(), nullptr);
}

TEST_F(MixerTest, WordAddressingPlaysAcrossTheFirst64KiB) {
  std::vector<uint8_t> data(80000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3 + (i >> 16));
  MixVoice& voice = Start(0, data, 39997, 0x0080, 64);
  voice.Position = 32767;
  voice.Fraction = 0x80;
  MixOutput out;
  player::MonoMixStage<Addressing::kWord>(out);  // word 32768, first half
  EXPECT_EQ(out.A, static_cast<int8_t>(data[65536]) * 64 >> 8);
  player::MonoMixStage<Addressing::kWord>(out);  // second half
  EXPECT_EQ(out.A, static_cast<int8_t>(data[65537]) * 64 >> 8);
  EXPECT_EQ(voice.Position, 32768);
}

// Positions and loop points that lie past the block are read at its last
// byte; ASan sees any read beyond the vector.
TEST_F(MixerTest, LyingPositionsNeverReadOutsideTheBlock) {
  for (Addressing mode : {Addressing::kByte, Addressing::kWord}) {
    std::vector<uint8_t> data(32, 0x10);
    data.back() = 0x7E;
    MixVoice& voice = Start(0, data, 0xFFFD, 0xFFFF, 64);
    voice.LoopStart = 0xFFF0;
    voice.LoopEnd = 0xFFFE;
    for (int i = 0; i < 600; ++i) {
      MixOutput out;
      if (mode == Addressing::kByte) {
        player::MonoMixStage<Addressing::kByte>(out);
      } else {
        player::MonoMixStage<Addressing::kWord>(out);
      }
      ASSERT_TRUE(out.A == 0x7E * 64 / 256 || out.A == 0x10 * 64 / 256) << i;
    }
  }
}

}  // namespace
