#include "host/terminal/terminal_ascii.h"

#include <cctype>
#include <string>
#include <string_view>

namespace host {
namespace {

// Code page 437's box glyphs B3-DA, each as the DEC line-drawing piece of its
// shape (double lines as single).
constexpr char kBoxes[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";

char DecGraphicFor(uint8_t c) {
  if (c >= 0xB3 && c <= 0xDA) return kBoxes[c - 0xB3];
  switch (c) {
    case 0xB0: case 0xB1: case 0xB2: return 'a';  // shades: the checkerboard
    case 0xF8: return 'f';                        // degree
    case 0xF1: return 'g';                        // plus or minus
    case 0xF3: return 'y';                        // less or equal
    case 0xF2: return 'z';                        // greater or equal
    case 0xE3: return '{';                        // pi
    case 0x9C: return '}';                        // pound
    case 0x04: return '`';                        // diamond
    case 0xF9: case 0xFA: return '~';             // centred dot
    default: return 0;
  }
}

}  // namespace

AsciiGlyph AsciiFor(uint8_t c) {
  if (c >= 0x20 && c < 0x7F) return {static_cast<char>(c)};
  if (c == 0 || c == 0xFF) return {' '};
  if (c >= 0x18 && c <= 0x1B) return {"^v><"[c - 0x18]};  // arrows
  if (c == 0xDB || (c >= 0xDC && c <= 0xDF)) return {' ', false, true};  // full and half blocks
  if (char g = DecGraphicFor(c)) return {g, true};
  return {'?'};
}

bool LocaleIsNotUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* chosen = lc_all && *lc_all ? lc_all : lc_ctype && *lc_ctype ? lc_ctype : lang;
  if (!chosen || !*chosen) return false;
  std::string_view name = chosen;
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("utf-8") == std::string::npos && lower.find("utf8") == std::string::npos;
}

}  // namespace host
