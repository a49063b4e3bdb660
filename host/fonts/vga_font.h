#pragma once
// The VGA's code page 437 fonts, read from the system when first asked for.
// 8x16: the console font of Debian's console-data where it is installed (the
// web page draws with the same), else the IBM VGA font of fonts-pc (TrueType,
// drawn where its outlines fall on whole pixels). 8x8, for 43 and 50 rows:
// the IBM CGA font of fonts-pc (the VGA's 8x8 is the CGA's); 8x14: its IBM
// EGA font. Bit 7 the leftmost pixel. The fonts are not ours to ship, so they
// are never compiled in.
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/frame_painter.h"

namespace host {

constexpr int kFontGlyphs = 256;
constexpr int kFontRows = 16;

// The glyphs of a PSF1 font of 256 8x16 glyphs (its bytes, uncompressed);
// empty, with `error` saying why, for anything else.
std::vector<uint8_t> ParsePsf1(const std::vector<uint8_t>& bytes, std::string& error);
// A PSF1 font of the 256 glyphs of `rows` lines at `glyphs` (no Unicode
// table), as the web page reads its fonts.
std::vector<uint8_t> Psf1Of(const uint8_t* glyphs, int rows);

// The 256 glyphs of a TrueType font of pixel outlines drawn 8x`rows`, at the
// size where its cells are 8 pixels across, code page 437 bytes taken through
// their Unicode code points; empty, with `error` saying why, when it cannot be
// read or lacks one of them.
std::vector<uint8_t> RasterizeTrueType(const char* path, std::string& error, int rows = kFontRows);

// The system's font, read once (gzip or plain); null, with `error` saying why,
// when it cannot be read.
const uint8_t* VgaFont(std::string& error);
// The 8x8 font and the EGA's 8x14 (fonts-pc's IBM EGA font),
// each read once; null where it cannot be read (the painter then draws the
// 8x16's lines where they fall).
const uint8_t* VgaFont8();
const uint8_t* EgaFont14();
// All three, for the painter; the 8x16 null, with `error`, where it cannot be read.
CardFonts SystemCardFonts(std::string& error);

}  // namespace host
