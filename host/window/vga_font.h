#pragma once
// The VGA's 8x16 code page 437 font, read from the system's console font
// (Debian's console-data) when first asked for: 16 rows per glyph, bit 7 the
// leftmost pixel. The font is not ours to ship, so it is never compiled in.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr int kFontGlyphs = 256;
constexpr int kFontRows = 16;

// The glyphs of a PSF1 font of 256 8x16 glyphs (its bytes, uncompressed);
// empty, with `error` saying why, for anything else.
std::vector<uint8_t> ParsePsf1(const std::vector<uint8_t>& bytes, std::string& error);

// The console font, read once (gzip or plain); null, with `error` saying why,
// when it cannot be read.
const uint8_t* VgaFont(std::string& error);

}  // namespace host
