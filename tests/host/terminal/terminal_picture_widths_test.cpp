// Sixel pictures at every width: the sixel output, decoded by libsixel's own
// sixel2png, shows the picture unsheared (libchafa misreads rows whose length
// is not a multiple of 4 bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/terminal/terminal_pictures.h"
#include "tests/support/ppm.h"
#include "tests/support/temp_dir.h"

namespace {

// Sixteen colours in vertical stripes of 20 pixels, a dark band along the top.
std::unique_ptr<pc::VideoState> StripedPicture() {
  auto frame = std::make_unique<pc::VideoState>();
  frame->mode = 0x13;
  for (int i = 0; i < 16; ++i) {
    frame->dac[3 * (i + 1)] = static_cast<uint8_t>(i * 4);
    frame->dac[3 * (i + 1) + 1] = static_cast<uint8_t>(63 - i * 4);
    frame->dac[3 * (i + 1) + 2] = static_cast<uint8_t>((i * 23) % 64);
  }
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame->graphics[y * 320 + x] = y < 20 ? 0 : static_cast<uint8_t>(x / 20 + 1);
  return frame;
}

TEST(TerminalPictures, SixelPicturesAreRightAtEveryWidth) {
  if (std::system("command -v sixel2png >/dev/null && command -v gm >/dev/null") != 0)
    GTEST_SKIP() << "needs sixel2png (libsixel-bin) and gm (graphicsmagick)";
  testing_support::TempDir dir;
  auto frame = StripedPicture();
  for (int columns = 30; columns <= 100; columns += 7) {
    SCOPED_TRACE("width " + std::to_string(columns * 10));
    host::PictureArea area = host::PictureAreaFor(columns, 60, 10, 20);
    ASSERT_EQ(area.width, columns * 10);
    host::PictureEncoder encoder(host::PictureMode::kSixel, {}, false);
    std::string out = encoder.Paint(*frame, area);
    size_t start = out.find("\x1bP");
    ASSERT_NE(start, std::string::npos);
    std::ofstream(dir.path() / "p.six", std::ios::binary) << out.substr(start);
    ASSERT_EQ(std::system("sixel2png -i p.six -o p.png && gm convert p.png p.ppm"), 0);
    testing_support::Ppm shown = testing_support::ReadPpm(dir.path() / "p.ppm");
    ASSERT_GE(shown.width, area.x + area.width);
    // Sixel rows come in bands of six: the last few lines may be left off.
    ASSERT_GE(shown.height, area.y + area.height - 6);
    std::vector<uint8_t> expected = host::ScalePicture(*frame, area);
    const int width = area.columns * area.cell_width;
    long differing = 0;
    for (int y = area.y; y < std::min(area.y + area.height, shown.height); ++y)
      for (int x = area.x; x < area.x + area.width; ++x)
        for (int c = 0; c < 3; ++c) {
          int want = expected[(size_t(y) * width + x) * host::kPixelBytes + c];
          int got = shown.rgb[(size_t(y) * shown.width + x) * 3 + c];
          differing += std::abs(want - got) > 8;
        }
    // A sheared picture differs in most of its values (80 % and more); a few
    // rows at band edges may come out differently (up to 1.5 % here).
    EXPECT_LT(differing, long(area.width) * area.height * 3 / 20);
  }
}

}  // namespace
