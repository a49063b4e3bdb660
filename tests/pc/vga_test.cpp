/*
 * Checks the emulated VGA on the virtual clock. It covers DAC palette writes and reads through the
 * index and data ports, the retrace bit of the input status port and its timing, the widening of
 * six-bit DAC values to eight bits, and text attribute colours looked up through DAC registers.
 * Each test begins from a freshly reset machine with the virtual clock chosen in SetUp.
 */
#include <gtest/gtest.h>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video.h"

namespace {

class VgaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock mode is set before the reset, so every test, the retrace polling above all, runs
    // against virtual time, where a status read itself moves the clock forward.
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
  }
};

TEST_F(VgaTest, DacWritesAdvanceAfterBlueAndKeepSixBits) {
  // Index 255 is the last register, so the six writes fill its red, green and blue (entries 765 to
  // 767) and then go on to register 0.
  pc::PortOut(pc::kDacWriteIndexPort, 255);
  // The first value, 0xFF, is stored as 63 because only the low six bits are kept (0xFF & 0x3F =
  // 63).
  for (uint8_t v : {0xFF, 32, 1, 10, 20, 30}) pc::PortOut(pc::kDacDataPort, v);
  const auto& dac = pc::Video().dac;
  EXPECT_EQ(dac[765], 63);
  EXPECT_EQ(dac[766], 32);
  EXPECT_EQ(dac[767], 1);
  // The index wraps from 255 to 0.
  EXPECT_EQ(dac[0], 10);
  EXPECT_EQ(dac[1], 20);
  EXPECT_EQ(dac[2], 30);
  // After two full triples the write index stands at 1, and reading the write index port gives it
  // back.
  EXPECT_EQ(pc::PortIn(pc::kDacWriteIndexPort), 1);
}

TEST_F(VgaTest, DacReadsGoThroughTheReadIndex) {
  const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
  pc::BiosSetDacBlock(40, 2, rgb);
  pc::PortOut(pc::kDacReadIndexPort, 40);
  // Reading this port does not give back the index just written: after setting 40 it reads 3.
  EXPECT_EQ(pc::PortIn(pc::kDacReadIndexPort), 3);
  // Six data reads give the red, green and blue of registers 40 and 41, in order, from the read
  // index.
  for (uint8_t want : rgb) EXPECT_EQ(pc::PortIn(pc::kDacDataPort), want);
}

TEST_F(VgaTest, StatusPollsSeeSeventyRetracesASecondOnTheVirtualClock) {
  int starts = 0;
  uint64_t in_retrace_us = 0;
  bool was_set = false;
  // Each status read costs between 1 and kStatusReadMicros of virtual time, so this loop ends
  // after one virtual second.
  while (pc::NowMicros() < 1'000'000) {
    uint64_t before = pc::NowMicros();
    bool set = (pc::PortIn(pc::kInputStatusPort) & pc::kStatusRetrace) != 0;
    uint64_t spent = pc::NowMicros() - before;
    ASSERT_GT(spent, 0u);
    ASSERT_LE(spent, pc::kStatusReadMicros);
    // A start is a clear-to-set change, and the time of every read that saw the bit set is summed.
    // Because was_set begins false, the retrace at time 0 counts as the first start.
    if (set && !was_set) ++starts;
    if (set) in_retrace_us += spent;
    was_set = set;
  }
  // 70 frames a second gives frames of about 14285.7 microseconds. The summed retrace time divided
  // by 70 must come within 1 microsecond of kRetraceMicros.
  EXPECT_EQ(starts, 70);
  EXPECT_NEAR(static_cast<double>(in_retrace_us) / 70, static_cast<double>(pc::kRetraceMicros), 1.0);
}

TEST_F(VgaTest, RetraceStartsAtEachFrameBoundary) {
  EXPECT_TRUE(pc::InVerticalRetrace(0));
  EXPECT_FALSE(pc::InVerticalRetrace(pc::kRetraceMicros));
  // 14'285 is still inside the first frame. 14'286 is past 1'000'000 / 70 = 14285.7, so the second
  // frame's retrace has begun. 1'000'000 is the 70th boundary.
  EXPECT_FALSE(pc::InVerticalRetrace(14'285));
  EXPECT_TRUE(pc::InVerticalRetrace(14'286));
  EXPECT_TRUE(pc::InVerticalRetrace(1'000'000));
}

TEST_F(VgaTest, DacValuesWidenToEightBits) {
  EXPECT_EQ(pc::Dac8(0), 0);
  // Because 63 maps to 255 and 32 to 130, the value is stretched over the full range, not just
  // shifted left by two, which would give 252 and 128.
  EXPECT_EQ(pc::Dac8(1), 4);
  EXPECT_EQ(pc::Dac8(32), 130);
  EXPECT_EQ(pc::Dac8(63), 255);
}

TEST_F(VgaTest, TextColoursComeThroughTheirDacRegisters) {
  pc::VideoState& v = pc::Video();
  // Yellow (14) is register 62; brown (6) register 20; blink leaves 8 backgrounds.
  v.dac[62 * 3] = 10;
  v.dac[20 * 3 + 1] = 63;
  EXPECT_EQ(pc::TextForeground(v, 0x0E).r, pc::Dac8(10));
  // 0xE0 gives background 14, and with blink the top bit is dropped to leave 6 (brown). It
  // therefore reads register 20, just as 0x60 does.
  EXPECT_EQ(pc::TextBackground(v, 0xE0).g, 255);
  EXPECT_EQ(pc::TextBackground(v, 0x60).g, 255);
}

}  // namespace
