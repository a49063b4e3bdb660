#include "host/terminal/terminal_sixel.h"

#include <algorithm>
#include <array>

namespace host {
namespace {

constexpr int kBandRows = 6;
constexpr int kSmallestRun = 4;  // shorter runs are cheaper written out

// Sixel colours are percentages of full intensity.
int Percent(uint8_t level) { return (level * 100 + 127) / 255; }

void AppendRun(std::string& out, char sixel, int count) {
  if (count >= kSmallestRun) {
    out += '!' + std::to_string(count) + sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

// One colour's line of a band: its sixels from the left edge to its last
// pixel, in runs.
void AppendColourLine(std::string& out, const uint8_t* bits, int end) {
  for (int x = 0; x < end;) {
    int run = 1;
    while (x + run < end && bits[x + run] == bits[x]) ++run;
    AppendRun(out, static_cast<char>('?' + bits[x]), run);
    x += run;
  }
}

// The registers: palette entries the pixels use, numbered in palette order.
std::array<int, 256> Registers(const IndexedImage& image, std::string& out) {
  std::array<bool, 256> used{};
  for (uint8_t p : image.pixels) used[p] = true;
  std::array<int, 256> reg{};
  reg.fill(-1);
  int next = 0;
  for (size_t i = 0; i < image.palette.size() && i < 256; ++i) {
    if (!used[i]) continue;
    reg[i] = next++;
    const pc::Rgb8 c = image.palette[i];
    out += '#' + std::to_string(reg[i]) + ";2;" + std::to_string(Percent(c.r)) + ';' + std::to_string(Percent(c.g)) +
           ';' + std::to_string(Percent(c.b));
  }
  return reg;
}

}  // namespace

std::string EncodeSixel(const IndexedImage& image) {
  const int width = image.width, height = image.height;
  // Aspect 1:1 and the raster size; unpainted pixels keep the background.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ';' + std::to_string(height);
  if (width <= 0 || height <= 0 || image.pixels.size() < size_t(width) * height) return out + "\x1b\\";
  const std::array<int, 256> reg = Registers(image, out);
  // For each colour of a band, its sixels and where its pixels end.
  std::vector<uint8_t> bits(size_t(256) * width, 0);
  std::array<int, 256> end{};
  for (int top = 0; top < height; top += kBandRows) {
    end.fill(0);
    for (int row = 0; row < kBandRows && top + row < height; ++row) {
      const uint8_t* line = &image.pixels[size_t(top + row) * width];
      for (int x = 0; x < width; ++x) {
        bits[size_t(line[x]) * width + x] |= static_cast<uint8_t>(1 << row);
        end[line[x]] = std::max(end[line[x]], x + 1);
      }
    }
    bool first = true;
    for (int colour = 0; colour < 256; ++colour) {
      if (end[colour] == 0 || reg[colour] < 0) continue;
      if (!first) out += '$';
      first = false;
      out += '#' + std::to_string(reg[colour]);
      uint8_t* line = &bits[size_t(colour) * width];
      AppendColourLine(out, line, end[colour]);
      std::fill(line, line + end[colour], 0);
    }
    if (top + kBandRows < height) out += '-';
  }
  return out + "\x1b\\";
}

}  // namespace host
