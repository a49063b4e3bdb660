#pragma once
// The colours a terminal can show, and the escape codes that come closest to
// a colour of the emulated screen.
#include <cstdint>
#include <optional>
#include <string>

namespace host {

enum class ColorDepth { k16, k256, k24bit };

struct TerminalColors {
  ColorDepth depth = ColorDepth::k24bit;
  // Bright foregrounds as bold plus the dark colour: for terminals that do
  // not know the bright colour codes 90-97.
  bool bright_as_bold = false;
};

// From the terminal's environment: `colors_setting` (VELMORA_COLORS: 16,
// 256 or 24bit) decides when set, else COLORTERM and TERM as terminal
// programs read them. Null pointers stand for unset variables. A setting
// that is not understood gives nullopt and `error`.
std::optional<TerminalColors> DetectTerminalColors(const char* term, const char* colorterm, const char* colors_setting,
                                                   std::string& error);

// The nearest of the 16 ANSI colours (0-7 dark, 8-15 bright, ANSI order:
// black, red, green, yellow, blue, magenta, cyan, white) to a 0xRRGGBB colour,
// measured against the VGA's own 16 colours; `count` 8 looks at the dark ones only.
int NearestAnsiColor(uint32_t rgb, int count = 16);
// The nearest entry of the 256-colour palette's 6x6x6 cube (16-231) and grey
// ramp (232-255).
int NearestXtermColor(uint32_t rgb);

// The SGR parameters (between "ESC[" and "m") that set the foreground or
// background to `rgb` at the terminal's depth.
std::string SgrForeground(uint32_t rgb, const TerminalColors& colors);
std::string SgrBackground(uint32_t rgb, const TerminalColors& colors);

}  // namespace host
