#pragma once
// Sixel images written from a palette: each colour of the picture becomes one
// colour register, so the terminal shows exactly the picture's colours.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/vga.h"

namespace host {

// An image of palette indices, row by row.
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height indices into `palette`
  std::vector<pc::Rgb8> palette;  // at most 256
};

// The DCS sequence that draws `image` at the cursor: its raster size, one
// register per palette colour that the pixels use, six-row bands with runs.
std::string EncodeSixel(const IndexedImage& image);

}  // namespace host
