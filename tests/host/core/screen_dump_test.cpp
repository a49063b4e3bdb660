/*
 * ScreenDump is checked from a freshly reset machine in each test. In mode 0x13 it gives a binary
 * PPM: a P6 header, then 320 by 200 pixels of three bytes each, taken from the DAC. In text mode
 * it equals TextScreenDump, and with blink off it adds the line "bright backgrounds".
 */
#include <gtest/gtest.h>

#include <string>

#include "host/core/headless.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace {

TEST(ScreenDumpTest, GraphicsModeGivesAPpmInTheDacColours) {
  pc::ResetMachine();
  pc::BiosSetVideoMode(0x13);
  const uint8_t rgb[3] = {63, 32, 1};
  pc::BiosSetDacBlock(5, 1, rgb);
  pc::Video().graphics[0] = 5;
  pc::Video().graphics[320 * 200 - 1] = 5;
  std::string dump = host::ScreenDump();
  const std::string header = "P6\n320 200\n255\n";
  ASSERT_EQ(dump.size(), header.size() + 320 * 200 * 3);
  EXPECT_EQ(dump.substr(0, header.size()), header);
  // DAC entry 5 holds the 6-bit values 63, 32 and 1, which the dump writes as the bytes 0xFF, 0x82
  // and 0x04.
  EXPECT_EQ(dump.substr(header.size(), 3), "\xFF\x82\x04");
  EXPECT_EQ(dump.substr(dump.size() - 3), "\xFF\x82\x04");
  EXPECT_EQ(dump.substr(header.size() + 3, 3), std::string(3, '\0'));  // register 0 is black
}

TEST(ScreenDumpTest, TextModeKeepsTheTextDump) {
  pc::ResetMachine();
  EXPECT_EQ(host::ScreenDump(), host::TextScreenDump());
}

TEST(ScreenDumpTest, BrightBackgroundsAreSaidAfterTheAttributes) {
  pc::ResetMachine();
  std::string blinking = host::ScreenDump();
  pc::BiosSetBlink(false);
  std::string bright = host::ScreenDump();
  EXPECT_EQ(bright, blinking + "bright backgrounds\n");
}

}  // namespace
