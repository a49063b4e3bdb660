/*
 * Writes each mixed sample to the output device's ports. FillOutputPorts sets StagePorts once per
 * start from the device row, so it must run before any stage's Output. For the Sound Source it
 * also makes the idle write and records the stop port that SoundSourceStop uses. The speaker stage
 * instead writes a timer count from SpeakerCountTable, which is built at static initialisation
 * from kRuns.
 */
#include "player/output_stages.h"

#include "pc/ports.h"
#include "pc/sound_devices.h"
#include "pc/timer.h"
#include "player/devices.h"

namespace player {
namespace {

constexpr uint8_t kSoundSourceIdle = 0x04;    // initialise line set, select-input clear
constexpr uint8_t kSoundSourceStrobe = 0x0C;  // both set
constexpr uint8_t kDirectOutput = 0x10;

// Counts for A = 0..127 fall from 32 to 1; for A = -128..-1 from 64 to 33.
// The runs of equal counts: {first A of the run, count}.
struct Run {
  int first;
  uint8_t count;
};
// Keep the runs sorted by first: the lookup keeps the last run whose first is <= a. For a = 20,
// the runs from 15, 17 and 19 all match, so the count is 15.
constexpr Run kRuns[] = {
    {-128, 64}, {-118, 63}, {-106, 62}, {-96, 61}, {-87, 60}, {-77, 59}, {-67, 58}, {-57, 57}, {-47, 56},
    {-39, 55},  {-34, 54},  {-30, 53},  {-26, 52}, {-23, 51}, {-21, 50}, {-19, 49}, {-17, 48}, {15, 17},
    {17, 16},   {19, 15},   {21, 14},   {23, 13},  {26, 12},  {30, 11},  {34, 10},  {39, 9},   {48, 8},
    {60, 7},    {67, 6},    {78, 5},    {88, 4},   {98, 3},   {108, 2},  {117, 1},
};

constexpr std::array<uint8_t, 256> BuildSpeakerCounts() {
  std::array<uint8_t, 256> table{};
  for (int a = -128; a < 128; ++a) {
    int count = 0;
    // Values from -15 to 14 skip the runs and use the formula. Outside that range a falls in a
    // run, for example -16 gives 48 and 15 gives 17.
    if (a >= -15 && a < 15) {
      count = 32 - a;  // -15..-1 give 47..33, 0 gives 32, 1..14 give 31..18
    } else {
      for (const Run& run : kRuns) {
        if (a >= run.first) count = run.count;
      }
    }
    // The cast gives the two's-complement byte, so a = -1 lands at index 255 and the table is read
    // with the sample's byte.
    table[static_cast<uint8_t>(a)] = static_cast<uint8_t>(count);
  }
  return table;
}

void WaitForDsp() {
  // Polls until bit 7 clears or kDspReadyPolls reads have passed. The caller writes in either
  // case.
  for (int i = 0; i < kDspReadyPolls && (pc::PortIn(StagePorts.first) & 0x80); ++i) {
  }
}

}  // namespace

const std::array<uint8_t, 256> SpeakerCountTable = BuildSpeakerCounts();
OutputPorts StagePorts{};
uint16_t SoundSourceStopPort = 0;

void FillOutputPorts(const DeviceEntry& entry) {
  // control is always FirstPort plus the parallel control offset; only the Sound Blaster replaces
  // first, with its DSP write port.
  StagePorts = {entry.FirstPort, entry.SecondPort, static_cast<uint16_t>(entry.FirstPort + pc::kParallelControl)};
  switch (entry.PortSetupKind) {
    case kSetupSoundBlaster: StagePorts.first = static_cast<uint16_t>(entry.FirstPort + pc::kDspWrite); break;
    case kSetupSoundSource:
      SoundSourceStopPort = StagePorts.control;
      pc::PortOut(StagePorts.control, kSoundSourceIdle);
      break;
    default: break;
  }
}

void SoundSourceStop() {
  if (SoundSourceStopPort) pc::PortOut(SoundSourceStopPort, kSoundSourceStrobe);
}

pc::Listening ListeningFor(const DeviceEntry& entry) {
  switch (entry.PortSetupKind) {
    case kSetupNone: return {pc::ListenKind::kSpeaker, 0, 0};
    case kSetupSoundBlaster:
    case kSetupOneDac:
    case kSetupSoundSource: return {pc::ListenKind::kMono, entry.FirstPort, 0};
    case kSetupTwoDacsMono: return {pc::ListenKind::kMono, entry.FirstPort, 0};
    case kSetupTwoDacsStereo: return {pc::ListenKind::kPair, entry.FirstPort, entry.SecondPort};
    case kSetupStereoOn1: return {pc::ListenKind::kStereo, entry.FirstPort, 0};
    default: return {};
  }
}

// Indexed by the sample's byte, matching the table's layout.
void SpeakerStage::Output(int8_t a) { pc::PortOut(pc::kTimerChannel2Port, SpeakerCountTable[static_cast<uint8_t>(a)]); }

void SingleDacStage::Output(int8_t a) { pc::PortOut(StagePorts.first, Unsigned(a)); }

void TwoDacsMonoStage::Output(int8_t a) {
  pc::PortOut(StagePorts.first, Unsigned(a));
  pc::PortOut(StagePorts.second, Unsigned(a));
}

void TwoDacsStereoStage::Output(int8_t a, int8_t b) {
  pc::PortOut(StagePorts.first, Unsigned(a));
  pc::PortOut(StagePorts.second, Unsigned(b));
}

void StereoOn1Stage::Output(int8_t a, int8_t b) {
  pc::PortOut(StagePorts.first, Unsigned(a));
  // The first sample is followed by a pulse on control bit 0 and the second by a pulse on bit 1;
  // each bit is set and then cleared.
  pc::PortOut(StagePorts.control, 0x01);
  pc::PortOut(StagePorts.control, 0x00);
  pc::PortOut(StagePorts.first, Unsigned(b));
  pc::PortOut(StagePorts.control, 0x02);
  pc::PortOut(StagePorts.control, 0x00);
}

void SoundSourceStage::Output(int8_t a) {
  pc::PortOut(StagePorts.first, Unsigned(a));
  // Strobe, then back to idle, so the next sample's strobe is again a change.
  pc::PortOut(StagePorts.control, kSoundSourceStrobe);
  pc::PortOut(StagePorts.control, kSoundSourceIdle);
}

void SoundBlasterStage::Prologue() {
  WaitForDsp();
  // Output waits for the DSP again before each data byte.
  pc::PortOut(StagePorts.first, kDirectOutput);
}

void SoundBlasterStage::Output(int8_t a) {
  WaitForDsp();
  pc::PortOut(StagePorts.first, Unsigned(a));
}

}  // namespace player
