// The output stages: the speaker's count table, each stage's port writes with
// the ports filled in at start, and what the host hears of each device.
#include "player/output_stages.h"

#include <gtest/gtest.h>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/settings.h"
#include "player/devices.h"
#include "player/state.h"
#include "tests/support/sound_machine.h"

namespace {

using Lines = std::vector<std::string>;

// The first parallel port has a DAC, the second a DAC and the third nothing. The tests below show
// the Sound Blaster's ports derived from 0x220.
class OutputStages : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetSoundMachine(
        {0x220, {pc::ParallelDevice::kDac, pc::ParallelDevice::kDac, pc::ParallelDevice::kNone}});
  }
  void TearDown() override {
    pc::SetMachineSettings({});
    pc::ResetMachine();
  }
};

TEST(SpeakerCountTable, FallsAsTheSampleRises) {
  struct Case {
    int first;
    int last;
    // No run uses −1; every run gives the count of all its values.
    int count;  // of the first; -1 = one less per step from `first`'s count
  } runs[] = {{-128, -119, 64}, {-118, -107, 63}, {-106, -97, 62}, {-96, -88, 61}, {-87, -78, 60}, {-77, -68, 59},
              {-67, -58, 58},   {-57, -48, 57},   {-47, -40, 56},  {-39, -35, 55}, {-34, -31, 54}, {-30, -27, 53},
              {-26, -24, 52},   {-23, -22, 51},   {-21, -20, 50},  {-19, -18, 49}, {-17, -16, 48}, {15, 16, 17},
              {17, 18, 16},     {19, 20, 15},     {21, 22, 14},    {23, 25, 13},   {26, 29, 12},   {30, 33, 11},
              {34, 38, 10},     {39, 47, 9},      {48, 59, 8},     {60, 66, 7},    {67, 77, 6},    {78, 87, 5},
              {88, 97, 4},      {98, 107, 3},     {108, 116, 2},   {117, 127, 1}};
  for (const auto& run : runs) {
    for (int a = run.first; a <= run.last; ++a) {
      // The cast indexes the table by the sample's byte, so −128..−1 become 128..255.
      EXPECT_EQ(player::SpeakerCountTable[static_cast<uint8_t>(a)], run.count) << a;
    }
  }
  // Near silence the count is 32 − sample: −15 gives 47, 0 gives 32 and 14 gives 18. 15 and 16
  // continue at 17, and the ends flatten: −128..−119 give 64 and 117..127 give 1.
  for (int a = -15; a <= 14; ++a) EXPECT_EQ(player::SpeakerCountTable[static_cast<uint8_t>(a)], 32 - a) << a;
  EXPECT_EQ(player::SpeakerCountTable[0], 32);
}

// Captureless lambdas convert to plain function pointers. The DAC stages write sample + 128, so
// −128 becomes 00, 0 becomes 80, −1 becomes 7F and 1 becomes 81. The speaker writes the table's
// count: 0 gives 20 and 127 gives 01. The Sound Blaster checks 0x22C, 0x220 + 0xC, before each
// write, and −64 becomes 40.
TEST_F(OutputStages, EachStageWritesItsPorts) {
  struct Case {
    uint8_t row;
    void (*write)();
    Lines expected;
  } cases[] = {
      {0, [] { player::SpeakerStage::Output(0); }, {"out 42 20"}},
      {15, [] { player::SpeakerStage::Output(127); }, {"out 42 01"}},
      {1, [] { player::SingleDacStage::Output(-128); }, {"out 378 00"}},
      {2, [] { player::SingleDacStage::Output(127); }, {"out 278 FF"}},
      {5, [] { player::TwoDacsMonoStage::Output(0); }, {"out 378 80", "out 278 80"}},
      {4, [] { player::TwoDacsStereoStage::Output(-1, 1); }, {"out 378 7F", "out 278 81"}},
      {11, [] { player::SoundSourceStage::Output(16); }, {"out 378 90", "out 37A 0C", "out 37A 04"}},
      {7, [] { player::SoundBlasterStage::Prologue(); }, {"in 22C 7F", "out 22C 10"}},
      {7, [] { player::SoundBlasterStage::Output(-64); }, {"in 22C 7F", "out 22C 40"}},
  };
  for (const auto& c : cases) {
    // Each row's ports are filled before the log starts, so only the stage's own accesses are
    // logged.
    player::FillOutputPorts(player::DeviceTable[c.row]);
    pc::StartPortLog();
    c.write();
    EXPECT_EQ(testing_support::PortLogLines(pc::StopPortLog()), c.expected) << "row " << int{c.row};
  }
}

TEST_F(OutputStages, StereoOn1StrobesEachChannelIntoItsLatch) {
  testing_support::ResetSoundMachine(
      {0, {pc::ParallelDevice::kStereoOn1, pc::ParallelDevice::kNone, pc::ParallelDevice::kNone}});
  player::FillOutputPorts(player::DeviceTable[10]);
  pc::StartPortLog();
  // Each channel's byte goes to 0x378, then is strobed on 0x37A with 01 for left or 02 for right
  // and released with 00. The device ends up holding 0 and 255.
  player::StereoOn1Stage::Output(-128, 127);
  EXPECT_EQ(testing_support::PortLogLines(pc::StopPortLog()),
            (Lines{"out 378 00", "out 37A 01", "out 37A 00", "out 378 FF", "out 37A 02", "out 37A 00"}));
  EXPECT_EQ(pc::SoundSourceAt(0x378)->Level(), (pc::AudioFrame{0, 255}));
}

TEST_F(OutputStages, SoundSourceStartAndStopWrites) {
  // This runs before logging begins.
  player::SoundSourceStop();
  pc::StartPortLog();
  // With no Sound Source started, this stop writes nothing to the log.
  player::SoundSourceStop();  // no Sound Source started yet: nothing
  player::FillOutputPorts(player::DeviceTable[12]);
  EXPECT_EQ(pc::PortIn(0x27A), 0x04);
  // Filling any other row keeps 0x27A as the stop port that row 12 set.
  player::FillOutputPorts(player::DeviceTable[1]);  // other rows keep the remembered port
  player::SoundSourceStop();
  EXPECT_EQ(pc::PortIn(0x27A), 0x0C);
  // The two reads are the test's own PortIn calls, which show 04 after the start and 0C after the
  // stop.
  EXPECT_EQ(testing_support::PortLogLines(pc::StopPortLog()), (Lines{"out 27A 04", "in 27A 04", "out 27A 0C", "in 27A 0C"}));
  EXPECT_EQ(player::SoundSourceStopPort, 0x27A);
}

TEST_F(OutputStages, WhatTheHostHearsOfEachRow) {
  struct Case {
    uint8_t row;
    pc::ListenKind kind;
    uint16_t port;
    uint16_t second_port;
  } cases[] = {
      {0, pc::ListenKind::kSpeaker, 0, 0},      {15, pc::ListenKind::kSpeaker, 0, 0},
      {1, pc::ListenKind::kMono, 0x378, 0},     {2, pc::ListenKind::kMono, 0x278, 0},
      {4, pc::ListenKind::kPair, 0x378, 0x278}, {5, pc::ListenKind::kMono, 0x378, 0},
      {7, pc::ListenKind::kMono, 0x220, 0},     {11, pc::ListenKind::kMono, 0x378, 0},
  };
  // Row 5 drives two DACs with one signal but is heard as mono on 0x378 alone. Row 4 is heard as a
  // pair, and the speaker rows use no port.
  for (const auto& c : cases) {
    pc::Listening l = player::ListeningFor(player::DeviceTable[c.row]);
    EXPECT_EQ(l.kind, c.kind) << int{c.row};
    EXPECT_EQ(l.port, c.port) << int{c.row};
    EXPECT_EQ(l.second_port, c.second_port) << int{c.row};
  }
}

}  // namespace
