#pragma once
// 256-colour PCX pictures: one plane of 8 bits, run-length encoded, with the
// 769-byte palette tail.
#include <array>
#include <cstdint>
#include <vector>

#include "formats/pcx.h"

namespace formats::pcx {

struct Picture {
  int width = 320;  // the size of mode 13h, which the viewer shows
  int height = 200;
  std::vector<uint8_t> pixels;                  // width * height palette indexes, top row first
  std::array<uint8_t, kPaletteBytes> palette{};  // 8-bit red, green, blue per entry
};

// Throws std::invalid_argument when the pixels do not match the size or the
// size is outside 1..65535.
std::vector<uint8_t> EncodePcx(const Picture& picture);

}  // namespace formats::pcx
