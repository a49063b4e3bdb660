#include "host/core/frame_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/fonts/vga_font.h"
#include "tests/support/test_font.h"
#include "pc/vga.h"

namespace {

using host::PaintedFrame;
using host::PaintFrame;

uint32_t Argb(pc::Rgb8 c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

class FramePainter : public ::testing::Test {
 protected:
  FramePainter() {
    pc::ResetVideo();
    frame_ = pc::Video();
    frame_.cursor_start = 0x20;  // hidden unless a test shows it
  }
  void Put(int col, int row, uint8_t ch, uint8_t attr) {
    frame_.color_text[(row * 80 + col) * 2] = ch;
    frame_.color_text[(row * 80 + col) * 2 + 1] = attr;
  }
  uint32_t Pixel(int x, int y) const { return out_.pixels[y * out_.width + x]; }
  uint32_t Colour(int text_colour) const { return Argb(pc::DacColor(frame_, pc::TextColorRegister(text_colour))); }
  void Paint(host::BlinkPhase phase = {}) { PaintFrame(frame_, phase, TestFont(), out_); }

  pc::VideoState frame_;
  PaintedFrame out_;
};

TEST_F(FramePainter, GlyphsInNineByNineteenCellsThroughTheDac) {
  Put(3, 2, 'A', 0x1E);
  // A changed DAC register shows in the text colour that uses it.
  frame_.dac[pc::TextColorRegister(14) * 3] = 10;
  Paint();
  ASSERT_EQ(out_.width, 720);
  ASSERT_EQ(out_.height, 400);
  EXPECT_EQ(Colour(14), Argb(pc::Rgb8{pc::Dac8(10), pc::Dac8(63), pc::Dac8(21)}));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 9; ++x) {
      bool ink = x < 8 && (TestFont()['A' * 16 + y] & (0x80 >> x));
      ASSERT_EQ(Pixel(3 * 9 + x, 2 * 16 + y), ink ? Colour(14) : Colour(1)) << x << "," << y;
    }
}

TEST_F(FramePainter, NinthColumnRepeatsOnlyForLineDrawing) {
  struct Case {
    uint8_t ch;
    bool repeats;
  };
  for (Case c : {Case{0xC4, true}, Case{0xDB, true}, Case{0xC0, true}, Case{0xDF, true}, Case{0xB3, false},
                 Case{0xE0, false}, Case{0xBF, false}}) {
    Put(0, 0, c.ch, 0x07);
    Paint();
    for (int y = 0; y < 16; ++y) {
      bool ink = c.repeats && (TestFont()[c.ch * 16 + y] & 1);
      EXPECT_EQ(Pixel(8, y), ink ? Colour(7) : Colour(0)) << int(c.ch) << " row " << y;
    }
  }
}

TEST_F(FramePainter, BlinkingCharactersAndTheCursor) {
  Put(0, 0, 0xDB, 0x9F);  // blinking white block on blue
  frame_.cursor_start = 14;
  frame_.cursor_end = 15;
  frame_.cursor_col = 5;
  frame_.cursor_row = 1;
  Put(5, 1, ' ', 0x4E);
  Paint({true, false});
  EXPECT_EQ(Pixel(4, 8), Colour(1));  // blinked off: the background
  EXPECT_EQ(Pixel(5 * 9 + 4, 16 + 13), Colour(4));
  EXPECT_EQ(Pixel(5 * 9 + 4, 16 + 14), Colour(14));  // cursor lines in the foreground
  EXPECT_EQ(Pixel(5 * 9 + 8, 16 + 15), Colour(14));
  Paint({false, true});
  EXPECT_EQ(Pixel(4, 8), Colour(15));
  EXPECT_EQ(Pixel(5 * 9 + 4, 16 + 14), Colour(4));  // cursor blinked off
  frame_.cursor_start = 0x20 | 14;
  Paint({true, true});
  EXPECT_EQ(Pixel(5 * 9 + 4, 16 + 14), Colour(4));  // hidden
}

// With the blink bit off, bit 7 gives the bright background and nothing blinks.
TEST_F(FramePainter, IceColoursShowBrightBackgrounds) {
  Put(0, 0, 0xDB, 0x9E);  // yellow block on blue, blinking
  Put(1, 0, ' ', 0xC0);   // red, blinking
  Put(2, 0, ' ', 0x9E);
  frame_.blink = false;
  for (bool text_on : {true, false}) {
    Paint({true, text_on});
    EXPECT_EQ(Pixel(4, 8), Colour(14)) << text_on;
    EXPECT_EQ(Pixel(2 * 9 + 4, 8), Colour(9)) << text_on;  // light blue
    EXPECT_EQ(Pixel(9 + 4, 8), Colour(12)) << text_on;
  }
  EXPECT_EQ(host::BlinkingRows(frame_), 0u);
  frame_.blink = true;
  Paint({true, true});
  EXPECT_EQ(Pixel(9 + 4, 8), Colour(4));
  EXPECT_EQ(host::BlinkingRows(frame_), 1u);
}

TEST_F(FramePainter, Mode13hPicture) {
  frame_.mode = 0x13;
  frame_.graphics[20 * 320 + 10] = 5;
  frame_.dac[15] = 63, frame_.dac[16] = 0, frame_.dac[17] = 32;
  Paint();
  ASSERT_EQ(out_.width, 320);
  ASSERT_EQ(out_.height, 200);
  EXPECT_EQ(Pixel(10, 20), 0xFFFF0082u);
  EXPECT_EQ(Pixel(11, 20), Argb(pc::DacColor(frame_, 0)));
}

// A font with a glyph for every character that no card font has: line y of
// glyph g is a pattern of both, so each glyph and line differs.
std::shared_ptr<pc::CharacterFont> PatternFont(int height, int characters) {
  auto font = std::make_shared<pc::CharacterFont>();
  font->height = height;
  font->characters = characters;
  for (int g = 0; g < characters; ++g)
    for (int y = 0; y < height; ++y) font->bitmap.push_back(static_cast<uint8_t>(g * 37 + y * 11 + (g >> 8) * 85));
  return font;
}

// Every dot of the cell at (`col`, `row`) against the font's glyph `glyph`.
void ExpectGlyph(const PaintedFrame& out, const pc::CharacterFont& font, int glyph, int col, int row, int width,
                 uint32_t fg, uint32_t bg) {
  for (int y = 0; y < font.height; ++y)
    for (int x = 0; x < width; ++x) {
      bool ink = x < 8 && (font.bitmap[glyph * font.height + y] & (0x80 >> x));
      ASSERT_EQ(out.pixels[(row * font.height + y) * out.width + col * width + x], ink ? fg : bg)
          << "glyph " << glyph << " dot " << x << "," << y;
    }
}

// A loaded 512-character font of 12 lines in 8-dot cells: attribute bit 3
// picks the second 256 glyphs, no cell has a ninth column, not even line drawing.
TEST_F(FramePainter, ALoadedFontOf512CharactersInEightDotCells) {
  auto font = PatternFont(12, 512);
  frame_.font = font;
  frame_.char_width = 8;
  Put(2, 1, 'A', 0x1E);     // bit 3: the second half
  Put(3, 1, 'A', 0x17);     // the first
  Put(79, 24, 0xC4, 0x07);  // line drawing, last cell
  Paint();
  ASSERT_EQ(out_.width, 640);
  ASSERT_EQ(out_.height, 25 * 12);
  ExpectGlyph(out_, *font, 'A' + 256, 2, 1, 8, Colour(14), Colour(1));
  ExpectGlyph(out_, *font, 'A', 3, 1, 8, Colour(7), Colour(1));
  ExpectGlyph(out_, *font, 0xC4, 79, 24, 8, Colour(7), Colour(0));
  // In 9-dot cells the same font gets its ninth column by the line-drawing rule.
  frame_.char_width = 9;
  Paint();
  ASSERT_EQ(out_.width, 720);
  ExpectGlyph(out_, *font, 'A' + 256, 2, 1, 9, Colour(14), Colour(1));
  for (int y = 0; y < 12; ++y) {
    bool ink = font->bitmap[0xC4 * 12 + y] & 1;
    EXPECT_EQ(Pixel(79 * 9 + 8, 24 * 12 + y), ink ? Colour(7) : Colour(0)) << y;
  }
}

// The screen's size from the rows, the cells and the font; a font with no
// glyphs of its own is the card's of that height.
TEST_F(FramePainter, TheScreensSizeFollowsRowsCellsAndFont) {
  struct Case {
    int rows, width, font_height;  // 0: no font
    bool own_glyphs;
    int picture_width, picture_height, cell_height;
  };
  for (Case c : {Case{25, 9, 0, false, 720, 400, 16}, Case{25, 8, 0, false, 640, 400, 16},
                 Case{50, 9, 0, false, 720, 400, 8}, Case{43, 8, 0, false, 640, 350, 8},
                 Case{25, 9, 14, false, 720, 350, 14}, Case{50, 8, 8, true, 640, 400, 8},
                 Case{25, 8, 32, true, 640, 800, 32}}) {
    frame_.text_rows = static_cast<uint8_t>(c.rows);
    frame_.char_width = static_cast<uint8_t>(c.width);
    frame_.font = c.font_height ? (c.own_glyphs ? PatternFont(c.font_height, 256) : [&] {
      auto card = std::make_shared<pc::CharacterFont>();
      card->height = c.font_height;
      return card;
    }()) : nullptr;
    Paint();
    EXPECT_EQ(out_.width, c.picture_width) << c.rows << " rows, font " << c.font_height;
    EXPECT_EQ(out_.height, c.picture_height) << c.rows << " rows, font " << c.font_height;
    EXPECT_EQ(host::TextGeometryOf(frame_).cell_height, c.cell_height) << c.rows << " rows, font " << c.font_height;
  }
}

// 50 rows without a font of the page's own: the card's 8x8 glyphs (where the
// system has none, the 8x16's every other line).
TEST_F(FramePainter, FiftyRowsInTheCardsEightLineFont) {
  std::string error;
  host::CardFonts fonts = host::SystemCardFonts(error);
  ASSERT_TRUE(fonts.vga) << error;
  frame_.text_rows = 50;
  Put(4, 40, 'A', 0x1E);
  PaintFrame(frame_, {}, fonts, out_);
  ASSERT_EQ(out_.height, 400);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t line = fonts.small ? fonts.small['A' * 8 + y] : fonts.vga['A' * 16 + 2 * y];
      ASSERT_EQ(Pixel(4 * 9 + x, 40 * 8 + y), (line & (0x80 >> x)) ? Colour(14) : Colour(1)) << x << "," << y;
    }
}

// What a piece sets on the machine, drawn as tools/screenshot draws it (the
// machine's screen as the user sees it, the system's card fonts at hand): a
// font with glyphs of its own wins over the card's of its height, a font
// without is the card's; 8-dot cells, the rows the font load set.
TEST_F(FramePainter, AScreenshotDrawsTheFontThePieceLoadedInEightDotCells) {
  std::string error;
  const host::CardFonts fonts = host::SystemCardFonts(error);
  ASSERT_TRUE(fonts.vga) << error;
  struct Case {
    int height, rows;
    bool own_glyphs;
    const uint8_t* card;  // the card's glyphs of that height; null: the 8x16's lines
  };
  for (Case c : {Case{8, 50, true, nullptr}, Case{14, 25, true, nullptr}, Case{14, 25, false, fonts.ega},
                 Case{8, 43, false, fonts.small}}) {
    SCOPED_TRACE(testing::Message() << c.height << " lines, " << c.rows << " rows, own glyphs " << c.own_glyphs);
    pc::BiosSetVideoMode(pc::kTextMode);
    std::shared_ptr<const pc::CharacterFont> font = c.own_glyphs ? PatternFont(c.height, 256) : pc::CardFont(c.height);
    ASSERT_TRUE(pc::BiosLoadFont(font, c.rows));
    pc::SetCharacterWidth(8);
    pc::BiosSetCursorShape(0x20, 0);
    uint8_t* text = pc::TextMemory(0xB800);
    const int last = c.rows - 1;
    for (auto [col, row, ch, attr] : {std::array<int, 4>{0, 0, 'g', 0x1E}, std::array<int, 4>{79, last, 0xC4, 0x4F}}) {
      text[(row * 80 + col) * 2] = static_cast<uint8_t>(ch);
      text[(row * 80 + col) * 2 + 1] = static_cast<uint8_t>(attr);
    }
    auto shown = std::make_unique<pc::VideoState>(pc::Video());
    host::LookBack().ShowMarked(*shown);
    PaintFrame(*shown, {true, true}, fonts, out_);
    ASSERT_EQ(out_.width, 640);
    ASSERT_EQ(out_.height, std::max(c.rows * c.height, c.rows == 43 ? 350 : 0));
    // The font as drawn: the piece's own, else the card's (or the 8x16's lines where they fall).
    pc::CharacterFont expected{c.height, 256, {}};
    for (int i = 0; i < 256 * c.height; ++i)
      expected.bitmap.push_back(c.own_glyphs ? font->bitmap[i]
                                : c.card   ? c.card[i]
                                           : fonts.vga[(i / c.height) * 16 + (i % c.height) * 16 / c.height]);
    frame_ = *shown;
    ExpectGlyph(out_, expected, 'g', 0, 0, 8, Colour(14), Colour(1));
    ExpectGlyph(out_, expected, 0xC4, 79, last, 8, Colour(15), Colour(4));
  }
}

// A piece wider than the screen, whole: every column, in its font and cells.
TEST_F(FramePainter, AWidePieceIsPaintedAtItsFullWidth) {
  auto font = PatternFont(8, 256);
  frame_.font = font;
  frame_.char_width = 8;
  constexpr int kColumns = 160;
  std::vector<uint8_t> piece(kColumns * 2 * 3, 0);
  auto put = [&](int col, int row, uint8_t ch, uint8_t attr) {
    piece[(row * kColumns + col) * 2] = ch;
    piece[(row * kColumns + col) * 2 + 1] = attr;
  };
  put(0, 0, 'x', 0x1E);
  put(159, 2, 'y', 0x4F);
  host::PaintPieceRows(frame_, piece, kColumns, 0, 4, {}, TestFont(), out_);
  ASSERT_EQ(out_.width, kColumns * 8);
  ASSERT_EQ(out_.height, 4 * 8);
  ExpectGlyph(out_, *font, 'x', 0, 0, 8, Colour(14), Colour(1));
  ExpectGlyph(out_, *font, 'y', 159, 2, 8, Colour(15), Colour(4));
  EXPECT_EQ(Pixel(kColumns * 8 - 1, 3 * 8 + 7), Colour(0));  // past the piece's end: blank
}

TEST(WindowViewport, FourToThreeWithWholeNumbersAcross) {
  struct Case {
    int w, h, source;
    host::Viewport expected;
  };
  const Case cases[] = {
      {720, 540, 720, {0, 0, 720, 540}},      {1920, 1080, 720, {240, 0, 1440, 1080}},
      {800, 600, 320, {80, 60, 640, 480}},    {1280, 1024, 320, {0, 32, 1280, 960}},
      {500, 500, 720, {0, 62, 500, 375}},     {0, 0, 720, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    host::Viewport v = host::ViewportFor(c.w, c.h, c.source);
    EXPECT_EQ(v.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(v.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(v.width, c.expected.width) << c.w << "x" << c.h;
    EXPECT_EQ(v.height, c.expected.height) << c.w << "x" << c.h;
  }
}

TEST(WindowBlink, SeventyFramesASecond) {
  struct Case {
    uint64_t ms;
    bool cursor_on, text_on;
  };
  for (Case c : {Case{0, true, true}, Case{115, false, true}, Case{229, true, false}, Case{343, false, false},
                 Case{458, true, true}}) {
    host::BlinkPhase p = host::BlinkPhaseAt(c.ms);
    EXPECT_EQ(p.cursor_on, c.cursor_on) << c.ms;
    EXPECT_EQ(p.text_on, c.text_on) << c.ms;
  }
}

// The font is read from the system at run time; anything but a PSF1 font of
// 256 16-line glyphs is refused with a reason.
TEST(VgaFont, Psf1OfSixteenLineGlyphsOnly) {
  std::vector<uint8_t> good = {0x36, 0x04, 0x00, 16};
  for (int i = 0; i < 256 * 16; ++i) good.push_back(static_cast<uint8_t>(i));
  std::string error;
  std::vector<uint8_t> glyphs = host::ParsePsf1(good, error);
  ASSERT_EQ(glyphs.size(), 4096u);
  EXPECT_EQ(glyphs[17], 17);
  struct Case {
    const char* what;
    size_t keep;
    size_t byte;
    uint8_t value;
  };
  for (Case c : {Case{"wrong magic", good.size(), 0, 0x72}, Case{"8-line glyphs", good.size(), 3, 8},
                 Case{"cut short", 4 + 255 * 16, 0, 0x36}, Case{"empty", 0, 0, 0}}) {
    std::vector<uint8_t> bad(good.begin(), good.begin() + static_cast<long>(c.keep));
    if (!bad.empty()) bad[c.byte] = c.value;
    error.clear();
    EXPECT_TRUE(host::ParsePsf1(bad, error).empty()) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // What the web page's kit carries reads back as the same glyphs.
  EXPECT_EQ(host::ParsePsf1(host::Psf1Of(good.data() + 4, 16), error), glyphs);
  // The system's own font reads, and its 'A' has ink.
  const uint8_t* font = TestFont();
  int ink = 0;
  for (int row = 0; row < 16; ++row) ink += font['A' * 16 + row] != 0;
  EXPECT_GT(ink, 4);
}

}  // namespace
