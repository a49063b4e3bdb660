#pragma once
// The screen for a terminal that is not in UTF-8 (LC_ALL=C and the like):
// plain ASCII, and the box-drawing glyphs from the terminal's DEC special
// graphics set, so that no byte above 127 reaches it.
#include <cstdint>

namespace host {

// What a code page 437 glyph becomes: an ASCII character, or one of the DEC
// special graphics set (`line_drawing` true), or `solid` (a block the cell's
// foreground fills: a blank in that colour).
struct AsciiGlyph {
  char character = ' ';
  bool line_drawing = false;
  bool solid = false;
};
AsciiGlyph AsciiFor(uint8_t cp437);

// Whether the locale's variables (LC_ALL, else LC_CTYPE, else LANG) name a
// character set other than UTF-8. Unset altogether counts as UTF-8.
bool LocaleIsNotUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace host
