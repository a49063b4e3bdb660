// The six screen images: every functional legend in its place and colours,
// the volume scales, and the blank areas that the viewer writes into.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "display/screen.h"

namespace {

using display::ScreenImage;

// Text-mode attribute bytes: the low four bits are the foreground colour and the high four the
// background, so each of these is a colour on black.
constexpr uint8_t kLightMagenta = 0x0D, kMagenta = 0x05, kDarkGrey = 0x08, kWhite = 0x0F;

// A ScreenImage is a six-byte header followed by 80 by 25 cells, each a character byte then an
// attribute byte. Columns and rows count from 1, so column 32, row 12 has its character at 6 + (11
// * 80 + 31) * 2 = 1828 and its attribute at 1829.
uint8_t CharAt(const ScreenImage& s, int col, int row) { return s.bytes[6 + ((row - 1) * 80 + col - 1) * 2]; }
uint8_t AttrAt(const ScreenImage& s, int col, int row) { return s.bytes[6 + ((row - 1) * 80 + col - 1) * 2 + 1]; }

std::string TextAt(const ScreenImage& s, int col, int row, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>(CharAt(s, col + static_cast<int>(i), row));
  return text;
}

// Any of the four legend colours passes here; which colour belongs on which character is checked
// only for key names, in the next test.
bool LegendColour(uint8_t attr) {
  return attr == kLightMagenta || attr == kMagenta || attr == kDarkGrey || attr == kWhite;
}

// One legend: the screen's name for failure messages, its image, the 1-based column and row of the
// first character, and the text.
struct Legend {
  const char* screen;
  const ScreenImage* image;
  int col, row;
  const char* text;
};

const Legend kLegends[] = {
    {"DeviceMenuScreen", &display::DeviceMenuScreen, 32, 12, "[S] Sound Blaster"},
    {"DeviceMenuScreen", &display::DeviceMenuScreen, 32, 13, "[D] Disney Sound Source"},
    {"DeviceMenuScreen", &display::DeviceMenuScreen, 32, 14, "[C] D/A Converter"},
    {"DeviceMenuScreen", &display::DeviceMenuScreen, 32, 15, "[P] PC Speaker"},
    {"DeviceMenuScreen", &display::DeviceMenuScreen, 32, 16, "[N] No Sound"},
    {"RateMenuScreen", &display::RateMenuScreen, 32, 12, "[1] 12,000 Hz"},
    {"RateMenuScreen", &display::RateMenuScreen, 32, 13, "[2] 14,000 Hz"},
    {"RateMenuScreen", &display::RateMenuScreen, 32, 14, "[3] 16,000 Hz"},
    {"RateMenuScreen", &display::RateMenuScreen, 32, 15, "[4] 18,000 Hz"},
    {"RateMenuScreen", &display::RateMenuScreen, 32, 16, "[5] 20,000 Hz"},
    {"RateMenuScreen", &display::RateMenuScreen, 30, 18, "[ENTER] 10,000 Hz"},
    {"MainScreen", &display::MainScreen, 1, 21, "[?] For Help"},
    {"MainScreen", &display::MainScreen, 1, 22, "[ESC] To Quit"},
    {"HelpScreen", &display::HelpScreen, 1, 17, "[0..9] Play A Different Mod"},
    {"HelpScreen", &display::HelpScreen, 55, 17, "[S] Shell To Dos"},
    {"HelpScreen", &display::HelpScreen, 1, 19, "[V] Volume Control"},
    {"HelpScreen", &display::HelpScreen, 55, 19, "[?] This Screen"},
    {"HelpScreen", &display::HelpScreen, 1, 21, "[M] Mod Bars / Samples"},
    {"HelpScreen", &display::HelpScreen, 55, 21, "[ESC] Quit Back To Main"},
    {"VolumeScreen", &display::VolumeScreen, 32, 2, "TRACK #1 VOLUME"},
    {"VolumeScreen", &display::VolumeScreen, 32, 6, "TRACK #2 VOLUME"},
    {"VolumeScreen", &display::VolumeScreen, 32, 10, "TRACK #3 VOLUME"},
    {"VolumeScreen", &display::VolumeScreen, 32, 14, "TRACK #4 VOLUME"},
    {"VolumeScreen", &display::VolumeScreen, 11, 18, "[+] Increases Volume"},
    {"VolumeScreen", &display::VolumeScreen, 48, 18, "[-] Decreases Volume"},
    {"VolumeScreen", &display::VolumeScreen, 32, 19, "[ESC] Quit Back"},
};

TEST(ScreenImages, LegendsStandInTheirPlacesInLegendColours) {
  for (const Legend& l : kLegends) {
    std::string text = l.text;
    SCOPED_TRACE(std::string(l.screen) + " \"" + text + "\"");
    EXPECT_EQ(TextAt(*l.image, l.col, l.row, text.size()), text);
    for (size_t i = 0; i < text.size(); ++i) {
      uint8_t attr = AttrAt(*l.image, l.col + static_cast<int>(i), l.row);
      EXPECT_TRUE(LegendColour(attr)) << "column " << l.col + i << " attribute " << int(attr);
    }
  }
}

// Covers every legend that opens with a bracket. Both brackets must be light magenta and the
// name's first character magenta; later characters may stay magenta until they turn dark grey, and
// never turn back.
TEST(ScreenImages, KeyNamesAreMagentaShadingToDarkGreyInLightMagentaBrackets) {
  for (const Legend& l : kLegends) {
    std::string text = l.text;
    if (text[0] != '[') continue;
    SCOPED_TRACE(std::string(l.screen) + " \"" + text + "\"");
    // The closing bracket's offset within the legend is also its column offset from the opening
    // bracket. For "[ENTER]" it is 6.
    int close = static_cast<int>(text.find(']'));
    EXPECT_EQ(AttrAt(*l.image, l.col, l.row), kLightMagenta);
    EXPECT_EQ(AttrAt(*l.image, l.col + close, l.row), kLightMagenta);
    EXPECT_EQ(AttrAt(*l.image, l.col + 1, l.row), kMagenta);
    bool grey = false;
    for (int i = 1; i < close; ++i) {
      uint8_t attr = AttrAt(*l.image, l.col + i, l.row);
      EXPECT_TRUE(attr == kMagenta || attr == kDarkGrey) << "key name at " << l.col + i;
      EXPECT_FALSE(grey && attr == kMagenta) << "magenta after dark grey at " << l.col + i;
      grey = grey || attr == kDarkGrey;
    }
    // close - 1 is the length of the key name. "[ENTER]" has five characters, so it must reach
    // dark grey; "[S]" has one and may stay magenta.
    if (close - 1 >= 3) {
      EXPECT_TRUE(grey) << "a longer key name shades to dark grey";
    }
  }
}

// Track t has its title on row 4t - 2 and its scale on row 4t, so track 1 uses rows 2 and 4 and
// track 4 uses rows 14 and 16. The '#' is at column 38 because "TRACK " starts at column 32.
TEST(ScreenImages, VolumeScaleRowsAndTrackNumbers) {
  const ScreenImage& s = display::VolumeScreen;
  for (int track = 1; track <= 4; ++track) {
    int title = 4 * track - 2, scale = 4 * track;
    SCOPED_TRACE("track " + std::to_string(track));
    EXPECT_EQ(TextAt(s, 38, title, 2), std::string("#") + std::to_string(track));
    EXPECT_EQ(AttrAt(s, 38, title), kLightMagenta);
    EXPECT_EQ(AttrAt(s, 39, title), kLightMagenta);
    EXPECT_EQ(TextAt(s, 12, scale, 2), "0%");
    EXPECT_EQ(TextAt(s, 66, scale, 4), "100%");
    // The 52 cells between "0%" (columns 12 and 13) and "100%" (from column 66) hold the code page
    // 437 horizontal line in black on light grey. A lower half block sits above it and an upper
    // half block below.
    for (int col = 14; col <= 65; ++col) {
      EXPECT_EQ(CharAt(s, col, scale), 196) << "column " << col;
      EXPECT_EQ(AttrAt(s, col, scale), 0x70) << "column " << col;
      EXPECT_EQ(CharAt(s, col, scale - 1), 220) << "column " << col;
      EXPECT_EQ(CharAt(s, col, scale + 1), 223) << "column " << col;
    }
  }
}

// Blank cells show nothing: a space on a black background, not blinking.
bool Clear(const ScreenImage& s, int col, int row) { return CharAt(s, col, row) == ' ' && (AttrAt(s, col, row) & 0xF0) == 0; }

TEST(ScreenImages, AreasTheViewerWritesIntoAreClear) {
  // The catalogue's list window, and the page-delay digit.
  for (int row = 12; row <= 20; ++row) {
    for (int col = 18; col <= 66; ++col) EXPECT_TRUE(Clear(display::MainScreen, col, row)) << col << "," << row;
  }
  EXPECT_TRUE(Clear(display::MainScreen, 74, 21));
}

// All six images, the logo included, start with the same header. It holds 80 and 25 as
// little-endian words, then 0x0FA0 = 4000, the byte count of 80 * 25 cells at two bytes each.
TEST(ScreenImages, HeadersGiveTheSizeAndByteCount) {
  const ScreenImage* images[] = {&display::DeviceMenuScreen, &display::RateMenuScreen, &display::LogoScreen,
                                 &display::MainScreen,       &display::HelpScreen,     &display::VolumeScreen};
  for (const ScreenImage* image : images) {
    const uint8_t header[6] = {80, 0, 25, 0, 0xA0, 0x0F};
    EXPECT_TRUE(std::equal(header, header + 6, image->bytes));
  }
}

}  // namespace
