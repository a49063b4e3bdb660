// A page with a font of its own, and 43 or 50 rows, in the terminal: as a
// picture where the terminal shows pixels, else as the nearest code page 437
// characters and as many rows as fit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/terminal/terminal_glyphs.h"
#include "host/terminal/terminal_painter.h"
#include "pc/cp437.h"
#include "pc/video.h"
#include "tests/support/test_font.h"

namespace {

using host::TerminalPainter;

std::unique_ptr<pc::VideoState> BlankFrame() {
  pc::ResetVideo();
  auto frame = std::make_unique<pc::VideoState>(pc::Video());
  frame->cursor_start = 0x20;
  return frame;
}

void Put(pc::VideoState& frame, int col, int row, uint8_t ch, uint8_t attr) {
  frame.color_text[(row * 80 + col) * 2] = ch;
  frame.color_text[(row * 80 + col) * 2 + 1] = attr;
}

// The card's own glyphs, with some moved: glyph `at` drawn as the card's `as`.
std::shared_ptr<pc::CharacterFont> CardFontWith(std::initializer_list<std::pair<int, int>> moved, int characters = 256) {
  auto font = std::make_shared<pc::CharacterFont>();
  font->characters = characters;
  for (int g = 0; g < characters; ++g) font->bitmap.insert(font->bitmap.end(), TestFont() + (g % 256) * 16, TestFont() + (g % 256) * 16 + 16);
  for (auto [at, as] : moved) std::copy_n(TestFont() + as * 16, 16, &font->bitmap[at * 16]);
  return font;
}

std::string Utf8(uint8_t ch) {
  std::string out;
  pc::AppendCp437AsUtf8(out, ch);
  return out;
}

TEST(TerminalFonts, EachGlyphShowsAsTheCardGlyphWithTheFewestDifferentDots) {
  // 'A' drawn as a heart, the second half's 'B' as a full block with one dot
  // off; the rest as the card's own, each keeping its code (blanks too, which
  // several codes share).
  auto font = CardFontWith({{'A', 0x03}, {256 + 'B', 0xDB}}, 512);
  font->bitmap[(256 + 'B') * 16 + 5] ^= 0x10;
  auto table = host::NearestCp437(*font, TestFont());
  EXPECT_EQ(table['A'], 0x03);
  EXPECT_EQ(table[256 + 'B'], 0xDB);
  for (int g : {0, int{' '}, 0xFF, int{'B'}, int{'Z'}, 0xC4, 256 + 'A', 256 + 0xB3})
    EXPECT_EQ(table[g], g % 256) << g;
  // Eight lines a glyph: compared line for line, each stretched over two.
  pc::CharacterFont small{8, 256, {}};
  for (int g = 0; g < 256; ++g)
    for (int y = 0; y < 8; ++y) small.bitmap.push_back(g == 'q' ? TestFont()[0xDB * 16 + 2 * y] : 0);
  EXPECT_EQ(host::NearestCp437(small, TestFont())['q'], 0xDB);
}

TEST(TerminalFonts, WithoutPicturesAPagesOwnFontShowsAsTheNearestCharacters) {
  auto frame = BlankFrame();
  frame->font = CardFontWith({{'A', 0x03}, {'C', 'X'}});
  Put(*frame, 0, 0, 'A', 0x07);
  Put(*frame, 1, 0, 'B', 0x07);
  Put(*frame, 2, 0, 'C', 0x07);
  TerminalPainter painter;
  painter.SetCardFonts({TestFont()});
  std::string out = painter.Paint(*frame, true);
  // The heart is placed anew after: some terminals draw it two cells wide.
  EXPECT_NE(out.find(Utf8(0x03) + "\x1b[1;2HBX"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1bP"), std::string::npos);  // no picture
}

TEST(TerminalFonts, ASixelTerminalGetsAPictureOfAPageWithItsOwnFontOrMoreRows) {
  struct Case {
    bool own_font;
    int rows;
    bool picture;
  };
  for (Case c : {Case{false, 25, false}, Case{true, 25, true}, Case{false, 50, true}}) {
    auto frame = BlankFrame();
    if (c.own_font) frame->font = CardFontWith({{'A', 0x03}});
    frame->text_rows = static_cast<uint8_t>(c.rows);
    if (c.rows != 25) frame->font = nullptr;
    Put(*frame, 0, 0, 'A', 0x1E);
    TerminalPainter painter({}, host::PictureMode::kSixel, false);
    painter.SetCardFonts({TestFont()});
    painter.SetSize(100, 40, 1000, 800);
    std::string out = painter.Paint(*frame, true);
    EXPECT_EQ(out.find("\x1bP") != std::string::npos, c.picture) << c.own_font << " " << c.rows;
    if (c.picture) {
      EXPECT_EQ(painter.Paint(*frame, true), "");  // the same picture is not sent again
    } else {
      EXPECT_NE(out.find('A'), std::string::npos);
    }
  }
}

// 50 rows as text: all of them in a terminal of 50 rows or more, else the
// first 25 and a mark of how many are left off.
TEST(TerminalFonts, FiftyRowsAsTextWhereTheyFitElseTheFirst25Marked) {
  auto frame = BlankFrame();
  frame->text_rows = 50;
  Put(*frame, 0, 20, 'q', 0x07);
  Put(*frame, 0, 45, 'z', 0x07);
  struct Case {
    int terminal_rows;
    const char* q_at;  // where row 21 is, centred
    bool all;
  };
  for (Case c : {Case{50, "\x1b[21;1Hq", true}, Case{52, "\x1b[22;1Hq", true}, Case{30, "\x1b[23;1Hq", false}}) {
    TerminalPainter painter;
    painter.SetSize(80, c.terminal_rows);
    std::string out = painter.Paint(*frame, true);
    EXPECT_NE(out.find(c.q_at), std::string::npos) << c.terminal_rows;
    EXPECT_EQ(out.find("25 rows hidden") != std::string::npos, !c.all) << c.terminal_rows;
    EXPECT_EQ(out.find('z') != std::string::npos, c.all) << c.terminal_rows;
  }
}

}  // namespace
