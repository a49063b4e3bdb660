/*
 * Maps code page 437 bytes to their Unicode glyphs and to UTF-8 through two tables, one for the
 * control range and one for bytes 80h-FFh. The reverse map is built once from the forward one, and
 * DecodeUtf8 is a separate byte-by-byte decoder.
 */
#include "pc/cp437.h"

#include <array>
#include <unordered_map>

namespace pc {
namespace {

constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};

constexpr char32_t kHighGlyphs[] =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// 129 counts the 128 glyphs plus the literal's terminating null, so the table covers exactly bytes
// 80h-FFh.
static_assert(sizeof(kHighGlyphs) / sizeof(char32_t) == 129);

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 32) return kControlGlyphs[byte];
  if (byte == 0x7F) return U'⌂';
  if (byte < 0x80) return byte;
  return kHighGlyphs[byte - 0x80];
}

// Every glyph in the tables lies below U+10000, so one to three bytes suffice; for example U+263A
// becomes E2 98 BA.
void AppendCp437AsUtf8(std::string& out, uint8_t byte) {
  char32_t c = Cp437ToUnicode(byte);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp437AsUtf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) AppendCp437AsUtf8(out, static_cast<uint8_t>(c));
  return out;
}

std::optional<uint8_t> UnicodeToCp437(char32_t code_point) {
  static const auto* const reverse = [] {
    auto* map = new std::unordered_map<char32_t, uint8_t>;
    // Walking down from 255 lets the lowest byte win when two share a glyph: bytes 0 and 20h both
    // give a space, so byte 0 would win, and the next line puts 20h back.
    for (int b = 255; b >= 0; --b) (*map)[Cp437ToUnicode(static_cast<uint8_t>(b))] = static_cast<uint8_t>(b);
    (*map)[U' '] = 0x20;
    return map;
  }();
  auto it = reverse->find(code_point);
  if (it == reverse->end()) return std::nullopt;
  return it->second;
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<uint8_t>(text[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // A truncated sequence yields one U+FFFD and resumes at the very next byte, so E2 98
      // followed by A gives U+FFFD, U+FFFD, A.
      if (i + k >= text.size() || (static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    }
    if (!ok) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += c;
    i += extra + 1;
  }
  return out;
}

}  // namespace pc
