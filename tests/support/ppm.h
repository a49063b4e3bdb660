#pragma once
// Binary PPM (P6) pictures, as netpbm writes them, and comparing a shown
// picture with the 320x200 one it should show.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/pcx_writer.h"

namespace testing_support {

struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Empty when the file is not a P6 picture of 8-bit values.
inline Ppm ReadPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Ppm p;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  p.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (magic != "P6" || maxval != 255 || p.rgb.size() < size_t(p.width) * p.height * 3) p = Ppm{};
  return p;
}

// The share of the pixels of the rectangle (x, y, width, height) of `shown`
// whose colour is within `tolerance` on each channel of the picture's pixel
// at the same place, scaled; colours as the VGA shows the palette (6 bits).
inline double ShareOfMatchingPixels(const Ppm& shown, int x, int y, int width, int height,
                                    const formats::pcx::Picture& picture, int tolerance) {
  if (width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > shown.width || y + height > shown.height) return 0;
  long matching = 0;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const uint8_t* got = &shown.rgb[(size_t(y + row) * shown.width + x + col) * 3];
      int index = picture.pixels[size_t(row * 200 / height) * 320 + col * 320 / width];
      bool same = true;
      for (int c = 0; c < 3; ++c) {
        int six = picture.palette[index * 3 + c] >> 2;
        same = same && std::abs(got[c] - (six << 2 | six >> 4)) <= tolerance;
      }
      matching += same;
    }
  }
  return double(matching) / (double(width) * height);
}

}  // namespace testing_support
