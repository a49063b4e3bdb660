#pragma once
// Keys as the bytes a PC keyboard gives through the BIOS, shared by the front
// ends that see physical keys (the SDL window, the web page). A key is named
// by its USB HID usage, which is both SDL's scan code and what a browser's
// KeyboardEvent.code names.
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;       // either Alt key
  bool left_alt = false;  // Alt, not AltGr: a PC's Alt combinations
  bool num_lock = false;
};

// USB HID usages of the keys with a PC meaning of their own.
enum KeyUsage : uint16_t {
  kUsageA = 4, kUsageZ = 29, kUsage1 = 30, kUsage0 = 39,
  kUsageEnter = 40, kUsageEscape = 41, kUsageBackspace = 42, kUsageTab = 43,
  kUsageF1 = 58, kUsageF12 = 69,
  kUsageInsert = 73, kUsageHome = 74, kUsagePageUp = 75, kUsageDelete = 76, kUsageEnd = 77,
  kUsagePageDown = 78, kUsageRight = 79, kUsageLeft = 80, kUsageDown = 81, kUsageUp = 82,
  kUsageKeypadEnter = 88, kUsageKeypad1 = 89, kUsageKeypad2, kUsageKeypad3, kUsageKeypad4, kUsageKeypad5,
  kUsageKeypad6, kUsageKeypad7, kUsageKeypad8, kUsageKeypad9, kUsageKeypad0, kUsageKeypadPeriod,
};

// The bytes of a key press that arrives without text, or whose modifiers
// make it a different key on a PC (Ctrl and Alt combinations). Empty for keys
// whose text arrives separately, and for keys a PC does not pass on.
std::vector<uint8_t> PcKeyBytes(uint16_t usage, KeyModifiers mod);

// The usage a browser's KeyboardEvent.code names; 0 for keys without a PC meaning.
uint16_t UsageForKeyCode(std::string_view code);

// Typed text: each character with a code page 437 glyph becomes its byte.
std::vector<uint8_t> TextBytes(std::string_view utf8);

// Whether text typed with these modifiers is left to PcKeyBytes (Ctrl, left Alt).
bool TextSuppressed(KeyModifiers mod);

// Into the keyboard queue: an extended key as one unit, so the program never
// reads its 0 without the scan code.
void PushKeyBytes(const std::vector<uint8_t>& bytes);

}  // namespace host
