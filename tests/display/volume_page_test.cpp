/*
 * Drives display::VolumePage with scripted key presses through the page_test host. Each test then
 * reads three results: the screen saved at the last key wait, the volume array the page changed in
 * place, and the volume calls recorded by Player(). Track t's title is on row 4t - 2 and its
 * slider on row 4t, matching the screen image. Index 0 of the volume array is not a track, and
 * every test leaves it at 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "display/pages.h"
#include "display/screen.h"
#include "page_test_support.h"

namespace {

using page_test::Player;

// Code page 437 characters: the horizontal line of the scale and the full block of the slider.
constexpr uint8_t kScale = 196;
constexpr uint8_t kSlider = 219;

// Key tokens: a character, or "UP"/"DOWN" for the two-byte arrows.
std::vector<std::vector<uint8_t>> Keys(const std::vector<std::string>& tokens) {
  std::vector<std::vector<uint8_t>> keys;
  for (const auto& t : tokens) {
    // An arrow arrives as a 0 followed by its scan code; every other token sends only its first
    // character.
    if (t == "UP") keys.push_back({0, pc::kScanUp});
    else if (t == "DOWN") keys.push_back({0, pc::kScanDown});
    else keys.push_back({static_cast<uint8_t>(t[0])});
  }
  return keys;
}

class VolumePageTest : public page_test::PageTest {
 protected:
  // Runs the page over `tokens`; the screen is read at the last key wait,
  // before ESC puts the main screen back.
  void Run(std::array<int16_t, 5> start, const std::vector<std::string>& tokens) {
    // The page changes this array in place, and the tests read the result from it after RunPage
    // returns.
    volumes = start;
    for (auto& k : Keys(tokens)) host.keys.push_back(k);
    RunPage([&] { display::VolumePage(volumes); });
  }
  const pc::VideoState& Shown() const { return host.waits.back(); }
  // The live text buffer has no six-byte header, unlike a ScreenImage, so offsets start at 0.
  uint8_t ShownChar(int col, int row) const { return Shown().color_text[((row - 1) * 80 + col - 1) * 2]; }
  uint8_t ShownAttr(int col, int row) const { return Shown().color_text[((row - 1) * 80 + col - 1) * 2 + 1]; }
  // The block's column on the track's scale row, or 0.
  int BlockColumn(int track) const {
    // Searches only the 52 scale columns; 0 means no block was drawn on that row.
    for (int col = 14; col <= 65; ++col) {
      if (ShownChar(col, 4 * track) == kSlider) return col;
    }
    return 0;
  }
  void ExpectScaleCell(int col, int track) const {
    EXPECT_EQ(ShownChar(col, 4 * track), kScale) << "column " << col;
    EXPECT_EQ(ShownAttr(col, 4 * track), 0x70) << "column " << col;
  }

  std::array<int16_t, 5> volumes{};
};

struct SliderCase {
  const char* name;
  int16_t start;
  std::vector<std::string> keys;
  int16_t volume;
  int block_column;
  int restored_column;  // rewritten as the scale
  size_t volume_calls;
};

class VolumeSliderTest : public VolumePageTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(VolumeSliderTest, MovesTheBlockAndRestoresTheScale) {
  const SliderCase& c = GetParam();
  Run({0, c.start, c.start, c.start, c.start}, c.keys);
  ASSERT_FALSE(host.waits.empty());
  EXPECT_EQ(volumes[1], c.volume);
  EXPECT_EQ(BlockColumn(1), c.block_column);
  // 0x7D is light magenta on light grey, the scale's background.
  EXPECT_EQ(ShownAttr(c.block_column, 4), 0x7D);
  ExpectScaleCell(c.restored_column, 1);
  // There is one volume call per + or - key, even when the volume is already at its limit and
  // stays unchanged.
  EXPECT_EQ(Player().volume_calls.size(), c.volume_calls);
}

// A + or - moves the volume by 5, clamped to 0..255. The block stands at column 15 for 0 and 5, 16
// for 10, 34 for 100, 63 for 245, and 64 for 250 and 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeSliderTest,
    ::testing::Values(SliderCase{"FullAtOpen", 255, {}, 255, 64, 63, 0},
                      SliderCase{"SilentAtOpen", 0, {}, 0, 15, 14, 0},
                      SliderCase{"DownFrom255StaysAt64", 255, {"-"}, 250, 64, 65, 1},
                      SliderCase{"DownTwiceMovesTo63", 255, {"-", "-"}, 245, 63, 64, 2},
                      SliderCase{"DownFrom5To0", 5, {"-"}, 0, 15, 16, 1},
                      SliderCase{"DownAtZeroStaysAndStillCalls", 0, {"-", "-", "-"}, 0, 15, 16, 3},
                      SliderCase{"UpFrom0To5", 0, {"+"}, 5, 15, 14, 1},
                      SliderCase{"UpTwiceTo10", 0, {"+", "+"}, 10, 16, 15, 2},
                      SliderCase{"UpAt255Stays", 255, {"+"}, 255, 64, 63, 1},
                      SliderCase{"OtherKeysDoNothing", 100, {"p", "h", "x", "=", "_"}, 100, 34, 33, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VolumePageTest, FiftyOneDownsTakeATrackFrom255To0) {
  // 255 / 5 = 51 steps reach 0 exactly.
  Run({0, 255, 255, 255, 255}, std::vector<std::string>(51, "-"));
  EXPECT_EQ(volumes[1], 0);
  EXPECT_EQ(BlockColumn(1), 15);
  ASSERT_EQ(Player().volume_calls.size(), 51u);
  // Each call carries all four track volumes in track order; here track 1 has taken its first
  // step.
  EXPECT_EQ(Player().volume_calls[0], (std::array<uint16_t, 4>{250, 255, 255, 255}));
}

TEST_F(VolumePageTest, OnlyTheSelectedTrackChangesAndAllFourAreSentInOrder) {
  // P and DOWN each select the next track and UP the previous one. P, P reaches track 3 and DOWN
  // then track 4, and three UPs come back to track 1, whose final - lowers 10 to 5.
  Run({0, 10, 20, 30, 40}, {"P", "P", "+", "DOWN", "-", "UP", "UP", "UP", "-"});
  EXPECT_EQ(volumes, (std::array<int16_t, 5>{0, 5, 20, 35, 35}));
  // Track 3 up, track 4 down, then three times up from track 4 to track 1.
  ASSERT_EQ(Player().volume_calls.size(), 3u);
  EXPECT_EQ(Player().volume_calls[0], (std::array<uint16_t, 4>{10, 20, 35, 40}));
  EXPECT_EQ(Player().volume_calls[1], (std::array<uint16_t, 4>{10, 20, 35, 35}));
  EXPECT_EQ(Player().volume_calls[2], (std::array<uint16_t, 4>{5, 20, 35, 35}));
  EXPECT_EQ(BlockColumn(3), 21);
  EXPECT_EQ(BlockColumn(4), 21);
}

TEST_F(VolumePageTest, MarkersShowTheSelectedTrackInWhite) {
  struct Case {
    std::vector<std::string> keys;
    int selected;
  } cases[] = {{{}, 1}, {{"P"}, 2}, {{"P", "P", "P", "P"}, 1}, {{"H"}, 4}, {{"DOWN", "DOWN"}, 3}, {{"UP", "UP"}, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    // Clears the saved screens so that each case reads only its own run.
    host.waits.clear();
    Run({0, 255, 255, 255, 255}, c.keys);
    for (int track = 1; track <= 4; ++track) {
      std::string marker = std::string("#") + std::to_string(track);
      EXPECT_EQ(ShownChar(38, 4 * track - 2), '#');
      EXPECT_EQ(ShownChar(39, 4 * track - 2), marker[1]);
      EXPECT_EQ(ShownAttr(38, 4 * track - 2), track == c.selected ? 0x0F : 0x0D);
      EXPECT_EQ(ShownAttr(39, 4 * track - 2), track == c.selected ? 0x0F : 0x0D);
      EXPECT_EQ(BlockColumn(track), 64);
    }
  }
}

TEST_F(VolumePageTest, EscPutsTheMainScreenBack) {
  Run({0, 255, 255, 255, 255}, {"+", "\x1b"});
  // ESC returns from the page without ending the program. The live screen then equals the main
  // screen image without its six-byte header.
  EXPECT_FALSE(ended);
  EXPECT_EQ(std::memcmp(pc::Video().color_text.data(), display::MainScreen.bytes + 6, pc::kTextBytes), 0);
  // The titles of the page itself stay as drawn.
  EXPECT_EQ(host.waits.back().color_text[((2 - 1) * 80 + 31) * 2], 'T');
}

}  // namespace
