// The port bus and the timer side of the machine: interval timer, interrupt
// controller, vectors, the speaker's duty cycle, the time of day.
#include "pc/ports.h"

#include <gtest/gtest.h>

#include "pc/bios_data.h"
#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/sound.h"
#include "pc/time_of_day.h"
#include "pc/timer.h"

namespace {

class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
  }
  static void ProgramChannel0(uint16_t divisor) {
    pc::PortOut(0x43, 0x34);
    pc::PortOut(0x40, static_cast<uint8_t>(divisor));
    pc::PortOut(0x40, static_cast<uint8_t>(divisor >> 8));
  }
};

int handled = 0;
void CountingHandler() {
  ++handled;
  pc::PortOut(0x20, 0x20);
}
void ForgetfulHandler() { ++handled; }

TEST_F(Machine, PortsWithNothingAttachedFloatAndTheLogRecordsEveryAccess) {
  pc::StartPortLog();
  EXPECT_EQ(pc::PortIn(0x300), 0xFF);
  pc::PortOut(0x300, 0x12);
  pc::PortOut(0x21, 0xFF);
  EXPECT_EQ(pc::PortIn(0x21), 0xFF);
  std::vector<std::string> lines;
  for (const auto& a : pc::StopPortLog()) lines.push_back(pc::FormatPortAccess(a));
  EXPECT_EQ(lines, (std::vector<std::string>{"in 300 FF", "out 300 12", "out 21 FF", "in 21 FF"}));
  pc::PortIn(0x21);
  EXPECT_TRUE(pc::StopPortLog().empty());  // nothing is logged once the log stops
}

struct EchoDevice : pc::PortDevice {
  uint8_t In(uint16_t port) override { return static_cast<uint8_t>(port); }
  void Out(uint16_t, uint8_t) override {}
};

// A reset clears the ranges it knows of one by one, or the whole table when
// there were too many to keep: either way no device outlives it.
TEST_F(Machine, AResetDetachesEveryAttachedRange) {
  EchoDevice device;
  for (int ranges : {1, 3, 64, 65, 200}) {
    for (int r = 0; r < ranges; ++r) pc::AttachPorts(static_cast<uint16_t>(0x1000 + 4 * r), 2, &device);
    pc::AttachPorts(0xFFFE, 4, &device);  // runs off the end of the port space
    ASSERT_EQ(pc::PortIn(0x1001), 0x01) << ranges;
    pc::ResetMachine();
    for (int r = 0; r < ranges; ++r) EXPECT_EQ(pc::PortIn(static_cast<uint16_t>(0x1000 + 4 * r + 1)), 0xFF) << ranges;
    EXPECT_EQ(pc::PortIn(0xFFFF), 0xFF) << ranges;
  }
}

TEST_F(Machine, TimerInterruptsComeAtChannelZerosRateUntilMasked) {
  handled = 0;
  pc::SetInterruptVector(pc::kTimerVector, &CountingHandler);
  pc::PortOut(0x21, 0x00);
  ProgramChannel0(59);
  EXPECT_EQ(pc::TimerDivisor(), 59u);
  EXPECT_EQ(pc::TimerRateHz(), 20223u);
  std::vector<pc::AudioFrame> frames;
  pc::RunMachineTimer(59 * 100, frames);
  EXPECT_EQ(handled, 100);
  EXPECT_TRUE(frames.empty());  // nothing is listened to
  pc::PortOut(0x21, 0x01);
  pc::RunMachineTimer(59 * 100, frames);
  EXPECT_EQ(handled, 100);
  pc::PortOut(0x21, 0xFE);  // other lines masked: the timer still runs
  pc::RunMachineTimer(59 * 10, frames);
  EXPECT_EQ(handled, 110);
}

TEST_F(Machine, WithoutEndOfInterruptTheTimerStaysInService) {
  handled = 0;
  pc::SetInterruptVector(pc::kTimerVector, &ForgetfulHandler);
  pc::PortOut(0x21, 0x00);
  ProgramChannel0(100);
  std::vector<pc::AudioFrame> frames;
  pc::RunMachineTimer(1000, frames);
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(pc::TimerInService());
  pc::PortOut(0x20, 0x20);
  pc::RunMachineTimer(100, frames);
  EXPECT_EQ(handled, 2);
}

TEST_F(Machine, VirtualTimeRunsTheBiosTickAtEighteenPointTwoHertz) {
  uint32_t start = pc::BiosTickCount();
  EXPECT_EQ(pc::GetInterruptVector(pc::kTimerVector), &pc::BiosTimerHandler);
  EXPECT_EQ(pc::TimerDivisor(), 65536u);
  pc::Wait(1'000'000);
  EXPECT_EQ(pc::BiosTickCount() - start, 18u);  // 1193182 / 65536 = 18.2
  EXPECT_EQ(pc::ReadBiosWord(pc::kBiosTickCount), static_cast<uint16_t>(pc::BiosTickCount()));
  pc::StartPortLog();
  pc::Wait(60'000);
  auto log = pc::StopPortLog();
  ASSERT_EQ(log.size(), 1u);  // one tick in 60 ms, acknowledged
  EXPECT_EQ(log[0], (pc::PortAccess{true, 0x20, 0x20}));
}

TEST_F(Machine, ChannelTwoCountsMakeTheSpeakersDutyCycle) {
  pc::PortOut(0x43, 0x90);  // channel 2, low byte only, mode 0
  EXPECT_EQ(pc::SpeakerLevel(0, 59), 0);  // gate closed
  pc::PortOut(0x61, pc::PortIn(0x61) | 0x03);
  EXPECT_EQ(pc::PortIn(0x61), 0x03);
  EXPECT_EQ(pc::SpeakerLevel(0, 59), 0);  // mode 0 is low until a count runs out
  struct Case {
    uint8_t count;
    uint8_t level;
  } cases[] = {{32, 117}, {1, 251}, {64, 0}, {59, 0}, {58, 4}};
  uint64_t clock = 1000;
  for (const auto& c : cases) {
    pc::SetTimerNow(clock);
    pc::PortOut(0x42, c.count);
    EXPECT_EQ(pc::SpeakerLevel(clock, 59), c.level) << int{c.count};
    EXPECT_EQ(pc::SpeakerTimer().count, c.count);
    clock += 59;
  }
  // A count longer than the period keeps the next period low at its start.
  pc::SetTimerNow(clock);
  pc::PortOut(0x42, 100);
  EXPECT_EQ(pc::SpeakerLevel(clock + 59, 59), 78);  // 41 of 59 clocks low
  pc::PortOut(0x43, 0xB6);  // square wave, low then high byte
  pc::PortOut(0x42, 0x33);
  pc::PortOut(0x42, 0x05);
  EXPECT_EQ(pc::SpeakerTimer().mode, 3);
  EXPECT_EQ(pc::SpeakerTimer().count, 1331);
  EXPECT_EQ(pc::SpeakerLevel(clock, 59), 128);
  pc::PortOut(0x61, pc::PortIn(0x61) & 0xFC);
  EXPECT_EQ(pc::SpeakerLevel(clock, 59), 0);
}

TEST_F(Machine, RealTimeClockAndDosTime) {
  pc::BcdTime rtc{};
  ASSERT_TRUE(pc::BiosReadRealTimeClock(rtc));
  EXPECT_EQ(rtc.hours, 0x10);
  EXPECT_EQ(rtc.minutes, 0x00);
  EXPECT_EQ(pc::DosGetTime(), (pc::DosTime{10, 0, 0, 0}));
  pc::Wait(61'500'000);
  ASSERT_TRUE(pc::BiosReadRealTimeClock(rtc));
  EXPECT_EQ(rtc.minutes, 0x01);
  EXPECT_EQ(rtc.seconds, 0x01);
  pc::DosTime dos = pc::DosGetTime();  // kept by the BIOS ticks
  EXPECT_EQ(dos.minutes, 1);
  EXPECT_EQ(dos.seconds, 1);
  EXPECT_TRUE(pc::DosSetTime({23, 59, 58, 0}));
  EXPECT_EQ(pc::DosGetTime(), (pc::DosTime{23, 59, 58, 0}));
  pc::Wait(3'000'000);
  EXPECT_EQ(pc::DosGetTime().hours, 0);  // past midnight
  for (pc::DosTime bad : {pc::DosTime{24, 0, 0, 0}, pc::DosTime{1, 60, 0, 0}, pc::DosTime{1, 1, 60, 0},
                          pc::DosTime{1, 1, 1, 100}}) {
    EXPECT_FALSE(pc::DosSetTime(bad));
  }
  pc::SetRealTimeClockPresent(false);
  EXPECT_FALSE(pc::BiosReadRealTimeClock(rtc));
}

}  // namespace
