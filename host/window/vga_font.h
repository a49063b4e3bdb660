#pragma once
// The VGA's 8x16 code page 437 font, read from the system when first asked
// for: the console font of Debian's console-data where it is installed (the web
// page draws with the same), else the IBM VGA font of fonts-pc (TrueType, drawn
// at 16 pixels, where its outlines fall on whole pixels). 16 rows per glyph,
// bit 7 the leftmost pixel. The font is not ours to ship, so it is never
// compiled in.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr int kFontGlyphs = 256;
constexpr int kFontRows = 16;

// The glyphs of a PSF1 font of 256 8x16 glyphs (its bytes, uncompressed);
// empty, with `error` saying why, for anything else.
std::vector<uint8_t> ParsePsf1(const std::vector<uint8_t>& bytes, std::string& error);

// The 256 glyphs of a TrueType font drawn 8x16 at 16 pixels, code page 437
// bytes taken through their Unicode code points; empty, with `error` saying
// why, when it cannot be read or lacks one of them.
std::vector<uint8_t> RasterizeTrueType(const char* path, std::string& error);

// The system's font, read once (gzip or plain); null, with `error` saying why,
// when it cannot be read.
const uint8_t* VgaFont(std::string& error);

}  // namespace host
