// A terminal that is not in UTF-8 (LC_ALL=C): the screen in ASCII and the
// DEC line-drawing set, never a byte above 127.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/terminal/terminal_ascii.h"
#include "host/terminal/terminal_painter.h"
#include "pc/video.h"

namespace {

// Each case pairs a code page 437 byte with what AsciiFor must give: the character to send,
// whether it goes out in the DEC line-drawing set, and whether it is a solid block sent as a
// space.
TEST(TerminalAscii, EachGlyphHasAnAsciiOrLineDrawingStandIn) {
  struct Case {
    uint8_t cp437;
    char character;
    bool line_drawing, solid;
  };
  const Case cases[] = {
      {'A', 'A', false, false},  {' ', ' ', false, false},  {0xC9, 'l', true, false}, {0xCD, 'q', true, false},
      {0xBB, 'k', true, false},  {0xBA, 'x', true, false},  {0xC8, 'm', true, false}, {0xBC, 'j', true, false},
      {0xDA, 'l', true, false},  {0xC5, 'n', true, false},  {0xB3, 'x', true, false}, {0xB1, 'a', true, false},
      {0xDB, ' ', false, true},  {0xDF, ' ', false, true},  {0x82, '?', false, false}, {0x19, 'v', false, false},
      {0x00, ' ', false, false},
  };
  for (const auto& c : cases) {
    host::AsciiGlyph glyph = host::AsciiFor(c.cp437);
    EXPECT_EQ(glyph.character, c.character) << int(c.cp437);
    EXPECT_EQ(glyph.line_drawing, c.line_drawing) << int(c.cp437);
    EXPECT_EQ(glyph.solid, c.solid) << int(c.cp437);
  }
}

TEST(TerminalAscii, TheLocaleSaysWhetherTheTerminalIsInUtf8) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    bool not_utf8;
  };
  // As the cases show, a non-empty LC_ALL wins even over a UTF-8 LANG, an empty one falls through
  // to LC_CTYPE, and with all three unset the terminal counts as UTF-8.
  const Case cases[] = {
      {"C", nullptr, "en_US.UTF-8", true},       {"", "POSIX", "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.ISO-8859-1", true}, {nullptr, nullptr, "C.UTF-8", false},
      {"en_GB.utf8", nullptr, nullptr, false},  {nullptr, nullptr, nullptr, false},  // unset: UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::LocaleIsNotUtf8(c.lc_all, c.lc_ctype, c.lang), c.not_utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(TerminalAscii, APageOfEveryGlyphSendsNoByteAbove127) {
  auto frame = std::make_unique<pc::VideoState>();
  // Cells 0 to 255 each hold their own byte with attribute 0x1F, so one paint covers every glyph.
  for (int i = 0; i < 256; ++i) {
    frame->color_text[i * 2] = static_cast<uint8_t>(i);
    frame->color_text[i * 2 + 1] = 0x1F;
  }
  // A box: top left, a line, top right.
  for (auto [at, ch] : {std::pair{400, 0xC9}, {401, 0xCD}, {402, 0xBB}}) frame->color_text[at * 2] = uint8_t(ch);
  host::TerminalPainter painter;
  painter.SetAscii(true);
  std::string out = painter.Paint(*frame, true);
  // Escape sequences count too: every byte of the output must be below 0x80.
  for (char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "a byte above 127";
  // The three box cells must go out as one run inside a single switch to the line-drawing set and
  // back.
  EXPECT_NE(out.find("\x1b(0lqk\x1b(B "), std::string::npos) << "the box is not line-drawn";
  // The letters in ASCII: the last switch before them is back to it.
  size_t letters = out.find("ABCDEFGHIJ");
  ASSERT_NE(letters, std::string::npos);
  // Searching back from the letters, the latest switch to ASCII must come after the latest switch
  // to line drawing.
  EXPECT_GT(out.rfind("\x1b(B", letters), out.rfind("\x1b(0", letters)) << "letters in the line-drawing set";
}

}  // namespace
