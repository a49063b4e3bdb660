#pragma once
// The control bytes both consoles act on (the CRT window of pc/console and the
// ANSI device of pc/ansi_console): bell, backspace, tab, line feed, carriage
// return. Every other byte is the console's own to draw or parse.
#include <cstdint>

namespace pc {

inline constexpr uint8_t kBell = 7;
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kLineFeed = 10;
inline constexpr uint8_t kCarriageReturn = 13;

// How a console moves for them: backspace and carriage return stop at
// `left_column`; a console without `tab` draws the byte as a glyph.
struct ControlMoves {
  int left_column = 0;
  void (*line_feed)() = nullptr;
  void (*tab)() = nullptr;
};

// Acts on `c` at the cursor; false when it is none of the bytes above.
bool WriteControl(uint8_t c, const ControlMoves& moves);

}  // namespace pc
