// The sound hardware on the bus and the machine settings that choose it.
#include <gtest/gtest.h>

#include "pc/bios_data.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/settings.h"
#include "pc/sound_devices.h"

namespace {

using pc::ParallelDevice;

// Each test picks its hardware through Use, which stores the settings and then resets the machine;
// the tests read the ports only after that reset. TearDown does the same with default settings, so
// a test that drops a device does not leave later tests without it.
class SoundHardware : public ::testing::Test {
 protected:
  void TearDown() override {
    pc::SetMachineSettings({});
    pc::ResetMachine();
  }
  static void Use(const pc::MachineSettings& settings) {
    pc::SetMachineSettings(settings);
    pc::ResetMachine();
  }
};

// A null string stands for an unset variable and gives the defaults: the Sound Blaster at 220h and
// a DAC on the first parallel port only. "NONE" and "none" both turn a device off, so the keyword
// is read without regard to case.
TEST(MachineSettings, ParsesTheTwoVariables) {
  struct Case {
    const char* sb;
    const char* lpt;
    uint16_t base;
    std::array<ParallelDevice, 3> ports;
  } cases[] = {
      {nullptr, nullptr, 0x220, {ParallelDevice::kDac, ParallelDevice::kNone, ParallelDevice::kNone}},
      {"240", "dac,stereo-on-1", 0x240, {ParallelDevice::kDac, ParallelDevice::kStereoOn1, ParallelDevice::kNone}},
      {"NONE", "none", 0, {ParallelDevice::kNone, ParallelDevice::kNone, ParallelDevice::kNone}},
  };
  std::string error;
  for (const auto& c : cases) {
    auto s = pc::ParseMachineSettings(c.sb, c.lpt, error);
    ASSERT_TRUE(s.has_value()) << error;
    EXPECT_EQ(s->sound_blaster_base, c.base);
    EXPECT_EQ(s->parallel_ports, c.ports);
  }
  // The entries fill the ports in order, and device names ignore case: the third entry,
  // "Stereo-On-1", lands in slot 2.
  auto s = pc::ParseMachineSettings("210", "none,none,Stereo-On-1", error);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->parallel_ports[2], ParallelDevice::kStereoOn1);

  // Each bad input must be refused, and the error must hold the given part: the variable's name
  // and value, or the 1-based number and text of the bad list entry. An empty list, and a trailing
  // comma, count as empty entries.
  struct Bad {
    const char* sb;
    const char* lpt;
    const char* message_part;
  } bad[] = {
      {"225", nullptr, "VELMORA_SB: '225'"},  {"270", nullptr, "VELMORA_SB"},  {"0x220", nullptr, "VELMORA_SB"},
      {"", nullptr, "VELMORA_SB"},           {nullptr, "dac,dac,dac,dac", "more than three"},
      {nullptr, "dac,printer", "entry 2 'printer'"}, {nullptr, "", "entry 1 ''"}, {nullptr, "dac,", "entry 2"},
  };
  for (const auto& b : bad) {
    // The error is cleared first, so the find below can only match this case's message.
    error.clear();
    EXPECT_FALSE(pc::ParseMachineSettings(b.sb, b.lpt, error).has_value()) << b.message_part;
    EXPECT_NE(error.find(b.message_part), std::string::npos) << error;
  }
}

// The BIOS words at 08h, 0Ah and 0Ch hold the bases of LPT1 to LPT3. A slot set to none holds 0,
// and its 278h range has no device, so it reads 0xFF.
TEST_F(SoundHardware, ParallelPortsAreListedInTheBiosTable) {
  Use({0, {ParallelDevice::kDac, ParallelDevice::kNone, ParallelDevice::kStereoOn1}});
  EXPECT_EQ(pc::ReadBiosWord(0x08), 0x378);
  EXPECT_EQ(pc::ReadBiosWord(0x0A), 0);
  EXPECT_EQ(pc::ReadBiosWord(0x0C), 0x3BC);
  EXPECT_EQ(pc::PortIn(0x279), 0xFF);  // no second port on the bus
  EXPECT_EQ(pc::SoundSourceAt(0x278), nullptr);
}

TEST_F(SoundHardware, DacPlaysItsDataRegisterAndControlReadsBack) {
  Use({});
  // The default settings put a DAC at 378h. Its level starts at 128 on both channels, the midpoint
  // of an 8-bit sample.
  pc::SoundSource* dac = pc::SoundSourceAt(0x378);
  ASSERT_NE(dac, nullptr);
  EXPECT_EQ(dac->Level(), (pc::AudioFrame{128, 128}));
  pc::PortOut(0x378, 0x40);
  EXPECT_EQ(dac->Level(), (pc::AudioFrame{0x40, 0x40}));
  // The control register at base+2 reads back the last value written to it.
  pc::PortOut(0x37A, 0x04);
  EXPECT_EQ(pc::PortIn(0x37A), 0x04);
  pc::PortOut(0x37A, 0x0C);  // a Sound Source strobe changes nothing for the DAC
  EXPECT_EQ(pc::PortIn(0x37A), 0x0C);
  EXPECT_EQ(dac->Level().left, 0x40);
  // Status bit 7 does not follow the data: not a Stereo-on-1 adapter.
  pc::PortOut(0x378, 0x00);
  uint8_t low = pc::PortIn(0x379);
  pc::PortOut(0x378, 0xFF);
  EXPECT_EQ(pc::PortIn(0x379), low);
}

// Status bit 7 reads as the inverse of data bit 7: data 0x00 gives 0x80 and data 0xFF gives 0.
// That loop-back is how this adapter is told apart from a plain DAC.
TEST_F(SoundHardware, StereoOn1LatchesOnTheStrobeLinesAndLoopsBackDataBit7) {
  Use({0, {ParallelDevice::kStereoOn1, ParallelDevice::kNone, ParallelDevice::kNone}});
  pc::PortOut(0x378, 0x00);
  EXPECT_EQ(pc::PortIn(0x379) & 0x80, 0x80);
  pc::PortOut(0x378, 0xFF);
  EXPECT_EQ(pc::PortIn(0x379) & 0x80, 0);
  pc::SoundSource* adapter = pc::SoundSourceAt(0x37A);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(adapter->Level(), (pc::AudioFrame{128, 128}));  // data alone is not latched
  // Data 0x10 followed by a pulse on control bit 0 latches the left channel. Data 0xF0 followed by
  // a pulse on bit 1 latches the right. The result is {0x10, 0xF0}.
  for (auto [port, value] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
           {0x378, 0x10}, {0x37A, 0x01}, {0x37A, 0x00}, {0x378, 0xF0}, {0x37A, 0x02}, {0x37A, 0x00}}) {
    pc::PortOut(port, value);
  }
  EXPECT_EQ(adapter->Level(), (pc::AudioFrame{0x10, 0xF0}));
}

TEST_F(SoundHardware, SoundBlasterResetsToAAAndPlaysDirectOutput) {
  Use({0x240, {ParallelDevice::kNone, ParallelDevice::kNone, ParallelDevice::kNone}});
  EXPECT_EQ(pc::PortIn(0x22C), 0xFF);  // nothing at 220h
  EXPECT_EQ(pc::PortIn(0x24C) & 0x80, 0);  // ready for a command
  EXPECT_EQ(pc::PortIn(0x24E) & 0x80, 0);  // nothing to read
  // Writing 1 and then 0 to base+6 resets the DSP. Bit 7 of base+0Eh then shows a byte waiting,
  // the AAh read from base+0Ah, and reading it clears the bit.
  pc::PortOut(0x246, 0x01);
  pc::PortOut(0x246, 0x00);
  EXPECT_EQ(pc::PortIn(0x24E) & 0x80, 0x80);
  EXPECT_EQ(pc::PortIn(0x24A), 0xAA);
  EXPECT_EQ(pc::PortIn(0x24E) & 0x80, 0);
  pc::SoundSource* dsp = pc::SoundSourceAt(0x24C);
  ASSERT_NE(dsp, nullptr);
  // Command 10h sends the next byte straight to the output. It stays silent at 128 until D1h turns
  // the speaker on.
  pc::PortOut(0x24C, 0x10);
  pc::PortOut(0x24C, 0xC0);
  EXPECT_EQ(dsp->Level().left, 128);  // the speaker is off after a reset
  pc::PortOut(0x24C, 0xD1);
  EXPECT_EQ(dsp->Level().left, 0xC0);
  pc::PortOut(0x24C, 0x10);
  pc::PortOut(0x24C, 0xD3);  // a data byte, not the speaker-off command
  EXPECT_EQ(dsp->Level().left, 0xD3);
  // With no 10h before it, D3h is read as the speaker-off command, and the level drops back to
  // 128.
  pc::PortOut(0x24C, 0xD3);
  EXPECT_EQ(dsp->Level().left, 128);
}

}  // namespace
