#pragma once
// The VGA's 8x16 code page 437 font, compiled in from the system's console
// font at build time: 16 rows per glyph, bit 7 the leftmost pixel.
#include <cstdint>

namespace host {

extern const uint8_t kVgaFont[256 * 16];

}  // namespace host
