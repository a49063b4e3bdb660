// The window draws only when the screen changes: a still screen is presented
// once, and a blinking line is presented again at each of the VGA's blink
// edges (16 of its 70 frames a second), not at the display's rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/window/window.h"
#include "pc/frame.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {

using Clock = std::chrono::steady_clock;

class WindowQuiet : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
  void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }

  // Runs `program` in a window, noting when each present of a frame of the
  // program's happened, in ms from the first; ESC goes to the program from
  // the window's side after `stop_after` presents (0: never).
  std::vector<double> Presents(const std::function<void()>& program, size_t stop_after) {
    std::vector<double> at;
    Clock::time_point first{};
    bool stopped = false;
    host::WindowOptions options;
    options.after_present = [&](SDL_Window*, uint64_t frame) {
      if (frame == 0) return;
      auto now = Clock::now();
      if (at.empty()) first = now;
      at.push_back(std::chrono::duration<double, std::milli>(now - first).count());
      if (!stopped && stop_after > 0 && at.size() >= stop_after) {
        stopped = true;
        pc::PushKey(27);
      }
    };
    host::RunOutcome outcome;
    std::string error;
    EXPECT_TRUE(host::RunInWindow(program, options, outcome, error)) << error;
    return at;
  }
};

void DrawLine(uint8_t attr) {
  uint8_t* text = pc::TextMemory(pc::kColorTextSegment);
  const char line[] = "This line blinks, or not.";
  for (int i = 0; line[i]; ++i) {
    text[(3 * 80 + 10 + i) * 2] = static_cast<uint8_t>(line[i]);
    text[(3 * 80 + 10 + i) * 2 + 1] = attr;
  }
  pc::BiosSetCursorShape(0x20, 0);  // no cursor
  pc::PublishFrame(true);
}

TEST_F(WindowQuiet, AStillScreenIsPresentedOnce) {
  std::vector<double> presents = Presents(
      [] {
        DrawLine(0x1E);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      },
      0);
  // The frame, and at most a window event or two of the window appearing;
  // nothing for the blink phases that pass, as nothing blinks.
  EXPECT_GE(presents.size(), 1u);
  EXPECT_LE(presents.size(), 3u);
}

TEST_F(WindowQuiet, ABlinkingLineIsPresentedAtEachBlinkEdge) {
  std::vector<double> presents = Presents(
      [] {
        DrawLine(0x8E);
        while (pc::ReadKeyByte() != 27) {
        }
      },
      10);
  // The blink goes on being presented, but never more often than its edges
  // (every 16 of the VGA's 70 frames): at most one present for each edge that
  // passed, besides the first frame and a window event or two. A busy machine
  // can only make the presents later, so this holds on one too.
  ASSERT_GE(presents.size(), 10u);
  const double half = 16 * 1000.0 / 70;
  EXPECT_LE(static_cast<double>(presents.size()), presents.back() / half + 4)
      << presents.size() << " presents in " << presents.back() << " ms";
}

}  // namespace
