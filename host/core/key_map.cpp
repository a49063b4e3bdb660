/*
 * Turns a key press, named by its HID usage, plus modifiers into the bytes a PC BIOS keyboard
 * gives: a single character or control byte, or 0 followed by a scan code for an extended key.
 * PcKeyBytes checks the usage ranges in turn (function keys, letters, digits), then a few fixed
 * keys, then the navigation table; an empty result leaves the key to its typed text through
 * TextBytes, or drops it. UsageForKeyCode maps a browser's code name through a table, then through
 * the letter, digit and function-row patterns. PushKeyBytes queues an extended pair as one unit
 * and other bytes one at a time.
 */
#include "host/core/key_map.h"

#include <string>

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace host {
namespace {

// The navigation block's keys and their scan codes.
struct NavigationKey {
  uint16_t key;
  uint16_t keypad;  // the same key on the keypad with Num Lock off
  pc::ModifiedScan scan;
};

// Each navigation key paired with its keypad twin; Shift has no scan of its own here, so Shift
// with these keys gives the plain scan.
constexpr NavigationKey kNavigation[] = {
    {kUsageHome, kUsageKeypad7, pc::kHomeKey},       {kUsageUp, kUsageKeypad8, pc::kUpKey},
    {kUsagePageUp, kUsageKeypad9, pc::kPgUpKey},     {kUsageLeft, kUsageKeypad4, pc::kLeftKey},
    {kUsageRight, kUsageKeypad6, pc::kRightKey},     {kUsageEnd, kUsageKeypad1, pc::kEndKey},
    {kUsageDown, kUsageKeypad2, pc::kDownKey},       {kUsagePageDown, kUsageKeypad3, pc::kPgDnKey},
    {kUsageInsert, kUsageKeypad0, pc::kInsertKey},   {kUsageDelete, kUsageKeypadPeriod, pc::kDeleteKey},
};

// The browser's names of the keys outside the letter, digit and function rows.
struct KeyCodeName {
  std::string_view code;
  uint16_t usage;
};

constexpr KeyCodeName kKeyCodeNames[] = {
    {"Enter", kUsageEnter},         {"Escape", kUsageEscape},       {"Backspace", kUsageBackspace},
    {"Tab", kUsageTab},             {"Insert", kUsageInsert},       {"Home", kUsageHome},
    {"PageUp", kUsagePageUp},       {"Delete", kUsageDelete},       {"End", kUsageEnd},
    {"PageDown", kUsagePageDown},   {"ArrowRight", kUsageRight},    {"ArrowLeft", kUsageLeft},
    {"ArrowDown", kUsageDown},      {"ArrowUp", kUsageUp},          {"NumpadEnter", kUsageKeypadEnter},
    {"Numpad1", kUsageKeypad1},     {"Numpad2", kUsageKeypad2},     {"Numpad3", kUsageKeypad3},
    {"Numpad4", kUsageKeypad4},     {"Numpad5", kUsageKeypad5},     {"Numpad6", kUsageKeypad6},
    {"Numpad7", kUsageKeypad7},     {"Numpad8", kUsageKeypad8},     {"Numpad9", kUsageKeypad9},
    {"Numpad0", kUsageKeypad0},     {"NumpadDecimal", kUsageKeypadPeriod},
};

// The two-byte form of an extended key: 0, then the scan code.
std::vector<uint8_t> Extended(uint8_t scan) { return {0, scan}; }

// Alt outranks Ctrl, which outranks Shift: Ctrl+Shift+F1 gives F1's Ctrl scan.
std::vector<uint8_t> FunctionKey(int n, KeyModifiers mod) {  // n = 0..11
  const pc::ModifiedScan scan = pc::FunctionKeyScan(n + 1);
  if (mod.alt) return Extended(scan.alt);
  if (mod.ctrl) return Extended(scan.ctrl);
  if (mod.shift) return Extended(scan.shift);
  return Extended(scan.plain);
}

std::vector<uint8_t> Navigation(uint16_t usage, KeyModifiers mod) {
  for (const NavigationKey& k : kNavigation) {
    // A keypad digit counts as navigation only with Num Lock off; with it on the loop finds no
    // match and returns empty, so the digit arrives as text.
    bool keypad = usage == k.keypad && !mod.num_lock;
    if (usage != k.key && !keypad) continue;
    if (mod.alt) return Extended(k.scan.alt);
    if (mod.ctrl) return Extended(k.scan.ctrl);
    return Extended(k.scan.plain);
  }
  return {};
}

std::vector<uint8_t> Letter(uint16_t usage, KeyModifiers mod) {
  int letter = usage - kUsageA;
  // letter is 0..25; left Alt gives the letter's extended scan, and Ctrl gives its control code,
  // for example Ctrl+C: 2 + 1 = 3.
  if (mod.left_alt) return Extended(pc::kLetterScan[letter]);
  if (mod.ctrl) return {static_cast<uint8_t>(letter + 1)};
  return {};
}

std::vector<uint8_t> Digit(uint16_t usage, KeyModifiers mod) {
  // The usages count 1..9 then 0.
  int index = usage - kUsage1;
  // Index 9 is the 0 key (usage 39); index 4 (usage 34) is '5'.
  if (mod.left_alt) return Extended(pc::AltDigitScan(index == 9 ? '0' : static_cast<char>('1' + index)));
  return {};
}

// "KeyA", "Digit7", "F12": the row's usage from the name's last part.
uint16_t RowUsage(std::string_view code) {
  auto number = [](std::string_view digits) {
    // One or two digits only, so stoi cannot throw or overflow here.
    if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      return -1;
    return std::stoi(std::string(digits));
  };
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<uint16_t>(kUsageA + (code[3] - 'A'));
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return static_cast<uint16_t>(code[5] == '0' ? kUsage0 : kUsage1 + (code[5] - '1'));
  if (code.size() >= 2 && code[0] == 'F') {
    int n = number(code.substr(1));
    // F12 gives 58 + 11 = 69; F13 or F0 falls through to 0.
    if (n >= 1 && n <= 12) return static_cast<uint16_t>(kUsageF1 + n - 1);
  }
  return 0;
}

}  // namespace

std::vector<uint8_t> PcKeyBytes(uint16_t usage, KeyModifiers mod) {
  if (usage >= kUsageF1 && usage <= kUsageF12) return FunctionKey(usage - kUsageF1, mod);
  if (usage >= kUsageA && usage <= kUsageZ) return Letter(usage, mod);
  if (usage >= kUsage1 && usage <= kUsage0) return Digit(usage, mod);
  switch (usage) {
    case kUsageEscape: return {27};
    case kUsageEnter:
    // Ctrl+Enter gives 10, a line feed; otherwise 13.
    case kUsageKeypadEnter: return {static_cast<uint8_t>(mod.ctrl ? 10 : 13)};
    // Ctrl+Backspace gives 127; otherwise 8.
    case kUsageBackspace: return {static_cast<uint8_t>(mod.ctrl ? 127 : 8)};
    // Shift+Tab gives the extended scan 15; a plain Tab gives 9.
    case kUsageTab: return mod.shift ? Extended(15) : std::vector<uint8_t>{9};
    default: return Navigation(usage, mod);
  }
}

uint16_t UsageForKeyCode(std::string_view code) {
  for (const KeyCodeName& k : kKeyCodeNames)
    if (k.code == code) return k.usage;
  return RowUsage(code);
}

std::vector<uint8_t> TextBytes(std::string_view utf8) {
  std::vector<uint8_t> bytes;
  for (char32_t c : pc::DecodeUtf8(utf8))
    if (auto b = pc::UnicodeToCp437(c); b && *b >= 32) bytes.push_back(*b);
  return bytes;
}

bool TextSuppressed(KeyModifiers mod) { return mod.ctrl || mod.left_alt; }

void PushKeyBytes(const std::vector<uint8_t>& bytes) {
  // An extended pair goes in as one entry; anything else is pushed byte by byte.
  if (bytes.size() == 2 && bytes[0] == 0) {
    pc::PushExtendedKey(bytes[1]);
    return;
  }
  for (uint8_t b : bytes) pc::PushKey(b);
}

}  // namespace host
