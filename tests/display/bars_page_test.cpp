/*
 * Runs display::BarsPage on the emulated machine with a fake player and checks the sample name
 * list, the level bars, the screen left afterwards and what remains of the key. RunFrames lets a
 * chosen number of frames pass before a key arrives at a key-pressed poll. A listener copies video
 * memory into last_frame at every virtual clock step, so the frame checks see the bars page itself
 * rather than the main screen that comes back after the key.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "display/pages.h"
#include "display/screen.h"
#include "page_test_support.h"

namespace {

using page_test::Player;

constexpr uint8_t kHalfBlock = 220;

class BarsPageTest : public page_test::PageTest {
 protected:
  // Lets `frames` frames run, then a key arrives; the screen is taken at the
  // moment the page reads it.
  void RunFrames(int frames, std::vector<uint8_t> key = {' '}) {
    // polls is reset so the count starts with this run; RunFrames(1) pushes the key at poll 2.
    host.polls = 0;
    host.keys_at_poll = {{frames + 1, key}};
    pc::SetVirtualTimeListener(Snapshot);
    RunPage([&] { covered = display::BarsPage(7); });
  }
  static void Snapshot(uint64_t, uint64_t) { last_frame = pc::Video(); }
  // Same cell mapping as CharAt, but on the snapshot: column 41, row 2 is cell 120, byte 240.
  static uint8_t FrameChar(int col, int row) { return last_frame.color_text[((row - 1) * 80 + col - 1) * 2]; }
  static uint8_t FrameAttr(int col, int row) { return last_frame.color_text[((row - 1) * 80 + col - 1) * 2 + 1]; }
  static std::string FrameText(int col, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(FrameChar(col + i, row));
    return s;
  }

  bool covered = false;
  static inline pc::VideoState last_frame;
};

TEST_F(BarsPageTest, UnderNoSoundNothingIsDrawnAndNoKeyRead) {
  display::ShowScreen(display::MainScreen);
  pc::PushKey('x');
  bool result = true;
  RunPage([&] { result = display::BarsPage(255); });
  EXPECT_FALSE(result);
  // With 255 the page returns false at once: video memory still matches MainScreen.bytes from byte
  // 6, the pushed key stays queued and the player is never asked for levels.
  EXPECT_EQ(std::memcmp(pc::Video().color_text.data(), display::MainScreen.bytes + 6, pc::kTextBytes), 0);
  EXPECT_TRUE(pc::KeyQueued());
  EXPECT_EQ(Player().level_calls, 0);
}

TEST_F(BarsPageTest, SamplesStandInTwoColumnsBesideEachOther) {
  struct Case {
    std::map<int, std::string> samples;
    std::vector<std::tuple<int, int, std::string>> places;  // column, row, name
  } cases[] = {
      {{{1, "kick"}, {2, "snare"}, {4, "bass"}}, {{1, 1, "kick"}, {41, 1, "snare"}, {41, 2, "bass"}}},
      {{{3, "three"}, {4, "four"}}, {{1, 1, "three"}, {41, 2, "four"}}},
      {{{1, "a"}, {30, "thirty"}, {31, "thirty-one and more than 22"}},
       {{1, 1, "a"}, {41, 15, "thirty"}, {1, 16, "thirty-one and more th"}}},
  };
  for (const auto& c : cases) {
    // Each case resets the machine so names drawn for the previous case can't match.
    pc::ResetMachine();
    Player().samples = c.samples;
    RunFrames(1);
    for (const auto& [col, row, name] : c.places) {
      SCOPED_TRACE(name);
      // Each name is checked together with the character after it, which must be blank, so a cut
      // name such as the 22-character one from the fake player shows no leftover text; its first
      // cell must have attribute 0x05.
      EXPECT_EQ(FrameText(col, row, static_cast<int>(name.size()) + 1), name + " ");
      EXPECT_EQ(FrameAttr(col, row), 0x05);
    }
  }
}

// Bar i takes argument i of the level call, in columns 11i + 8 .. 11i + 15.
TEST_F(BarsPageTest, BarsShowTheirLevelsInThreeShapes) {
  Player().levels = {0, 30, 64, 200};  // above 64 counts as 64
  RunFrames(3);
  struct Bar {
    int column;
    int magenta_row;  // 0: none
    int first_grey;
  } bars[] = {{19, 0, 24}, {30, 21, 22}, {41, 0, 18}, {52, 0, 18}};
  for (const Bar& bar : bars) {
    SCOPED_TRACE(bar.column);
    for (int row = 17; row <= 24; ++row) {
      uint8_t want = row >= bar.first_grey ? 0x08 : row == bar.magenta_row ? 0x0D : 0x00;
      for (int col = bar.column; col < bar.column + 8; ++col) {
        // Every cell of the 8×8 area is a half block, so only the attribute tells the level.
        ASSERT_EQ(FrameChar(col, row), kHalfBlock) << col << "," << row;
        ASSERT_EQ(FrameAttr(col, row), want) << col << "," << row;
      }
    }
    // The columns on either side hold no half block, so each bar is exactly 8 columns wide.
    EXPECT_NE(FrameChar(bar.column - 1, 20), kHalfBlock);
    EXPECT_NE(FrameChar(bar.column + 8, 20), kHalfBlock);
  }
  // Three frames, three level calls.
  EXPECT_EQ(Player().level_calls, 3);
}

TEST_F(BarsPageTest, TheKeyIsConsumedAndTheMainScreenComesBack) {
  Player().samples = {{1, "x"}};
  RunFrames(2);
  // BarsPage(7) returns true here, takes the key and puts the main screen back.
  EXPECT_TRUE(covered);
  EXPECT_FALSE(pc::KeyQueued());
  EXPECT_EQ(std::memcmp(pc::Video().color_text.data(), display::MainScreen.bytes + 6, pc::kTextBytes), 0);
}

TEST_F(BarsPageTest, AfterAnExtendedKeyOnlyItsScanCodeIsLeft) {
  // The key is a zero byte followed by the scan code; the page reads only the zero.
  RunFrames(1, {0, pc::kScanDown});
  ASSERT_TRUE(pc::KeyQueued());
  EXPECT_EQ(pc::ReadKeyByte(), pc::kScanDown);
  EXPECT_FALSE(pc::KeyQueued());
}

}  // namespace
