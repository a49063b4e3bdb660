// The window's fallback font: the IBM VGA font of fonts-pc, drawn from its
// TrueType outlines into the same 8x16 glyphs a console font holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/fonts/vga_font.h"

namespace {

TEST(VgaFont, TrueTypeGlyphsFallOnTheirCells) {
  if (!std::filesystem::exists(VELMORA_VGA_FONT_TTF)) GTEST_SKIP() << "fonts-pc is not installed";
  std::string error;
  std::vector<uint8_t> glyphs = host::RasterizeTrueType(VELMORA_VGA_FONT_TTF, error);
  ASSERT_EQ(glyphs.size(), 256u * 16) << error;
  // The block characters fill exactly their part of the cell (the VGA's
  // halves meet below row 6): a glyph drawn a row or a column off, or cut at
  // the cell's edge, shows here.
  const struct {
    uint8_t byte;
    uint8_t top, bottom;  // rows 0-6 and 7-15, each row the same
  } blocks[] = {{0xDB, 0xFF, 0xFF}, {0xDC, 0x00, 0xFF}, {0xDF, 0xFF, 0x00}, {0xDD, 0xF0, 0xF0}, {0xDE, 0x0F, 0x0F},
                {0x00, 0x00, 0x00}, {0x20, 0x00, 0x00}};
  for (const auto& b : blocks) {
    for (int row = 0; row < 16; ++row) {
      EXPECT_EQ(glyphs[b.byte * 16 + row], row < 7 ? b.top : b.bottom) << std::hex << int{b.byte} << " row " << row;
    }
  }
  // Letters sit on the baseline with room below for descenders.
  int ink_a = 0;
  for (int row = 0; row < 16; ++row) ink_a += glyphs['A' * 16 + row] != 0;
  EXPECT_GT(ink_a, 5);
  EXPECT_EQ(glyphs['A' * 16 + 15], 0);
  EXPECT_NE(glyphs['g' * 16 + 12] | glyphs['g' * 16 + 13], 0) << "the descender of g";
}

TEST(VgaFont, AFileThatIsNoTrueTypeFontGivesAReason) {
  for (const std::string& path : {std::string("/nonexistent/font.ttf"), std::string(VELMORA_SOURCE_DIR) + "/LICENSE"}) {
    std::string error;
    EXPECT_TRUE(host::RasterizeTrueType(path.c_str(), error).empty()) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

}  // namespace
