#include "formats/pcx_writer.h"

#include <stdexcept>

namespace formats::pcx {
namespace {

void PutLe16(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> Header(const Picture& p, int bytes_per_line) {
  std::vector<uint8_t> h(kHeaderBytes, 0);
  h[kManufacturerField] = kZsoft;
  h[kVersionField] = kVersionWithPalette;
  h[kEncodingField] = kRunLength;
  h[kBitsPerPixelField] = 8;
  PutLe16(h, kXMaxField, p.width - 1);
  PutLe16(h, kYMaxField, p.height - 1);
  PutLe16(h, kHorizontalDpiField, 72);
  PutLe16(h, kVerticalDpiField, 72);
  h[kPlanesField] = 1;
  PutLe16(h, kBytesPerLineField, bytes_per_line);
  PutLe16(h, kPaletteInfoField, 1);  // colour
  return h;
}

// Runs stay inside a line, as decoders that work line by line expect; a
// single byte that looks like a run count must itself be written as a run.
void EncodeLine(std::vector<uint8_t>& out, const uint8_t* line, int length) {
  for (int x = 0; x < length;) {
    int run = 1;
    while (x + run < length && run < kMaxRun && line[x + run] == line[x]) ++run;
    if (run > 1 || line[x] >= kRunFlags) out.push_back(static_cast<uint8_t>(kRunFlags | run));
    out.push_back(line[x]);
    x += run;
  }
}

}  // namespace

std::vector<uint8_t> EncodePcx(const Picture& p) {
  if (p.width < 1 || p.height < 1 || p.width > 65535 || p.height > 65535 ||
      p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height))
    throw std::invalid_argument("picture size does not match its pixels");
  // Lines are stored with an even number of bytes.
  int bytes_per_line = p.width + (p.width & 1);
  std::vector<uint8_t> out = Header(p, bytes_per_line);
  std::vector<uint8_t> line(static_cast<size_t>(bytes_per_line), 0);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = &p.pixels[static_cast<size_t>(y) * p.width];
    std::copy(row, row + p.width, line.begin());
    EncodeLine(out, line.data(), bytes_per_line);
  }
  out.push_back(kPaletteMarker);
  out.insert(out.end(), p.palette.begin(), p.palette.end());
  return out;
}

}  // namespace formats::pcx
