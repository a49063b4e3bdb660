/*
 * Picks how many colours the user's terminal shows and turns a 0xRRGGBB colour of the emulated
 * screen into SGR parameters at that depth. DetectTerminalColors decides the depth from
 * VELMORA_COLORS, else COLORTERM and TERM, and flags the Linux console. SgrForeground and
 * SgrBackground either send the RGB as is or reduce it first. The 256-colour reduction takes the
 * better of a 6x6x6 cube entry and a grey ramp entry; the 16-colour reduction takes the VGA colour
 * at the least squared RGB distance.
 */
#include "host/terminal/terminal_colors.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace host {
namespace {

// The VGA's 16 colours in ANSI order, as the standard DAC gives them.
constexpr std::array<uint32_t, 16> kAnsiAsVga = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

// Channel values of xterm's 6x6x6 cube, indexed 0-5 along each axis.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// Squared Euclidean distance over R, G and B; at most 3 * 255 * 255 = 195075, so it fits an int.
int DistanceSquared(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift : {16, 8, 0}) {
    int d = Channel(a, shift) - Channel(b, shift);
    sum += d * d;
  }
  return sum;
}

// Strict < keeps the lower index on a tie: 115 is 20 from both 95 and 135 and gives index 1.
int NearestCubeLevel(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  }
  return best;
}

// Expects an index of 16-255. Greys run 8, 18, ..., 238; a cube index is read in base 6, e.g. 196
// gives i = 180, digits 5, 0, 0, so 0xFF0000.
uint32_t XtermColor(int index) {
  if (index >= 232) {
    uint32_t v = static_cast<uint32_t>(8 + 10 * (index - 232));
    return v << 16 | v << 8 | v;
  }
  int i = index - 16;
  return uint32_t(kCubeLevels[i / 36]) << 16 | uint32_t(kCubeLevels[i / 6 % 6]) << 8 | uint32_t(kCubeLevels[i % 6]);
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Terminals whose TERM alone says they show 24-bit colour.
bool KnownTrueColorTerm(std::string_view term) {
  // A name matches exactly or with a '-' variant after it; any TERM ending in "-direct" also
  // counts.
  for (std::string_view known : {"xterm-kitty", "xterm-ghostty", "alacritty", "foot", "wezterm", "contour", "iterm2"}) {
    if (term == known || term.starts_with(std::string(known) + '-')) return true;
  }
  return EndsWith(term, "-direct");
}

std::string Rgb(uint32_t rgb) {
  return std::to_string(Channel(rgb, 16)) + ';' + std::to_string(Channel(rgb, 8)) + ';' +
         std::to_string(Channel(rgb, 0));
}

}  // namespace

std::optional<TerminalColors> DetectTerminalColors(const char* term, const char* colorterm, const char* colors_setting,
                                                   std::string& error) {
  std::string_view name = term ? term : "";
  std::string_view depth = colorterm ? colorterm : "";
  TerminalColors colors;
  // The Linux console shows bold text in the bright colours but is not sure
  // to know 90-97.
  colors.bright_as_bold = name == "linux" || name.starts_with("linux-");
  // The explicit setting wins even over COLORTERM; an empty setting counts as unset.
  if (colors_setting && *colors_setting) {
    std::string_view setting = colors_setting;
    if (setting == "16") {
      colors.depth = ColorDepth::k16;
    } else if (setting == "256") {
      colors.depth = ColorDepth::k256;
    } else if (setting == "24bit") {
      colors.depth = ColorDepth::k24bit;
    } else {
      error = "VELMORA_COLORS must be 16, 256 or 24bit, not \"" + std::string(setting) + "\"";
      return std::nullopt;
    }
  } else if (depth == "truecolor" || depth == "24bit" || KnownTrueColorTerm(name)) {
    colors.depth = ColorDepth::k24bit;
  } else if (EndsWith(name, "-256color")) {
    colors.depth = ColorDepth::k256;
  } else {
    colors.depth = ColorDepth::k16;
  }
  return colors;
}

// Ties keep the lower index, so dark wins over bright at equal distance.
int NearestAnsiColor(uint32_t rgb, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i) {
    if (DistanceSquared(rgb, kAnsiAsVga[i]) < DistanceSquared(rgb, kAnsiAsVga[best])) best = i;
  }
  return best;
}

// For 0x808080 each channel's nearest level is 135, giving cube 102 (0x878787, distance 147). The
// mean of 128 gives grey 244 (0x808080, distance 0), so 244 wins.
int NearestXtermColor(uint32_t rgb) {
  int cube = 16 + 36 * NearestCubeLevel(Channel(rgb, 16)) + 6 * NearestCubeLevel(Channel(rgb, 8)) +
             NearestCubeLevel(Channel(rgb, 0));
  int mean = (Channel(rgb, 16) + Channel(rgb, 8) + Channel(rgb, 0)) / 3;
  int grey = 232 + std::min(23, std::max(0, (mean - 3) / 10));
  return DistanceSquared(rgb, XtermColor(grey)) < DistanceSquared(rgb, XtermColor(cube)) ? grey : cube;
}

std::string SgrForeground(uint32_t rgb, const TerminalColors& colors) {
  switch (colors.depth) {
    case ColorDepth::k24bit: return "38;2;" + Rgb(rgb);
    case ColorDepth::k256: return "38;5;" + std::to_string(NearestXtermColor(rgb));
    case ColorDepth::k16: break;
  }
  // E.g. 0xFF5555 is ANSI 9: "91", or "1;31" with bright_as_bold; dark colours then send 22 to
  // undo an earlier bold.
  int ansi = NearestAnsiColor(rgb);
  // Appended, not "..." + ...: g++ 12 at -O3 warns falsely (-Wrestrict) on that form.
  std::string sgr = colors.bright_as_bold ? (ansi >= 8 ? "1;3" : "22;3") : (ansi >= 8 ? "9" : "3");
  sgr += std::to_string(ansi % 8);
  return sgr;
}

std::string SgrBackground(uint32_t rgb, const TerminalColors& colors) {
  switch (colors.depth) {
    case ColorDepth::k24bit: return "48;2;" + Rgb(rgb);
    case ColorDepth::k256: return "48;5;" + std::to_string(NearestXtermColor(rgb));
    case ColorDepth::k16: break;
  }
  int ansi = NearestAnsiColor(rgb);
  // The Linux console knows no 100-107: a bright background is the dark one
  // with the blink attribute, which the console shows as the bright colour.
  if (colors.bright_as_bold) return (ansi >= 8 ? "5;4" : "25;4") + std::to_string(ansi % 8);
  // E.g. ANSI 12 (bright blue) gives "104".
  return (ansi >= 8 ? "10" : "4") + std::to_string(ansi % 8);
}

}  // namespace host
