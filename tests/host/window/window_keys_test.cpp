/*
 * Checks the window's key translation: KeyBytes turns an SDL scancode and modifier mask into the
 * bytes a PC program reads, and TextBytes turns typed UTF-8 into code page 437 bytes. Plain
 * letters, digits and Num Lock keypad digits give no bytes from KeyBytes and are left to the
 * typed-text path.
 */
#include "host/window/window_keys.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Each expected value is either one ASCII byte or 0 followed by an extended code, e.g. Up gives 0,
// 72 and Ctrl+Left gives 0, 115. An empty vector means the key gives no bytes and is left to typed
// text.
TEST(WindowKeys, PcKeyBytes) {
  struct Case {
    const char* name;
    SDL_Scancode key;
    uint16_t mod;
    Bytes bytes;
  };
  // Shift changes Tab and the function keys but not the arrows. Right Alt leaves a letter to typed
  // text, while left Alt gives the Alt code.
  const Case cases[] = {
      {"Esc", SDL_SCANCODE_ESCAPE, 0, {27}},
      {"Enter", SDL_SCANCODE_RETURN, 0, {13}},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NUM, {13}},
      {"Backspace", SDL_SCANCODE_BACKSPACE, 0, {8}},
      {"Tab", SDL_SCANCODE_TAB, 0, {9}},
      {"Shift+Tab", SDL_SCANCODE_TAB, KMOD_LSHIFT, {0, 15}},
      {"Up", SDL_SCANCODE_UP, 0, {0, 72}},
      {"Down", SDL_SCANCODE_DOWN, 0, {0, 80}},
      {"Left", SDL_SCANCODE_LEFT, 0, {0, 75}},
      {"Right", SDL_SCANCODE_RIGHT, 0, {0, 77}},
      {"Home", SDL_SCANCODE_HOME, 0, {0, 71}},
      {"End", SDL_SCANCODE_END, 0, {0, 79}},
      {"PgUp", SDL_SCANCODE_PAGEUP, 0, {0, 73}},
      {"PgDn", SDL_SCANCODE_PAGEDOWN, 0, {0, 81}},
      {"Insert", SDL_SCANCODE_INSERT, 0, {0, 82}},
      {"Delete", SDL_SCANCODE_DELETE, 0, {0, 83}},
      {"Shift+Up is Up", SDL_SCANCODE_UP, KMOD_RSHIFT, {0, 72}},
      {"Ctrl+Left", SDL_SCANCODE_LEFT, KMOD_LCTRL, {0, 115}},
      {"Ctrl+PgUp", SDL_SCANCODE_PAGEUP, KMOD_RCTRL, {0, 132}},
      {"Alt+Down", SDL_SCANCODE_DOWN, KMOD_LALT, {0, 160}},
      {"keypad 8 without Num Lock", SDL_SCANCODE_KP_8, 0, {0, 72}},
      {"keypad . without Num Lock", SDL_SCANCODE_KP_PERIOD, 0, {0, 83}},
      {"keypad 8 with Num Lock types", SDL_SCANCODE_KP_8, KMOD_NUM, {}},
      {"F1", SDL_SCANCODE_F1, 0, {0, 59}},
      {"F10", SDL_SCANCODE_F10, 0, {0, 68}},
      {"Shift+F1", SDL_SCANCODE_F1, KMOD_LSHIFT, {0, 84}},
      {"Ctrl+F5", SDL_SCANCODE_F5, KMOD_LCTRL, {0, 98}},
      {"Alt+F10", SDL_SCANCODE_F10, KMOD_LALT, {0, 113}},
      {"F11", SDL_SCANCODE_F11, 0, {0, 133}},
      {"F12", SDL_SCANCODE_F12, 0, {0, 134}},
      {"Shift+F12", SDL_SCANCODE_F12, KMOD_LSHIFT, {0, 136}},
      {"Alt+F11", SDL_SCANCODE_F11, KMOD_LALT, {0, 139}},
      {"Ctrl+C", SDL_SCANCODE_C, KMOD_LCTRL, {3}},
      {"Alt+X", SDL_SCANCODE_X, KMOD_LALT, {0, 45}},
      {"Alt+1", SDL_SCANCODE_1, KMOD_LALT, {0, 120}},
      {"Alt+0", SDL_SCANCODE_0, KMOD_LALT, {0, 129}},
      {"plain letter types", SDL_SCANCODE_V, 0, {}},
      {"AltGr letter types", SDL_SCANCODE_Q, KMOD_RALT, {}},
      {"plain digit types", SDL_SCANCODE_3, 0, {}},
  };
  // The case name is streamed after a failure, so a mismatch shows which case broke.
  for (const Case& c : cases) EXPECT_EQ(host::KeyBytes(c.key, c.mod), c.bytes) << c.name;
}

TEST(WindowKeys, TypedTextInCodePage437) {
  EXPECT_EQ(host::TextBytes("a?3"), (Bytes{'a', '?', '3'}));
  // é and £ are one byte each in code page 437 (0x82, 0x9C). € has no byte there, so it is dropped
  // and the rest is kept.
  EXPECT_EQ(host::TextBytes("é£"), (Bytes{0x82, 0x9C}));
  EXPECT_EQ(host::TextBytes("€x"), (Bytes{'x'}));  // no glyph: dropped
  EXPECT_TRUE(host::TextSuppressed(KMOD_LCTRL));
  EXPECT_TRUE(host::TextSuppressed(KMOD_LALT));
  // Ctrl or left Alt suppresses text, but right Alt with Shift does not, so AltGr characters still
  // type.
  EXPECT_FALSE(host::TextSuppressed(KMOD_RALT | KMOD_LSHIFT));
}

}  // namespace
