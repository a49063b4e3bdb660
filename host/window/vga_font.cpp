/*
 * Reads the system's PSF1 console font once, gzip or plain, and keeps its 256 glyphs of 16 rows.
 * Later calls get the same glyphs or the same failure, which is not retried.
 */
#include "host/window/vga_font.h"

#include <zlib.h>

#include <mutex>

namespace host {
namespace {

constexpr size_t kPsf1Header = 4;
constexpr size_t kGlyphBytes = size_t{kFontGlyphs} * kFontRows;

bool ReadGzip(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
  gzFile file = gzopen(path, "rb");
  if (!file) {
    error = std::string("cannot open ") + path;
    return false;
  }
  uint8_t chunk[8192];
  int got;
  // A console font is a few KiB; anything far larger is not one.
  while ((got = gzread(file, chunk, sizeof chunk)) > 0 && bytes.size() < (1u << 20)) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  gzclose(file);
  if (got < 0) error = std::string("cannot read ") + path;
  return got >= 0;
}

}  // namespace

std::vector<uint8_t> ParsePsf1(const std::vector<uint8_t>& bytes, std::string& error) {
  // Magic 36h 04h, a mode byte, then the glyph height.
  if (bytes.size() < kPsf1Header || bytes[0] != 0x36 || bytes[1] != 0x04 || bytes[3] != kFontRows) {
    error = "not a PSF1 font of 16-line glyphs";
    return {};
  }
  if (bytes.size() < kPsf1Header + kGlyphBytes) {
    error = "fewer than 256 glyphs";
    return {};
  }
  // The 4096 bytes straight after the 4-byte header.
  return {bytes.begin() + kPsf1Header, bytes.begin() + kPsf1Header + kGlyphBytes};
}

const uint8_t* VgaFont(std::string& error) {
  static std::once_flag once;
  static std::vector<uint8_t> glyphs;
  static std::string failure;
  // Concurrent first callers wait here until one load finishes.
  std::call_once(once, [] {
    std::vector<uint8_t> bytes;
    if (!ReadGzip(VELMORA_VGA_FONT, bytes, failure)) return;
    glyphs = ParsePsf1(bytes, failure);
    // The font's path goes before the reason.
    if (glyphs.empty()) failure = std::string(VELMORA_VGA_FONT) + ": " + failure;
  });
  if (glyphs.empty()) {
    error = "the console font: " + failure + " (Debian package console-data)";
    return nullptr;
  }
  return glyphs.data();
}

}  // namespace host
