/*
 * Checks formats::pcx::EncodePcx in three ways. First, its output is decoded with netpbm's
 * pcxtoppm, when that tool is installed, and each pixel's palette colour is compared. Second, the
 * run-length data is decoded by hand against the header and palette layout the viewer reads.
 * Third, pictures whose pixel count does not match their size must be refused.
 */
#include "formats/pcx_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tests/support/temp_dir.h"
#include "tools/lib/demo_pictures.h"

namespace {

using formats::pcx::EncodePcx;
using formats::pcx::Picture;

Picture Make(int width, int height, const std::function<uint8_t(int, int)>& pixel) {
  Picture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels.push_back(pixel(x, y));
  // The 768 palette bytes follow a pattern rather than staying zero. A pixel decoded to the wrong
  // index, or a palette read from the wrong place, then usually shows up in the RGB comparison.
  for (int i = 0; i < 768; ++i) p.palette[i] = static_cast<uint8_t>(i * 7 + i / 3);
  return p;
}

struct Ppm {
  int width = 0, height = 0;
  std::string rgb;
};

// std::system returns 0 only when the shell's command -v finds the program.
bool HavePcxToPpm() { return std::system("command -v pcxtoppm >/dev/null 2>&1") == 0; }

// Decodes with netpbm's pcxtoppm, an independent reader of the format.
Ppm DecodeWithNetpbm(const std::vector<uint8_t>& pcx) {
  testing_support::TempDir dir;
  dir.Write("in.pcx", std::string(pcx.begin(), pcx.end()));
  EXPECT_EQ(std::system("pcxtoppm in.pcx > out.ppm 2>/dev/null"), 0);
  std::ifstream in(dir.path() / "out.ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  Ppm ppm;
  in >> magic >> ppm.width >> ppm.height >> max;
  in.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(max, 255);
  std::ostringstream rest;
  rest << in.rdbuf();
  ppm.rgb = rest.str();
  return ppm;
}

std::string ExpectedRgb(const Picture& p) {
  std::string rgb;
  for (uint8_t v : p.pixels)
    for (int c = 0; c < 3; ++c) rgb += static_cast<char>(p.palette[v * 3 + c]);
  return rgb;
}

struct PictureCase {
  const char* name;
  int width, height;
  std::function<uint8_t(int, int)> pixel;
};

// Values from 0xC0 up must be written as a run even when alone, and the six-bit count caps a run
// at 63. The 7-pixel width checks that line padding does not change the decoded width.
const PictureCase kPictures[] = {
    {"all values, no runs", 320, 200, [](int x, int y) { return static_cast<uint8_t>(x + y * 3); }},
    {"one long run per line", 320, 200, [](int, int y) { return static_cast<uint8_t>(0xC0 + y % 64); }},
    {"runs of 63 and 64 at line ends", 127, 3, [](int x, int) { return static_cast<uint8_t>(x < 63 ? 5 : 0xFF); }},
    {"odd width is padded", 7, 5, [](int x, int y) { return static_cast<uint8_t>(0xC0 | (x * y)); }},
    {"single pixel", 1, 1, [](int, int) { return uint8_t{0xC1}; }},
};

TEST(PcxWriter, IndependentDecoderSeesThePixelsAndPalette) {
  if (!HavePcxToPpm()) GTEST_SKIP() << "pcxtoppm (netpbm) is not installed";
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.name);
    Picture p = Make(c.width, c.height, c.pixel);
    Ppm ppm = DecodeWithNetpbm(EncodePcx(p));
    EXPECT_EQ(ppm.width, c.width);
    EXPECT_EQ(ppm.height, c.height);
    EXPECT_TRUE(ppm.rgb == ExpectedRgb(p));
  }
}

TEST(PcxWriter, DemoPicturesDecodeIndependently) {
  if (!HavePcxToPpm()) GTEST_SKIP() << "pcxtoppm (netpbm) is not installed";
  for (const Picture& p : {tools::PlasmaPicture(), tools::LogoPicture(), tools::GradientPicture()}) {
    Ppm ppm = DecodeWithNetpbm(EncodePcx(p));
    EXPECT_EQ(ppm.width, 320);
    EXPECT_EQ(ppm.height, 200);
    EXPECT_TRUE(ppm.rgb == ExpectedRgb(p));
  }
}

// What the viewer relies on: image data from byte 128 decodes to exactly
// 64,000 pixels when counted without regard to lines, then marker 12 and the
// palette are the last 769 bytes.
TEST(PcxWriter, LayoutForTheViewer) {
  Picture p = Make(320, 200, [](int x, int y) { return static_cast<uint8_t>((x / 70) * 60 + (y & 0xC0)); });
  std::vector<uint8_t> pcx = EncodePcx(p);
  EXPECT_EQ(pcx[0], 10);
  EXPECT_EQ(pcx[1], 5);
  EXPECT_EQ(pcx[2], 1);
  EXPECT_EQ(pcx[3], 8);
  // Header words are little-endian, and the maximum x and y are inclusive, so 320 by 200 is stored
  // as 319 and 199. Byte 65 is the plane count and bytes 66 and 67 the bytes per line.
  EXPECT_EQ(pcx[8] | pcx[9] << 8, 319);
  EXPECT_EQ(pcx[10] | pcx[11] << 8, 199);
  EXPECT_EQ(pcx[65], 1);
  EXPECT_EQ(pcx[66] | pcx[67] << 8, 320);
  ASSERT_GT(pcx.size(), 128u + 769u);
  // The last 769 bytes are marker 12 followed by the 768-byte palette. The run-length data
  // therefore spans from byte 128 up to image_end.
  size_t image_end = pcx.size() - 769;
  EXPECT_EQ(pcx[image_end], 12);
  EXPECT_TRUE(std::equal(p.palette.begin(), p.palette.end(), pcx.begin() + static_cast<long>(image_end) + 1));
  std::vector<uint8_t> pixels;
  for (size_t i = 128; i < image_end; ++i) {
    int count = 1;
    // A byte of 0xC0 or more gives a count in its low six bits, and the next byte is the value
    // repeated; any other byte is one literal pixel. Since 320 is even, no padding bytes enter the
    // count.
    if (pcx[i] >= 0xC0) {
      count = pcx[i] & 63;
      ASSERT_LT(++i, image_end);
    }
    pixels.insert(pixels.end(), count, pcx[i]);
  }
  EXPECT_TRUE(pixels == p.pixels);
}

TEST(PcxWriter, RefusesPixelsThatDoNotMatchTheSize) {
  Picture p = Make(4, 4, [](int, int) { return uint8_t{1}; });
  // 15 pixels for a 4 by 4 picture are refused. So is width 0 with no pixels, even though 0 * 4
  // also matches.
  p.pixels.pop_back();
  EXPECT_THROW(EncodePcx(p), std::invalid_argument);
  p.width = 0;
  p.pixels.clear();
  EXPECT_THROW(EncodePcx(p), std::invalid_argument);
}

}  // namespace
