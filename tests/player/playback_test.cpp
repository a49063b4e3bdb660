// Start and stop of playback: the port sequences per device kind, the timer
// and vector left behind, the DOS clock, and what the host hears meanwhile.
#include "player/playback.h"

#include <gtest/gtest.h>

#include "pc/bios_data.h"
#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/settings.h"
#include "pc/sound.h"
#include "pc/time_of_day.h"
#include "pc/timer.h"
#include "player/devices.h"
#include "player/sequencer.h"
#include "player/player.h"
#include "player/state.h"
#include "tests/player/module_fixture.h"
#include "tests/support/sound_machine.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Collects what a recording would get.
struct Recording : pc::SoundSink {
  // Stores the rate and channel count the host stream is opened with and counts the openings; each
  // Start/Stop pair is expected to give exactly one Begin and one End.
  void Begin(uint32_t rate, int ch) override {
    rate_hz = rate;
    channels = ch;
    ++starts;
  }
  // Appends every delivered frame in order, so the last element is what the device put out just
  // before the stop and the size measures how many samples reached the host.
  void Frames(const pc::AudioFrame* f, size_t n) override { frames.insert(frames.end(), f, f + n); }
  void End() override { ++ends; }
  uint32_t rate_hz = 0;
  int channels = 0;
  int starts = 0;
  int ends = 0;
  std::vector<pc::AudioFrame> frames;
};

// Each test gets a freshly reset machine with DACs on the first two parallel ports and the
// recording as sink; TearDown detaches the sink before the shutdown runs, so nothing reaches a
// recording that is about to be destroyed.
class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetSoundMachine(
        {0x220, {pc::ParallelDevice::kDac, pc::ParallelDevice::kDac, pc::ParallelDevice::kNone}});
    pc::SetSoundSink(&recording);
  }
  void TearDown() override {
    pc::SetSoundSink(nullptr);
    pc::RunShutdown();
    pc::SetMachineSettings({});
    pc::ResetMachine();
  }
  // The rate has to be in Settings before ResetSequencer, which derives the timer divisor and tick
  // lengths from it; StartPlayback then programs the timer from those values.
  static void Start(uint8_t device, uint16_t rate) {
    player::Settings.OutputDevice = device;
    player::Settings.SampleRate = rate;
    player::ResetSequencer();
    player::StartPlayback();
  }
  // StopPlayback is called with the sequencer already halted.
  static void Stop() {
    player::Sequencer.SequencerHalted = 1;  // as ModStop does first
    player::StopPlayback();
  }
  Recording recording;
};

// The start sequence masks every interrupt and sets timer 0 to mode 2 with 0x3B = 59, the 20,000
// Hz divisor. It puts timer 2 in mode 0 with a low-byte count, sets bits 0 and 1 of port 61, then
// restores the saved mask B8. Stop reverses this: timer 0 gets the full-count divisor 0 and timer
// 2 goes back to mode 3 with 0x0533 = 1331. Only rows 11 and 12 add writes to a parallel control
// port around this.
TEST_F(Playback, StartAndStopPortSequencesPerDeviceKind) {
  const Lines start = {"in 21 B8",  "out 21 FF", "out 43 34", "out 40 3B", "out 40 00",
                       "out 43 90", "in 61 00",  "out 61 03", "out 21 B8"};
  const Lines stop = {"out 21 FF", "in 61 03",  "out 61 00", "out 43 34", "out 40 00",
                      "out 40 00", "out 43 B6", "out 42 33", "out 42 05", "out 21 B8"};
  struct Case {
    uint8_t row;
    Lines before_start;
    Lines after_stop;
  } cases[] = {
      {0, {}, {}},   {1, {}, {}}, {2, {}, {}},
      {4, {}, {}},   {5, {}, {}}, {7, {}, {}},
      {11, {"out 37A 04"}, {"out 37A 0C"}}, {12, {"out 27A 04"}, {"out 27A 0C"}},
  };
  for (const auto& c : cases) {
    pc::StartPortLog();
    Start(c.row, 20000);
    Lines expected = c.before_start;
    expected.insert(expected.end(), start.begin(), start.end());
    EXPECT_EQ(testing_support::PortLogLines(pc::StopPortLog()), expected) << "start, row " << int{c.row};
    // While playing, the timer vector points at the player's handler rather than the BIOS one.
    EXPECT_NE(pc::GetInterruptVector(pc::kTimerVector), &pc::BiosTimerHandler);
    EXPECT_EQ(player::Sequencer.SequencerHalted, 0);

    pc::StartPortLog();
    Stop();
    expected = stop;
    expected.insert(expected.end(), c.after_stop.begin(), c.after_stop.end());
    EXPECT_EQ(testing_support::PortLogLines(pc::StopPortLog()), expected) << "stop, row " << int{c.row};
    EXPECT_EQ(pc::GetInterruptVector(pc::kTimerVector), &pc::BiosTimerHandler);
  }
}

// 1193182 / 10000 truncates to 119. After the stop, a divisor written as 0 reads back as the full
// count 65536, and the speaker channel is left in mode 3 with count 1331 and its gate bits
// cleared.
TEST_F(Playback, StopLeavesTheTimerAsTheBiosHadIt) {
  Start(0, 10000);
  EXPECT_EQ(pc::TimerDivisor(), 119u);
  EXPECT_EQ(pc::SpeakerTimer().mode, 0);
  EXPECT_EQ(pc::SpeakerTimer().gate_port & 3, 3);
  pc::Wait(200'000);
  Stop();
  EXPECT_EQ(pc::TimerDivisor(), 65536u);
  EXPECT_EQ(pc::SpeakerTimer().mode, 3);
  EXPECT_EQ(pc::SpeakerTimer().count, 1331);
  EXPECT_EQ(pc::SpeakerTimer().gate_port & 3, 0);
  EXPECT_EQ(pc::InterruptMask(), 0xB8);
  EXPECT_EQ(player::Sequencer.SequencerHalted, 1);
}

TEST_F(Playback, OnlyTheLowByteOfTheDivisorReachesTheTimer) {
  Start(1, 4000);  // 1193182 / 4000 = 298: the timer gets 42
  // Timing keeps the full 298; only the byte written to port 40 is cut, 298 = 0x12A giving 0x2A.
  EXPECT_EQ(player::Timing.TimerDivisor, 298);
  EXPECT_EQ(pc::TimerDivisor(), 42u);
  Stop();
}

TEST_F(Playback, AFailedFirstLoadLeavesTheTimerAlone) {
  pc::StartPortLog();
  player::StopPlayback();  // SequencerHalted is still 0
  // With no playback before it, the restore writes no port at all.
  EXPECT_TRUE(pc::StopPortLog().empty());
  EXPECT_EQ(pc::GetInterruptVector(pc::kTimerVector), &pc::BiosTimerHandler);
  // After an earlier playback the same restore runs again, writing back the same.
  Start(1, 10000);
  Stop();
  pc::StartPortLog();
  player::StopPlayback();
  // The ten writes are the same stop sequence the port-sequence test lists.
  EXPECT_EQ(testing_support::PortLogLines(pc::StopPortLog()).size(), 10u);
  EXPECT_EQ(pc::GetInterruptVector(pc::kTimerVector), &pc::BiosTimerHandler);
  EXPECT_EQ(pc::InterruptMask(), 0xB8);
}

TEST_F(Playback, StopSetsTheDosTimeFromTheRealTimeClock) {
  Start(1, 10000);
  pc::Wait(7'250'000);
  pc::DosTime drifted = pc::DosGetTime();
  Stop();
  // The DOS time after the stop comes from the real-time clock and not from the count kept during
  // playback, which is why it differs from the time read just before.
  EXPECT_EQ(pc::DosGetTime(), (pc::DosTime{10, 0, 7, 0}));
  EXPECT_NE(drifted, pc::DosGetTime());

  pc::SetRealTimeClockPresent(false);  // a clock that cannot be read sets nothing
  pc::DosSetTime({1, 2, 3, 4});
  player::StopPlayback();
  EXPECT_EQ(pc::DosGetTime(), (pc::DosTime{1, 2, 3, 4}));
}

// rate_hz is the rate the timer really runs at, 1193182 over the truncated divisor: 20000 gives
// 59, and 1193182 / 59 = 20223.4, which shows as 20223. Over Wait(100'000) about a tenth of that
// many frames arrive.
TEST_F(Playback, TheHostHearsTheDeviceFromStartToStop) {
  struct Case {
    uint8_t row;
    uint16_t rate;
    uint32_t rate_hz;
    int channels;
    pc::AudioFrame silence;  // a zero sample; on the speaker count 32 of 74 clocks low
  } cases[] = {
      {1, 20000, 20223, 1, {128, 128}}, {4, 10000, 10027, 2, {128, 128}}, {0, 16000, 16124, 1, {145, 145}},
      {7, 12000, 12052, 1, {128, 128}}, {11, 14000, 14037, 1, {128, 128}},
  };
  for (const auto& c : cases) {
    // Clears the counters and frames between cases while the sink pointer stays on the same
    // object.
    recording = {};
    Start(c.row, c.rate);
    pc::Wait(100'000);
    Stop();
    pc::Wait(100'000);  // nothing after the stop
    EXPECT_EQ(recording.rate_hz, c.rate_hz) << int{c.row};
    EXPECT_EQ(recording.channels, c.channels) << int{c.row};
    EXPECT_EQ(recording.starts, 1);
    EXPECT_EQ(recording.ends, 1);
    EXPECT_NEAR(static_cast<double>(recording.frames.size()), c.rate_hz / 10.0, 1.0) << int{c.row};
    ASSERT_FALSE(recording.frames.empty());
    // The final frame must be the device's idle output, which is 128,128 for every row here but
    // row 0.
    EXPECT_EQ(recording.frames.back(), c.silence) << int{c.row};
  }
}

// Below 4,661 Hz the divisor would not fit the byte the timer is given: such
// rates are raised, so that the timer runs at the rate the steps are made for.
TEST_F(Playback, LowRatesAreRaisedToTheLowestWhoseDivisorTheTimerTakes) {
  // 1193182 / 4661 = 255.99 truncates to 255, which fits a byte, while 4660 gives 256, which does
  // not; every lower request, 0 included, plays at 4661.
  testing_support::TempDir dir;
  dir.Write("song.mod", player_testing::ModuleBytes().Sample(1, 40).Build());
  struct Case {
    uint16_t requested;
    uint16_t plays;
  };
  for (const Case c : {Case{0, 4661}, Case{19, 4661}, Case{1000, 4661}, Case{4660, 4661}, Case{4661, 4661},
                       Case{10000, 10000}}) {
    // Seeded with a value other than kPlayStarted, so a call that leaves it untouched fails the
    // check.
    uint16_t result = 9;
    player::ModPlayZ(result, 1, c.requested, 0, 4, "song.mod");
    ASSERT_EQ(result, player::kPlayStarted) << c.requested;
    EXPECT_EQ(player::Settings.SampleRate, c.plays) << c.requested;
    EXPECT_EQ(pc::TimerDivisor(), player::Timing.TimerDivisor) << c.requested;
    EXPECT_EQ(player::Timing.StepConstant, 768u * pc::TimerDivisor()) << c.requested;
    player::ModStop();
    // ModConfigure applies the same raise without starting playback.
    player::ModConfigure(1, c.requested, 0, 4);
    EXPECT_EQ(player::Settings.SampleRate, c.plays) << c.requested;
  }
}

}  // namespace
