/*
 * Tests that a browser key code, turned into a usage by UsageForKeyCode and then into PC key bytes
 * by PcKeyBytes under given modifiers, yields the expected bytes, and that TextSuppressed holds
 * back typed text while Ctrl or left Alt is down.
 */
#include "host/core/key_map.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The web page names keys by KeyboardEvent.code; they reach the same PC bytes
// as the window's scan codes.
TEST(KeyMap, BrowserKeyCodes) {
  // An empty byte list expects PcKeyBytes to give nothing for that code and those modifiers.
  struct Case {
    const char* code;
    host::KeyModifiers mod;
    Bytes bytes;
  };
  // The left_alt case sets both alt and left_alt; alt without left_alt is treated as AltGr.
  const host::KeyModifiers none, shift{.shift = true}, ctrl{.ctrl = true},
      left_alt{.alt = true, .left_alt = true}, num{.num_lock = true};
  const Case cases[] = {
      {"Escape", none, {27}},
      {"Enter", none, {13}},
      {"NumpadEnter", ctrl, {10}},
      {"ArrowUp", none, {0, 72}},
      {"PageDown", ctrl, {0, 118}},
      {"Numpad7", none, {0, 71}},
      {"Numpad7", num, {}},
      {"NumpadDecimal", none, {0, 83}},
      {"F1", none, {0, 59}},
      {"F10", shift, {0, 93}},
      {"F12", left_alt, {0, 140}},
      {"KeyA", ctrl, {1}},
      {"KeyZ", left_alt, {0, 44}},
      {"KeyQ", none, {}},
      {"Digit1", left_alt, {0, 120}},
      {"Digit0", left_alt, {0, 129}},
      {"Tab", shift, {0, 15}},
      {"ShiftLeft", none, {}},
      {"F13", none, {}},
      {"Key", none, {}},
      {"Keya", ctrl, {}},
      {"", none, {}},
  };
  // Unknown or malformed codes ("F13", "Key", "Keya", "") must also lead to no bytes.
  for (const Case& c : cases) EXPECT_EQ(host::PcKeyBytes(host::UsageForKeyCode(c.code), c.mod), c.bytes) << c.code;
}

TEST(KeyMap, TextWithCtrlOrLeftAltIsLeftToTheKey) {
  EXPECT_TRUE(host::TextSuppressed(host::KeyModifiers{.ctrl = true}));
  EXPECT_TRUE(host::TextSuppressed(host::KeyModifiers{.alt = true, .left_alt = true}));
  EXPECT_FALSE(host::TextSuppressed(host::KeyModifiers{.shift = true, .alt = true}));  // AltGr
}

}  // namespace
