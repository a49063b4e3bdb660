#pragma once
// A font a page loads, in a terminal that shows no pictures: each of its
// glyphs as the code page 437 character whose card glyph differs from it in
// the fewest dots.
#include <array>
#include <cstdint>
#include <memory>

#include "pc/video.h"

namespace host {

// For glyph g of `font` (0..511; the second 256 where the font has 512), the
// character that shows it. `card`: the card's 8x16 font. A glyph the same as
// the card's of its own code keeps that code; glyphs of other heights are
// compared line for line, stretched to 16 lines.
std::array<uint8_t, 512> NearestCp437(const pc::CharacterFont& font, const uint8_t* card);

// The table of the font last asked about, worked out once for each font.
class NearestGlyphs {
 public:
  explicit NearestGlyphs(const uint8_t* card = nullptr) : card_(card) {}
  // Null where the frame has no font of its own (or no card font is known).
  const std::array<uint8_t, 512>* For(const std::shared_ptr<const pc::CharacterFont>& font);

 private:
  const uint8_t* card_;
  std::shared_ptr<const pc::CharacterFont> font_;  // the font `table_` is for, held so its address stays its own
  std::array<uint8_t, 512> table_{};
};

}  // namespace host
