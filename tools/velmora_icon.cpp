// Writes the viewer's desktop icon: a small VGA monitor with the V of the logo
// and a note, drawn as 16x16 pixel art and enlarged by whole numbers, as PNG
// files SIZE.png (16, 32, 48, 64, 128, 256) into the folder given.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "tools/lib/output_file.h"

namespace {

constexpr int kArt = 16;

// One character per pixel; the legend is in Colour().
constexpr std::array<const char*, kArt> kPixels = {
    "................",  //
    ".kkkkkkkkkkkkkk.",  //
    ".kggggggggggggkd",  //
    ".kgbbbbbbbbbbgkd",  //
    ".kgbybbbybbbbgkd",  //
    ".kgbybbbybbcbgkd",  //
    ".kgbbobobbbccgkd",  //
    ".kgbbobobbbcbgkd",  //
    ".kgbbbrbbbbcbgkd",  //
    ".kgbbbrbbbccbgkd",  //
    ".kgbbbbbbbccbgkd",  //
    ".kgbbbbbbbbbbgkd",  //
    ".kggggggggggegkd",  //
    ".kkkkkkkkkkkkkkd",  //
    "....kggggggk..dd",  //
    "...kkkkkkkkkk...",  //
};

struct Rgba {
  uint8_t r, g, b, a;
};

Rgba Colour(char c) {
  switch (c) {
    case 'k': return {16, 16, 24, 255};     // outline
    case 'g': return {170, 170, 170, 255};  // case
    case 'd': return {0, 0, 0, 96};         // shadow
    case 'b': return {0, 0, 112, 255};      // screen
    case 'y': return {255, 255, 85, 255};   // the V, top to bottom
    case 'o': return {255, 170, 0, 255};
    case 'r': return {255, 85, 85, 255};
    case 'c': return {85, 255, 255, 255};   // the note
    case 'e': return {85, 255, 85, 255};    // power light
    default: return {0, 0, 0, 0};
  }
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// Rows of 8-bit RGBA, each after a filter byte of 0.
std::vector<uint8_t> Scanlines(int size) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < size; ++y) {
    rows.push_back(0);
    for (int x = 0; x < size; ++x) {
      const Rgba c = Colour(kPixels[y * kArt / size][x * kArt / size]);
      rows.insert(rows.end(), {c.r, c.g, c.b, c.a});
    }
  }
  return rows;
}

std::vector<uint8_t> EncodeIcon(int size) {
  const std::vector<uint8_t> raw = Scanlines(size);
  uLongf packed_size = compressBound(raw.size());
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), raw.size(), Z_BEST_COMPRESSION) != Z_OK) return {};
  packed.resize(packed_size);

  std::vector<uint8_t> header;
  PutBigEndian(header, static_cast<uint32_t>(size));
  PutBigEndian(header, static_cast<uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no interlace

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: velmora_icon <folder>\n";
    return 2;
  }
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const std::vector<uint8_t> png = EncodeIcon(size);
    if (png.empty() || !tools::WriteOutputFile(argv[1], std::to_string(size) + ".png", png)) return 1;
  }
  return 0;
}
