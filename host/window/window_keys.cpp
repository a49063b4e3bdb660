#include "host/window/window_keys.h"

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace host {
namespace {

// Scan codes of the navigation block, plain, with Ctrl and with Alt.
struct NavigationKey {
  SDL_Scancode key;
  SDL_Scancode keypad;  // the same key on the keypad with Num Lock off
  uint8_t plain, ctrl, alt;
};

constexpr NavigationKey kNavigation[] = {
    {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7, pc::kScanHome, 119, 151},
    {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8, pc::kScanUp, 141, 152},
    {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9, pc::kScanPgUp, 132, 153},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4, pc::kScanLeft, 115, 155},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6, pc::kScanRight, 116, 157},
    {SDL_SCANCODE_END, SDL_SCANCODE_KP_1, pc::kScanEnd, 117, 159},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2, pc::kScanDown, 145, 160},
    {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3, pc::kScanPgDn, 118, 161},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0, pc::kScanInsert, 146, 162},
    {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD, pc::kScanDelete, 147, 163},
};

std::vector<uint8_t> Extended(uint8_t scan) { return {0, scan}; }

std::vector<uint8_t> FunctionKey(int n, uint16_t mod) {  // n = 0..11
  if (n >= 10) {
    int base = pc::kScanF11 + (n - 10);
    if (mod & KMOD_ALT) return Extended(static_cast<uint8_t>(base + 6));
    if (mod & KMOD_CTRL) return Extended(static_cast<uint8_t>(base + 4));
    if (mod & KMOD_SHIFT) return Extended(static_cast<uint8_t>(base + 2));
    return Extended(static_cast<uint8_t>(base));
  }
  if (mod & KMOD_ALT) return Extended(static_cast<uint8_t>(104 + n));
  if (mod & KMOD_CTRL) return Extended(static_cast<uint8_t>(94 + n));
  if (mod & KMOD_SHIFT) return Extended(static_cast<uint8_t>(84 + n));
  return Extended(static_cast<uint8_t>(pc::kScanF1 + n));
}

// PC scan codes of the letters A..Z.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

std::vector<uint8_t> Navigation(SDL_Scancode scancode, uint16_t mod) {
  for (const NavigationKey& k : kNavigation) {
    bool keypad = scancode == k.keypad && !(mod & KMOD_NUM);
    if (scancode != k.key && !keypad) continue;
    if (mod & KMOD_ALT) return Extended(k.alt);
    if (mod & KMOD_CTRL) return Extended(k.ctrl);
    return Extended(k.plain);
  }
  return {};
}

std::vector<uint8_t> Letter(SDL_Scancode scancode, uint16_t mod) {
  int letter = scancode - SDL_SCANCODE_A;
  if (mod & KMOD_LALT) return Extended(kLetterScan[letter]);
  if (mod & KMOD_CTRL) return {static_cast<uint8_t>(letter + 1)};
  return {};
}

std::vector<uint8_t> Digit(SDL_Scancode scancode, uint16_t mod) {
  // SDL counts 1..9 then 0, as the Alt scan codes 120..129 do.
  if (mod & KMOD_LALT) return Extended(static_cast<uint8_t>(120 + (scancode - SDL_SCANCODE_1)));
  return {};
}

}  // namespace

std::vector<uint8_t> KeyBytes(SDL_Scancode scancode, uint16_t mod) {
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return FunctionKey(scancode - SDL_SCANCODE_F1, mod);
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return Letter(scancode, mod);
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) return Digit(scancode, mod);
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE: return {27};
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return {static_cast<uint8_t>(mod & KMOD_CTRL ? 10 : 13)};
    case SDL_SCANCODE_BACKSPACE: return {static_cast<uint8_t>(mod & KMOD_CTRL ? 127 : 8)};
    case SDL_SCANCODE_TAB: return mod & KMOD_SHIFT ? Extended(15) : std::vector<uint8_t>{9};
    default: return Navigation(scancode, mod);
  }
}

std::vector<uint8_t> TextBytes(const char* utf8) {
  std::vector<uint8_t> bytes;
  for (char32_t c : pc::DecodeUtf8(utf8))
    if (auto b = pc::UnicodeToCp437(c); b && *b >= 32) bytes.push_back(*b);
  return bytes;
}

bool TextSuppressed(uint16_t mod) { return (mod & (KMOD_CTRL | KMOD_LALT)) != 0; }

}  // namespace host
