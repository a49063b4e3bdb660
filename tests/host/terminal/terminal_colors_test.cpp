// The colours the terminal front end asks for at each colour depth, and how it
// tells the depth and the picture protocol from the environment.
#include "host/terminal/terminal_colors.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "host/terminal/terminal_painter.h"
#include "host/terminal/terminal_pictures.h"
#include "pc/video.h"

namespace {

using host::ColorDepth;
using host::PictureMode;
using host::TerminalColors;

constexpr TerminalColors k16{ColorDepth::k16, false};
constexpr TerminalColors k16Bold{ColorDepth::k16, true};
constexpr TerminalColors k256{ColorDepth::k256, false};
constexpr TerminalColors k24{ColorDepth::k24bit, false};

// One text cell in attribute `attr` through the standard palette.
host::TerminalPainter::Cell CellOf(uint8_t attr) {
  pc::ResetVideo();
  auto frame = std::make_unique<pc::VideoState>(pc::Video());
  frame->color_text[1] = attr;
  return host::TerminalPainter::Compose(*frame, true)[0];
}

struct AttributeCase {
  int color;              // the attribute's foreground; its low three bits as background
  const char* fg16;       // 16 colours with 90-97
  const char* fg16_bold;  // 16 colours where bright is bold
  const char* bg16;
  const char* fg256;
  const char* fg24;
};

TEST(TerminalColors, EachAttributeHasItsOwnCodeAtEachDepth) {
  const AttributeCase cases[] = {
      {0, "30", "22;30", "40", "38;5;16", "38;2;0;0;0"},       {1, "34", "22;34", "44", "38;5;19", "38;2;0;0;170"},
      {2, "32", "22;32", "42", "38;5;34", "38;2;0;170;0"},     {3, "36", "22;36", "46", "38;5;37", "38;2;0;170;170"},
      {4, "31", "22;31", "41", "38;5;124", "38;2;170;0;0"},    {5, "35", "22;35", "45", "38;5;127", "38;2;170;0;170"},
      {6, "33", "22;33", "43", "38;5;130", "38;2;170;85;0"},   {7, "37", "22;37", "47", "38;5;248", "38;2;170;170;170"},
      {8, "90", "1;30", "40", "38;5;240", "38;2;85;85;85"},    {9, "94", "1;34", "44", "38;5;63", "38;2;85;85;255"},
      {10, "92", "1;32", "42", "38;5;83", "38;2;85;255;85"},   {11, "96", "1;36", "46", "38;5;87", "38;2;85;255;255"},
      {12, "91", "1;31", "41", "38;5;203", "38;2;255;85;85"},  {13, "95", "1;35", "45", "38;5;207", "38;2;255;85;255"},
      {14, "93", "1;33", "43", "38;5;227", "38;2;255;255;85"}, {15, "97", "1;37", "47", "38;5;231", "38;2;255;255;255"},
  };
  for (const auto& c : cases) {
    auto cell = CellOf(static_cast<uint8_t>(c.color | (c.color & 7) << 4));
    SCOPED_TRACE("colour " + std::to_string(c.color));
    EXPECT_EQ(host::SgrForeground(cell.foreground, k16), c.fg16);
    EXPECT_EQ(host::SgrForeground(cell.foreground, k16Bold), c.fg16_bold);
    EXPECT_EQ(host::SgrBackground(cell.background, k16), c.bg16);
    // The Linux console: blink off, so a bright background can follow.
    EXPECT_EQ(host::SgrBackground(cell.background, k16Bold), "25;" + std::string(c.bg16));
    EXPECT_EQ(host::SgrForeground(cell.foreground, k256), c.fg256);
    EXPECT_EQ(host::SgrForeground(cell.foreground, k24), c.fg24);
    // The background is the dark colour of the same number.
    EXPECT_EQ(host::SgrBackground(cell.background, k24), "48;2;" + std::string(cases[c.color & 7].fg24 + 5));
  }
}

TEST(TerminalColors, ColoursOutsideThePaletteTakeTheNearest) {
  struct Case {
    uint32_t rgb;
    const char* fg16;
    const char* bg16_bold;  // the Linux console: bright backgrounds as dark ones with blink
    const char* fg256;
  };
  const Case cases[] = {
      {0x820004, "31", "25;41", "38;5;88"},  // the fade's dimmed red
      {0xF0F0F0, "97", "5;47", "38;5;255"},  // nearly white: the grey ramp's top
      {0x303030, "90", "5;40", "38;5;236"},  // dark grey
      {0x5F87AF, "37", "25;47", "38;5;67"},  // exactly a cube entry
      {0xFFFF00, "93", "5;43", "38;5;226"},
      {0xFF5555, "91", "5;41", "38;5;203"},  // light red: red with blink, not brown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rgb);
    EXPECT_EQ(host::SgrForeground(c.rgb, k16), c.fg16);
    EXPECT_EQ(host::SgrBackground(c.rgb, k16Bold), c.bg16_bold);
    EXPECT_EQ(host::SgrForeground(c.rgb, k256), c.fg256);
  }
}

TEST(TerminalColors, DepthComesFromTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorterm;
    const char* setting;
    ColorDepth depth;
    bool bold;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", nullptr, ColorDepth::k24bit, false},
      {"xterm", "24bit", nullptr, ColorDepth::k24bit, false},
      {"xterm-kitty", nullptr, nullptr, ColorDepth::k24bit, false},
      {"xterm-direct", nullptr, nullptr, ColorDepth::k24bit, false},
      {"xterm-256color", nullptr, nullptr, ColorDepth::k256, false},
      {"screen-256color", "", nullptr, ColorDepth::k256, false},
      {"linux", nullptr, nullptr, ColorDepth::k16, true},
      {"vt100", nullptr, nullptr, ColorDepth::k16, false},
      {"screen", nullptr, nullptr, ColorDepth::k16, false},
      {"xterm", nullptr, nullptr, ColorDepth::k16, false},
      {"something-new", nullptr, nullptr, ColorDepth::k16, false},
      {nullptr, nullptr, nullptr, ColorDepth::k16, false},
      {"linux", nullptr, "256", ColorDepth::k256, true},
      {"xterm-256color", "truecolor", "16", ColorDepth::k16, false},
      {"vt100", nullptr, "24bit", ColorDepth::k24bit, false},
      {"xterm-256color", nullptr, "", ColorDepth::k256, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + " " + (c.colorterm ? c.colorterm : "") + " " +
                 (c.setting ? c.setting : ""));
    std::string error;
    auto colors = host::DetectTerminalColors(c.term, c.colorterm, c.setting, error);
    ASSERT_TRUE(colors.has_value()) << error;
    EXPECT_EQ(colors->depth, c.depth);
    EXPECT_EQ(colors->bright_as_bold, c.bold);
  }
}

TEST(TerminalColors, ASettingThatIsNotUnderstoodIsNamed) {
  for (const char* setting : {"true", "8", "24-bit", "256color"}) {
    std::string error;
    EXPECT_FALSE(host::DetectTerminalColors("xterm", nullptr, setting, error).has_value()) << setting;
    EXPECT_NE(error.find("VELMORA_COLORS"), std::string::npos) << error;
  }
}

TEST(TerminalPictures, GraphicsSetting) {
  struct Case {
    const char* setting;
    bool valid;
    std::optional<PictureMode> mode;
  };
  const Case cases[] = {
      {nullptr, true, std::nullopt},
      {"", true, std::nullopt},
      {"auto", true, std::nullopt},
      {"sixel", true, PictureMode::kSixel},
      {"kitty", true, PictureMode::kKitty},
      {"symbols", true, PictureMode::kSymbols},
      {"halfblocks", true, PictureMode::kHalfBlocks},
      {"SIXEL", false, std::nullopt},
      {"iterm", false, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<PictureMode> mode = PictureMode::kSymbols;
    std::string error;
    EXPECT_EQ(host::ParsePictureSetting(c.setting, mode, error), c.valid) << (c.setting ? c.setting : "null");
    if (c.valid) {
      EXPECT_EQ(mode, c.mode) << c.setting;
    } else {
      EXPECT_NE(error.find("VELMORA_GRAPHICS"), std::string::npos);
    }
  }
}

TEST(TerminalPictures, KnownTerminalsFromTheEnvironment) {
  struct Case {
    const char* term;
    PictureMode mode;
  };
  const Case cases[] = {
      {"xterm-kitty", PictureMode::kKitty},      {"foot", PictureMode::kSixel},    {"mlterm", PictureMode::kSixel},
      {"xterm-256color", PictureMode::kSymbols}, {"linux", PictureMode::kSymbols}, {"", PictureMode::kSymbols},
  };
  for (const auto& c : cases) {
    std::string variable = std::string("TERM=") + c.term;
    char* envp[] = {variable.data(), nullptr};
    EXPECT_EQ(host::PictureModeFromEnvironment(envp, c.term), c.mode) << c.term;
  }
}

TEST(TerminalPictures, TheTerminalsAnswer) {
  struct Case {
    const char* answer;
    bool complete, kitty, sixel;
  };
  const Case cases[] = {
      {"\x1b[?63;1;2;4;6;9;15;16;22;28c", true, false, true},  // xterm -ti vt340
      {"\x1b[?65;1;9c", true, false, false},                   // xterm as a VT420
      {"\x1b[?6c", true, false, false},                        // the Linux console
      {"\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, true, false},    // kitty
      {"\x1b_Gi=31;EINVAL\x1b\\\x1b[?62;4c", true, false, true},
      {"\x1b[?62;1;4", false, false, false},  // not all there yet
      {"\x1b[?4;1c", true, false, false},     // 4 as the class is no sixel
      {"\x1b[?62;14;44c", true, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    auto answer = host::ReadPictureAnswer(c.answer);
    EXPECT_EQ(answer.complete, c.complete) << c.answer + 1;
    EXPECT_EQ(answer.kitty, c.kitty) << c.answer + 1;
    EXPECT_EQ(answer.sixel, c.sixel) << c.answer + 1;
  }
}

// tmux and screen named by their answers to the first question, whatever the
// environment says.
TEST(TerminalPictures, AMultiplexerIsKnownByItsAnswer) {
  struct Case {
    const char* answer;
    bool multiplexer;
  };
  const Case cases[] = {
      {"\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c\x1b[?1;2;4c", true},
      {"\x1b[>84;0;0c\x1b[?1;2c", true},         // an older tmux: no name
      {"\x1b[>83;40800;0c\x1b[?1;2c", true},     // screen
      {"\x1bP>|screen 5.0\x1b\\\x1b[?1;2c", true},
      {"\x1bP>|XTerm(388)\x1b\\\x1b[>41;388;0c\x1b[?63;1;2;4c", false},
      {"\x1bP>|kitty(0.32.2)\x1b\\\x1b[>1;4000;32c\x1b[?62;c", false},
      {"\x1b[?6c", false},
  };
  for (const auto& c : cases) {
    auto answer = host::ReadPictureAnswer(c.answer);
    EXPECT_TRUE(answer.complete) << c.answer + 1;
    EXPECT_EQ(answer.multiplexer, c.multiplexer) << c.answer + 1;
  }
}

// The cell size as the terminal tells it, where its size ioctl gives no pixels.
TEST(TerminalPictures, TheCellSizeFromTheTerminalsAnswer) {
  struct Case {
    const char* answer;
    int width, height;
  };
  const Case cases[] = {
      {"\x1b[6;16;8t\x1b[4;400;640t\x1b[?62c", 8, 16},
      {"\x1b[4;400;640t\x1b[?62c", 8, 16},  // the text area divided by 80x25
      {"\x1b[?62c", 0, 0},                   // not told
      {"\x1b[6;0;0t\x1b[?62c", 0, 0},       // nothing plausible
      {"\x1b[6;5000;9t\x1b[?62c", 0, 0},
      {"\x1b[6;16;8", 0, 0},                 // cut off
  };
  for (const auto& c : cases) {
    host::CellSize cell = host::ReadCellSize(c.answer, 80, 25);
    EXPECT_EQ(cell.width, c.width) << c.answer + 1;
    EXPECT_EQ(cell.height, c.height) << c.answer + 1;
  }
}

TEST(TerminalPictures, PicturesAreFourByThreeAsLargeAsFitsAndCentred) {
  struct Case {
    int columns, rows, cell_width, cell_height;
    host::PictureArea area;
  };
  const Case cases[] = {
      // 640x384 pixels of room: the height decides.
      {80, 24, 8, 16, {8, 0, 64, 24, 8, 16, 0, 0, 512, 384}},
      // 1000x800: the width decides; 750 pixels take 38 rows, 5 spare above.
      {100, 40, 10, 20, {0, 1, 100, 38, 10, 20, 0, 5, 1000, 750}},
      // 6x13 cells (xterm's own font): 416 pixels take 70 columns, 2 spare at the left.
      {80, 24, 6, 13, {5, 0, 70, 24, 6, 13, 2, 0, 416, 312}},
  };
  for (const auto& c : cases) {
    auto area = host::PictureAreaFor(c.columns, c.rows, c.cell_width, c.cell_height);
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    EXPECT_EQ(area.col, c.area.col);
    EXPECT_EQ(area.row, c.area.row);
    EXPECT_EQ(area.columns, c.area.columns);
    EXPECT_EQ(area.rows, c.area.rows);
    EXPECT_EQ(area.x, c.area.x);
    EXPECT_EQ(area.y, c.area.y);
    EXPECT_EQ(area.width, c.area.width);
    EXPECT_EQ(area.height, c.area.height);
  }
}

}  // namespace
