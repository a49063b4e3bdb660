/*
 * Maps each glyph of a loaded font to the code page 437 character whose card glyph differs from it
 * in the fewest dots. NearestGlyphs keeps the last table and recomputes it only when handed a
 * different font pointer.
 */
#include "host/terminal/terminal_glyphs.h"

#include <bit>

namespace host {
namespace {

constexpr int kCardLines = 16;

int DifferingDots(const pc::CharacterFont& font, int glyph, const uint8_t* card_glyph) {
  const uint8_t* lines = &font.bitmap[static_cast<size_t>(glyph) * font.height];
  int dots = 0;
  // Samples line y * height / 16: an 8-line font uses each line twice, a 32-line font every other
  // line.
  for (int y = 0; y < kCardLines; ++y) dots += std::popcount(static_cast<unsigned>(lines[y * font.height / kCardLines] ^ card_glyph[y]));
  return dots;
}

}  // namespace

std::array<uint8_t, 512> NearestCp437(const pc::CharacterFont& font, const uint8_t* card) {
  std::array<uint8_t, 512> table{};
  for (int glyph = 0; glyph < 512; ++glyph) table[glyph] = static_cast<uint8_t>(glyph);
  // Guards the bitmap reads; a font failing this check, or no card, keeps the identity table.
  const bool whole = font.height >= 1 && font.height <= 32 && (font.characters == 256 || font.characters == 512) &&
                     font.bitmap.size() >= static_cast<size_t>(font.characters) * font.height;
  if (!card || !whole) return table;
  for (int glyph = 0; glyph < font.characters; ++glyph) {
    const int own = glyph % 256;
    // Starting from the glyph's own code lets that code win ties, and the search stops at an exact
    // match.
    int best = own, fewest = DifferingDots(font, glyph, &card[own * kCardLines]);
    for (int c = 0; c < 256 && fewest > 0; ++c) {
      int dots = DifferingDots(font, glyph, &card[c * kCardLines]);
      if (dots < fewest) best = c, fewest = dots;
    }
    table[glyph] = static_cast<uint8_t>(best);
  }
  return table;
}

const std::array<uint8_t, 512>* NearestGlyphs::For(const std::shared_ptr<const pc::CharacterFont>& font) {
  if (!font || !card_) return nullptr;
  // Pointers are compared, not contents: an equal font in a new object is worked out again.
  if (font != font_) {
    table_ = NearestCp437(*font, card_);
    font_ = font;
  }
  return &table_;
}

}  // namespace host
