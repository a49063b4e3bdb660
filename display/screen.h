#pragma once
// The six pre-drawn screens and the text-screen helpers that talk to video
// memory directly.
#include <cstdint>
#include <string_view>

namespace display {

// 6-byte header (width 80, height 25, byte count 4000, little-endian), then
// 2,000 cells of character and attribute.
struct ScreenImage {
  uint8_t bytes[4006];
};

extern const ScreenImage DeviceMenuScreen;
extern const ScreenImage RateMenuScreen;
extern const ScreenImage LogoScreen;
extern const ScreenImage MainScreen;
extern const ScreenImage HelpScreen;
extern const ScreenImage VolumeScreen;

// Text memory segment that WriteAt draws into; set by the logo intro.
extern uint16_t VideoSegment;

// O hides the cursor, B gives a full block, S the standard underline; any
// other letter leaves the shape alone.
void SetCursorShape(char letter);
uint16_t GetVideoSegment();
// Writes straight into video memory from (column, row), wrapping past column
// 80 without clipping; leaves the cursor and the console alone.
void WriteAt(int column, int row, std::string_view text, int foreground, int background);
uint8_t ReadScreenChar();
// Copies the image's 4,000 cell bytes to B800:0000 whatever VideoSegment says.
void ShowScreen(const ScreenImage& image);

}  // namespace display
