// The logo intro: the logo until a key, then the text palette fades to black.
#include <array>

#include "display/pages.h"
#include "display/screen.h"
#include "pc/console.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video.h"

namespace display {

std::array<uint8_t, 192> TextPalette{};

namespace {

enum class FadeDirection { kOut, kIn };

constexpr int kFadeSteps = 26;

void ReadTextPalette(std::array<uint8_t, 192>& table) { pc::BiosReadDacBlock(0, 64, table.data()); }

void ShowLogo() {
  ReadTextPalette(TextPalette);
  ShowScreen(LogoScreen);
}

bool InRetrace() { return (pc::PortIn(pc::kInputStatusPort) & pc::kStatusRetrace) != 0; }

void WaitForRetraceEnd() {
  while (!InRetrace()) {
  }
  while (InRetrace()) {
  }
}

// The source is a copy: the caller's table stays as it was.
void FadePalette(std::array<uint8_t, 192> source, FadeDirection direction) {
  std::array<uint8_t, 192> output{};
  for (int i = 0; i < kFadeSteps; ++i) {
    int k = direction == FadeDirection::kIn ? i : kFadeSteps - 1 - i;
    // v * k / 25 to the nearest; a multiple of 1/25 never ends in .5.
    for (size_t j = 0; j < source.size(); ++j) output[j] = static_cast<uint8_t>((2 * source[j] * k + 25) / 50);
    WaitForRetraceEnd();
    pc::BiosSetDacBlock(0, 64, output.data());
    pc::con::Delay(20);
  }
}

}  // namespace

void LogoIntro() {
  SetCursorShape('o');
  pc::con::ClrScr();
  VideoSegment = GetVideoSegment();
  ShowLogo();
  pc::con::ReadKey();
  FadePalette(TextPalette, FadeDirection::kOut);
  pc::con::Window(1, 1, 80, 25);
  pc::con::ClrScr();
}

}  // namespace display
