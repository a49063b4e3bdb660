// Every write that reaches the screen is marked by whoever writes it, so front
// ends that redraw only what a frame says changed miss nothing: the whole demo,
// headless through each of its screens, with every frame also checked against
// a compare of all of the video state.
#include <gtest/gtest.h>

#include <filesystem>

#include "pc/frame.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_run.h"

namespace {

namespace fs = std::filesystem;

TEST(FrameMarks, NoScreenOfTheDemoChangesUnmarked) {
  // The demo collection beside the built velmora (build/demo).
  fs::path demo = fs::path(VELMORA_PATH).parent_path().parent_path() / "demo";
  if (!fs::exists(demo / "vlmview.dat")) GTEST_SKIP() << "no demo collection at " << demo;
  testing_support::TempDir dir;
  for (const auto& entry : fs::directory_iterator(demo))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir.path() / entry.path().filename());
  const char* scripts[] = {
      "S,ENTER,SPACE,wait:3000,?,ESC,V,wait:500,ESC,M,wait:3000,ESC,wait:500",
      "S,ENTER,SPACE,wait:2000,DOWN,ENTER,wait:500,SPACE,wait:500,ENTER,wait:2000,SPACE,wait:500,2,wait:1000",
      "C,ENTER,SPACE,wait:1000,END,ENTER,wait:1000,ESC,HOME,DOWN,DOWN,ENTER,wait:1000,ESC",
  };
  for (const char* keys : scripts) {
    pc::CheckFrameMarks(true);
    testing_support::RunViewerWithKeys(keys);
    EXPECT_EQ(pc::UnmarkedFrameChanges(), 0u) << keys;
    EXPECT_GT(pc::LatestFrameNumber(), 3u) << keys;
    pc::CheckFrameMarks(false);
  }
}

}  // namespace
