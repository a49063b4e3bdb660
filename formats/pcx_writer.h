#pragma once
// 256-colour PCX pictures: one plane of 8 bits, run-length encoded, with the
// 769-byte palette tail.
#include <array>
#include <cstdint>
#include <vector>

namespace tools {

struct Picture {
  int width = 320;
  int height = 200;
  std::vector<uint8_t> pixels;      // width * height palette indexes, top row first
  std::array<uint8_t, 768> palette{};  // 8-bit red, green, blue per entry
};

// Throws std::invalid_argument when the pixels do not match the size or the
// size is outside 1..65535.
std::vector<uint8_t> EncodePcx(const Picture& picture);

}  // namespace tools
