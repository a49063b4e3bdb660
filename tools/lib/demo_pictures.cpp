/*
 * Draws three 320x200 pictures in 256 colours entirely in code. Each picture starts from Blank,
 * with every pixel at index 0. Palette entries are set through SetColour or SetHue, which take
 * channels from 0 to 1 and store them as byte triples at index*3. Pixels are then filled directly
 * or through FillRect and DrawText. DrawText looks each character up in Letters and paints every
 * lit cell of its 5x7 grid as a scale-sized block.
 */
#include "tools/lib/demo_pictures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace tools {
namespace {

constexpr double kPi = 3.14159265358979323846;

Picture Blank() {
  Picture p;
  p.pixels.assign(320 * 200, 0);
  return p;
}

void SetColour(Picture& p, int index, double r, double g, double b) {
  // Rounds v*255 and clamps it, so 0.75 becomes 191 and values outside 0..1 saturate at 0 or 255.
  auto level = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L)); };
  p.palette[index * 3] = level(r);
  p.palette[index * 3 + 1] = level(g);
  p.palette[index * 3 + 2] = level(b);
}

// A fully saturated colour round the hue circle (0..1).
void SetHue(Picture& p, int index, double hue, double brightness) {
  auto channel = [hue](double offset) {
    // Adding 1.0 keeps the fmod argument positive, giving h in 0..6. For hue 0, red has h=0 and
    // |0-3|-1=2, which clamps to 1. Green has h=4 and blue has h=2, and both give 0, so hue 0 is
    // pure red.
    double h = std::fmod(hue + offset + 1.0, 1.0) * 6.0;
    return std::clamp(std::fabs(h - 3.0) - 1.0, 0.0, 1.0);
  };
  SetColour(p, index, channel(0) * brightness, channel(2.0 / 3) * brightness, channel(1.0 / 3) * brightness);
}

void FillRect(Picture& p, int x0, int y0, int w, int h, uint8_t colour) {
  // Both ranges are cut to the 320x200 frame, so a rectangle hanging over an edge (such as a
  // shadow) only writes the pixels inside it.
  for (int y = std::max(y0, 0); y < std::min(y0 + h, 200); ++y)
    for (int x = std::max(x0, 0); x < std::min(x0 + w, 320); ++x) p.pixels[y * 320 + x] = colour;
}

// Capital letters of 5x7 cells, only those the logo needs.
const std::map<char, std::array<const char*, 7>>& Letters() {
  static const std::map<char, std::array<const char*, 7>> letters = {
      {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
      {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
      {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
      {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
      {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
      {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
      {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
  };
  return letters;
}

// Draws `text` centred on row `top` with cells of `scale` pixels; the
// letters' colour runs from `first_colour` down the letter over 32 entries.
void DrawText(Picture& p, const std::string& text, int top, int scale, int first_colour, bool shadow) {
  // Each letter takes 6 cells (5 plus a gap), and the last gap is dropped. For "VELMORA" at scale
  // 7 the width is 7*42-7=287, so left is 16.
  int width = static_cast<int>(text.size()) * 6 * scale - scale;
  int left = (320 - width) / 2;
  for (size_t i = 0; i < text.size(); ++i) {
    // at() throws std::out_of_range for any character not in Letters, including a space.
    const auto& rows = Letters().at(text[i]);
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx) {
        if (rows[gy][gx] != '#') continue;
        int x = left + static_cast<int>(i) * 6 * scale + gx * scale;
        int y = top + gy * scale;
        // The shadow goes down first, half a cell down and right, in colour 255. A later cell can
        // paint over an earlier cell's shadow.
        if (shadow) FillRect(p, x + scale / 2, y + scale / 2, scale, scale, 255);
        // Each pixel row gets its own colour: (gy*scale+k)*32/(7*scale) runs from 0 at the top to
        // below 32. At scale 4 the bottom row gives 27*32/28=30.
        for (int k = 0; k < scale; ++k)
          FillRect(p, x, y + k, scale, 1, static_cast<uint8_t>(first_colour + (gy * scale + k) * 32 / (7 * scale)));
      }
  }
}

}  // namespace

Picture PlasmaPicture() {
  Picture p = Blank();
  for (int i = 0; i < 256; ++i) {
    // t goes once round the circle over 256 entries, so entry 255 shades back into entry 0.
    double t = 2 * kPi * i / 256.0;
    SetColour(p, i, 0.5 + 0.5 * std::sin(t), 0.5 + 0.5 * std::sin(2 * t + 2.0), 0.5 + 0.5 * std::cos(t + 0.5));
  }
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double dx = x - 160.0, dy = y - 100.0;
      // Four sines give v in -4..4. The next step maps -4 to 0 and 4 to 255.
      double v = std::sin(x / 23.0) + std::sin(y / 13.0) + std::sin((x + y) / 29.0) +
                 std::sin(std::sqrt(dx * dx + dy * dy) / 11.0);
      p.pixels[y * 320 + x] = static_cast<uint8_t>(std::lround((v + 4.0) / 8.0 * 255.0) & 255);
    }
  return p;
}

Picture LogoPicture() {
  Picture p = Blank();
  // 0..127 the sky, 128..159 and 160..191 the two lines of letters, 255 shadow.
  for (int i = 0; i < 128; ++i) {
    double t = i / 127.0;
    SetColour(p, i, 0.05 + 0.75 * t * t, 0.02 + 0.25 * t, 0.25 + 0.2 * (1 - t));
  }
  for (int i = 0; i < 32; ++i) {
    double t = i / 31.0;
    SetColour(p, 128 + i, 1.0, 0.95 - 0.45 * t, 0.55 - 0.5 * t);
    SetColour(p, 160 + i, 0.75 + 0.25 * t, 0.85 + 0.15 * t, 1.0);
  }
  SetColour(p, 255, 0.05, 0.02, 0.1);
  // y*127/199 spreads the sky over entries 0 at row 0 to 127 at row 199.
  for (int y = 0; y < 200; ++y) FillRect(p, 0, y, 320, 1, static_cast<uint8_t>(y * 127 / 199));
  // Seven cell rows of 7 pixels place this line on rows 48..96. "VIEWER" at scale 4 is 140 wide,
  // starting at x=90 and covering rows 118..145.
  DrawText(p, "VELMORA", 48, 7, 128, true);
  DrawText(p, "VIEWER", 118, 4, 160, true);
  FillRect(p, 40, 160, 240, 2, 160);
  return p;
}

Picture GradientPicture() {
  Picture p = Blank();
  const double bars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
  for (int i = 0; i < 8; ++i) {
    // Eight bars of 40 pixels fill the top 100 rows at 75% level.
    SetColour(p, i, bars[i][0] * 0.75, bars[i][1] * 0.75, bars[i][2] * 0.75);
    FillRect(p, i * 40, 0, 40, 100, static_cast<uint8_t>(i));
  }
  // 8..71: a grey ramp of 64 steps, 5 pixels each.
  for (int i = 0; i < 64; ++i) {
    SetColour(p, 8 + i, i / 63.0, i / 63.0, i / 63.0);
    FillRect(p, i * 5, 100, 5, 30, static_cast<uint8_t>(8 + i));
  }
  // 72..255: the hue circle across the width.
  for (int i = 0; i < 184; ++i) SetHue(p, 72 + i, i / 184.0, 1.0);
  // x*184/320 maps x=0 to entry 72 and x=319 to 72+183=255, so the hue band uses every entry from
  // 72 upwards.
  for (int y = 130; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p.pixels[y * 320 + x] = static_cast<uint8_t>(72 + x * 184 / 320);
  return p;
}

}  // namespace tools
