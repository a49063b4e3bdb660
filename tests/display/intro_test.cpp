/*
 * Runs display::LogoIntro on the emulated machine and checks the palette fade, the logo shown
 * while it waits, the cleared screen afterwards and the key left in the queue. A listener records
 * the DAC whenever a 20 ms delay starts, which happens once per fade step. RetraceEndedJustBefore
 * then checks that each step's delay began shortly after a vertical retrace ended. Only the first
 * 192 DAC bytes, registers 0 to 63, may change.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "display/pages.h"
#include "display/screen.h"
#include "page_test_support.h"
#include "pc/vga.h"

namespace {

struct DacLoad {
  uint64_t at_us;
  std::array<uint8_t, 768> dac;
};
// Shared at namespace scope, so SetUp clears it for each test.
std::vector<DacLoad> loads;

// Each fade step ends with its 20 ms delay: the DAC then holds the step's values.
void RecordDelays(uint64_t from_us, uint64_t to_us) {
  if (to_us - from_us == 20'000) loads.push_back({from_us, pc::Video().dac});
}

bool RetraceEndedJustBefore(uint64_t at_us) {
  // Walks back from at_us one microsecond at a time, no further than kStatusReadMicros and never
  // below 1, looking for retrace on at t−1 and off at t.
  for (uint64_t t = at_us; t + pc::kStatusReadMicros >= at_us && t > 0; --t) {
    if (pc::InVerticalRetrace(t - 1) && !pc::InVerticalRetrace(t)) return true;
  }
  return false;
}

class IntroTest : public page_test::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    loads.clear();
  }
};

TEST_F(IntroTest, FadesTheSavedPaletteToBlackInTwentySixStepsAfterRetraces) {
  auto& dac = pc::Video().dac;
  dac[1 * 3 + 0] = 63;  // register 1 red
  dac[2 * 3 + 1] = 1;   // register 2 green
  const auto before = dac;
  host.keys = {{'x'}};
  pc::SetVirtualTimeListener(RecordDelays);
  RunPage(display::LogoIntro);
  ASSERT_FALSE(ended);
  ASSERT_EQ(loads.size(), 26u);
  // Red 63 follows 63·(25−i)/25 rounded to nearest: step 2 is 57.96, listed as 58, and step 25 is
  // 0.
  const int kFade63[26] = {63, 60, 58, 55, 53, 50, 48, 45, 43, 40, 38, 35, 33,
                           30, 28, 25, 23, 20, 18, 15, 13, 10, 8,  5,  3,  0};
  for (int i = 0; i < 26; ++i) {
    SCOPED_TRACE(i);
    const auto& step = loads[i].dac;
    EXPECT_EQ(step[3], kFade63[i]);
    // Green 1 rounds the same way: 1·13/25 = 0.52 keeps 1 at step 12, while 0.48 gives 0 at step
    // 13.
    EXPECT_EQ(step[7], i <= 12 ? 1 : 0);
    EXPECT_TRUE(std::equal(step.begin() + 192, step.end(), before.begin() + 192)) << "registers 64..255 touched";
    EXPECT_TRUE(RetraceEndedJustBefore(loads[i].at_us)) << "loaded at " << loads[i].at_us;
  }
  // The first step still holds the saved values, the last is all black, and the DAC stays black
  // after the page.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 192, loads[0].dac.begin()));
  EXPECT_TRUE(std::all_of(loads[25].dac.begin(), loads[25].dac.begin() + 192, [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(dac.begin(), dac.begin() + 192, [](uint8_t v) { return v == 0; }));
}

TEST_F(IntroTest, ShowsTheLogoWithTheCursorHiddenUntilAKeyThenClears) {
  host.keys = {{'x'}};
  RunPage(display::LogoIntro);
  // One blocking read; at that moment the colour text memory matches LogoScreen.bytes from byte 6
  // on.
  ASSERT_EQ(host.waits.size(), 1u);
  const pc::VideoState& shown = host.waits[0];
  EXPECT_EQ(std::memcmp(shown.color_text.data(), display::LogoScreen.bytes + 6, pc::kTextBytes), 0);
  EXPECT_FALSE(pc::CursorVisible());
  // After the key the text screen is blank and the cursor is at the top left.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(pc::Video().color_text[i * 2], ' ');
  EXPECT_EQ(pc::Video().cursor_col, 0);
  EXPECT_EQ(pc::Video().cursor_row, 0);
  EXPECT_EQ(display::VideoSegment, pc::kColorTextSegment);
}

TEST_F(IntroTest, AnExtendedKeyEndsTheLogoWithItsZeroByte) {
  // The extended key is two bytes; the page takes the zero and leaves the scan code.
  pc::PushExtendedKey(pc::kScanUp);
  RunPage(display::LogoIntro);
  ASSERT_FALSE(ended);
  ASSERT_TRUE(pc::KeyQueued());
  EXPECT_EQ(pc::ReadKeyByte(), pc::kScanUp);
}

TEST_F(IntroTest, InMonochromeModeTheLogoStillGoesToColourMemory) {
  // In mode 7 the page is expected to pick the monochrome segment for its clears.
  pc::Video().mode = 7;
  pc::PushKey(' ');
  RunPage(display::LogoIntro);
  EXPECT_EQ(display::VideoSegment, pc::kMonoTextSegment);
  // The clears went to the monochrome screen; the colour buffer keeps the logo.
  EXPECT_EQ(std::memcmp(pc::Video().color_text.data(), display::LogoScreen.bytes + 6, pc::kTextBytes), 0);
}

}  // namespace
