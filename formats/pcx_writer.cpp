#include "tools/lib/pcx_writer.h"

#include <stdexcept>

namespace tools {
namespace {

constexpr int kMaxRun = 63;

void PutLe16(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> Header(const Picture& p, int bytes_per_line) {
  std::vector<uint8_t> h(128, 0);
  h[0] = 10;  // ZSoft
  h[1] = 5;   // version with a 256-colour palette
  h[2] = 1;   // run-length encoding
  h[3] = 8;   // bits per pixel per plane
  PutLe16(h, 8, p.width - 1);
  PutLe16(h, 10, p.height - 1);
  PutLe16(h, 12, 72);
  PutLe16(h, 14, 72);
  h[65] = 1;  // planes
  PutLe16(h, 66, bytes_per_line);
  PutLe16(h, 68, 1);  // colour palette
  return h;
}

// Runs stay inside a line, as decoders that work line by line expect; a
// single byte that looks like a run count must itself be written as a run.
void EncodeLine(std::vector<uint8_t>& out, const uint8_t* line, int length) {
  for (int x = 0; x < length;) {
    int run = 1;
    while (x + run < length && run < kMaxRun && line[x + run] == line[x]) ++run;
    if (run > 1 || line[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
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
  out.push_back(12);
  out.insert(out.end(), p.palette.begin(), p.palette.end());
  return out;
}

}  // namespace tools
