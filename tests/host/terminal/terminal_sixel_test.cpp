// Sixel pictures from the picture's own palette: a smooth grey ramp decoded
// back has each of its greys exactly once, each within sixel's percent
// rounding, and every pixel in place at every size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/terminal/terminal_pictures.h"
#include "host/terminal/terminal_sixel.h"
#include "pc/vga.h"

namespace {

// What a sixel sequence draws: registers (as 8-bit colours) and pixels.
struct Decoded {
  int width = 0, height = 0;  // from the raster attributes
  std::map<int, pc::Rgb8> registers;
  std::vector<int> pixels;  // register numbers, -1 where nothing was drawn
  bool ok = false;
};

int ReadNumber(const std::string& s, size_t& at) {
  int n = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') n = n * 10 + (s[at++] - '0');
  return n;
}

// The test's own decoder of the sixel bytes.
Decoded DecodeSixel(const std::string& out) {
  Decoded d;
  size_t at = out.find("\x1bP");
  if (at == std::string::npos) return d;
  at = out.find('q', at);
  if (at == std::string::npos || out.compare(at + 1, 5, "\"1;1;") != 0) return d;
  at += 6;
  d.width = ReadNumber(out, at);
  if (out[at++] != ';') return d;
  d.height = ReadNumber(out, at);
  d.pixels.assign(size_t(d.width) * d.height, -1);
  int x = 0, top = 0, colour = 0;
  while (at < out.size()) {
    char c = out[at++];
    if (c == '\x1b') {
      d.ok = at < out.size() && out[at] == '\\';
      return d;
    }
    if (c == '#') {
      colour = ReadNumber(out, at);
      if (out.compare(at, 3, ";2;") != 0) continue;
      at += 3;
      int rgb[3];
      for (int i = 0; i < 3; ++i) {
        rgb[i] = ReadNumber(out, at);
        if (i < 2 && out[at++] != ';') return d;
      }
      auto level = [](int percent) { return static_cast<uint8_t>((percent * 255 + 50) / 100); };
      d.registers[colour] = {level(rgb[0]), level(rgb[1]), level(rgb[2])};
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0, top += 6;
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      int count = 1;
      if (c == '!') {
        count = ReadNumber(out, at);
        c = out[at++];
      }
      for (int i = 0; i < count; ++i, ++x) {
        for (int bit = 0; bit < 6; ++bit) {
          if (!((c - '?') >> bit & 1)) continue;
          if (x >= d.width || top + bit >= d.height) return d;  // outside the raster: wrong
          d.pixels[size_t(top + bit) * d.width + x] = colour;
        }
      }
    }
  }
  return d;
}

// 64 greys (DAC 0..63) in diagonal bars five pixels wide, eight rows high.
std::unique_ptr<pc::VideoState> GreyRamp() {
  auto frame = std::make_unique<pc::VideoState>();
  frame->mode = 0x13;
  for (int i = 0; i < 64; ++i) frame->dac[3 * i] = frame->dac[3 * i + 1] = frame->dac[3 * i + 2] = uint8_t(i);
  // The rest of the DAC repeats black, as a PCX of 64 colours leaves it.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame->graphics[y * 320 + x] = uint8_t((x / 5 + y / 8) % 64);
  return frame;
}

bool Near(const pc::Rgb8& a, const pc::Rgb8& b) {
  return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

TEST(TerminalSixel, AGreyRampKeepsEachGreyAndEveryPixelAtEverySize) {
  auto frame = GreyRamp();
  struct Size {
    int columns, rows, cell_width, cell_height;
  };
  for (Size size : {Size{80, 24, 8, 16}, Size{100, 37, 10, 20}, Size{43, 20, 7, 13}, Size{132, 42, 9, 17}}) {
    host::PictureArea area = host::PictureAreaFor(size.columns, size.rows, size.cell_width, size.cell_height);
    SCOPED_TRACE(std::to_string(area.width) + "x" + std::to_string(area.height));
    host::PictureEncoder encoder(host::PictureMode::kSixel, {}, false);
    Decoded shown = DecodeSixel(encoder.Paint(*frame, area));
    ASSERT_TRUE(shown.ok);
    ASSERT_EQ(shown.width, area.columns * area.cell_width);
    ASSERT_EQ(shown.height, area.rows * area.cell_height);
    // One register a grey (the margins' black is grey 0), each its DAC value.
    ASSERT_EQ(shown.registers.size(), 64u);
    std::set<uint32_t> distinct;
    for (auto& [n, c] : shown.registers) distinct.insert(uint32_t(c.r) << 16 | c.g << 8 | c.b);
    EXPECT_EQ(distinct.size(), 64u);
    long wrong = 0;
    for (int y = 0; y < shown.height; ++y) {
      for (int x = 0; x < shown.width; ++x) {
        int reg = shown.pixels[size_t(y) * shown.width + x];
        ASSERT_TRUE(shown.registers.count(reg)) << x << "," << y;
        bool inside = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
        // Nearest neighbour: each pixel takes the colour of the source pixel it falls on.
        int source = inside ? frame->graphics[((y - area.y) * 200 / area.height) * 320 + (x - area.x) * 320 / area.width] : 0;
        wrong += !Near(shown.registers[reg], pc::DacColor(*frame, source));
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The bytes themselves: raster size, registers in percent, runs, bands.
TEST(TerminalSixel, TheBytesOfASmallImage) {
  host::IndexedImage image;
  image.width = 8;
  image.height = 7;
  image.palette = {{0, 0, 0}, {255, 128, 0}, {10, 10, 10}};
  image.pixels.assign(56, 1);  // orange, one black pixel at the top left; colour 2 unused
  image.pixels[0] = 0;
  EXPECT_EQ(host::EncodeSixel(image),
            "\x1bP0;1;0q\"1;1;8;7#0;2;0;0;0#1;2;100;50;0"
            "#0@$#1}!7~-#1!8@\x1b\\");
}

}  // namespace
