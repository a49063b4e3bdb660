// The front ends' side of quiet drawing: only the rows that changed are
// painted, blinking costs nothing unless something on the screen blinks, and
// the picture painted piece by piece equals the whole frame painted at once.
#include <gtest/gtest.h>

#include "host/core/frame_painter.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/frame.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "tests/support/test_font.h"

namespace {

using host::BlinkPhase;
using host::FrameTracker;

constexpr BlinkPhase kOn{true, true};

class FrameTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
    pc::BiosSetCursorShape(0x20, 0);  // hidden unless a test shows it
    pc::PublishFrame(true);
    ASSERT_TRUE(tracker_.Update(kOn));
    EXPECT_EQ(tracker_.spans(), (Spans{{0, 400}}));
  }

  using Spans = std::vector<std::pair<int, int>>;

  // The tracker's picture must be what painting its frame whole gives.
  void ExpectWholePicture(BlinkPhase phase) {
    host::PaintedFrame whole;
    host::PaintFrame(tracker_.frame(), phase, TestFont(), whole);
    EXPECT_EQ(tracker_.picture().pixels, whole.pixels);
  }

  FrameTracker tracker_{TestFont()};
};

TEST_F(FrameTrackerTest, NothingChangedPaintsNothingAndNeverWakesForBlinking) {
  pc::PublishFrame(true);
  EXPECT_FALSE(tracker_.Update(kOn));
  // Every blink phase passes without a repaint: nothing blinks, no cursor.
  EXPECT_FALSE(tracker_.Update({false, false}));
  EXPECT_FALSE(tracker_.Update({true, false}));
  EXPECT_EQ(tracker_.MsToNextBlink(0), -1);
  EXPECT_EQ(tracker_.MsToNextBlink(123456), -1);
}

TEST_F(FrameTrackerTest, AWrittenRowIsPaintedAloneAndTheWholeMatches) {
  pc::con::GotoXY(1, 11);
  pc::con::WriteGlyphs("changed");
  pc::PublishFrame(true);
  ASSERT_TRUE(tracker_.Update(kOn));
  EXPECT_EQ(tracker_.spans(), (Spans{{10 * 16, 16}}));
  ExpectWholePicture(kOn);
}

TEST_F(FrameTrackerTest, BlinkingTextRepaintsOnlyItsRowsAtTheTextsEdges) {
  pc::con::GotoXY(1, 4);
  pc::con::TextColor(14 + 16);  // blinking yellow
  pc::con::WriteGlyphs("blink");
  pc::PublishFrame(true);
  ASSERT_TRUE(tracker_.Update(kOn));
  // The text blinks every 16 frames at 70 Hz: the first edge at 229 ms.
  EXPECT_EQ(tracker_.MsToNextBlink(0), 229);
  EXPECT_EQ(tracker_.MsToNextBlink(200), 29);
  // The cursor's phase alone (hidden cursor) changes nothing.
  EXPECT_FALSE(tracker_.Update({false, true}));
  ASSERT_TRUE(tracker_.Update({false, false}));
  EXPECT_EQ(tracker_.spans(), (Spans{{3 * 16, 16}}));
  ExpectWholePicture({false, false});
}

TEST_F(FrameTrackerTest, TheCursorBlinksOnItsRowEveryEightFrames) {
  pc::BiosSetCursorShape(14, 15);
  pc::BiosSetCursorPosition(7, 20);
  pc::PublishFrame(true);
  ASSERT_TRUE(tracker_.Update(kOn));
  EXPECT_EQ(tracker_.spans(), (Spans{{20 * 16, 16}}));  // shown at row 20 (it was hidden at row 0)
  EXPECT_EQ(tracker_.MsToNextBlink(0), 115);
  ASSERT_TRUE(tracker_.Update({false, true}));
  EXPECT_EQ(tracker_.spans(), (Spans{{20 * 16, 16}}));
  ExpectWholePicture({false, true});
  // The text's phase changes nothing where no character blinks.
  EXPECT_FALSE(tracker_.Update({false, false}));
}

TEST_F(FrameTrackerTest, APaletteChangeOrAModeChangeRepaintsEverything) {
  uint8_t rgb[3] = {63, 0, 0};
  pc::BiosSetDacBlock(7, 1, rgb);
  pc::PublishFrame(true);
  ASSERT_TRUE(tracker_.Update(kOn));
  EXPECT_EQ(tracker_.spans(), (Spans{{0, 400}}));
  ExpectWholePicture(kOn);
  pc::BiosSetVideoMode(0x13);
  pc::GraphicsMemory()[199 * 320] = 4;
  pc::PublishFrame(true);
  ASSERT_TRUE(tracker_.Update(kOn));
  EXPECT_EQ(tracker_.spans(), (Spans{{0, 200}}));
  EXPECT_EQ(tracker_.MsToNextBlink(0), -1);
  pc::GraphicsMemory()[50 * 320 + 7] = 9;
  pc::PublishFrame(true);
  ASSERT_TRUE(tracker_.Update(kOn));
  EXPECT_EQ(tracker_.spans(), (Spans{{50, 1}}));
  ExpectWholePicture(kOn);
}

TEST(BlinkEdges, FallOnTheVgasFrames) {
  // Cursor every 8 frames (114.3 ms), text every 16: edges rounded up to whole ms.
  EXPECT_EQ(host::MsToNextBlink(0, true, false), 115);
  EXPECT_EQ(host::MsToNextBlink(115, true, false), 114);  // to 229
  EXPECT_EQ(host::MsToNextBlink(0, false, true), 229);
  EXPECT_EQ(host::MsToNextBlink(300, true, true), 343 - 300);
  EXPECT_EQ(host::MsToNextBlink(300, false, false), -1);
  // At each edge the phase has changed, and 1 ms before it has not.
  for (uint64_t t : {0, 50, 114, 115, 228, 229, 1000, 99999}) {
    int64_t wait = host::MsToNextBlink(t, true, false);
    EXPECT_NE(host::BlinkPhaseAt(t + wait).cursor_on, host::BlinkPhaseAt(t).cursor_on) << t;
    EXPECT_EQ(host::BlinkPhaseAt(t + wait - 1).cursor_on, host::BlinkPhaseAt(t).cursor_on) << t;
  }
}

}  // namespace
