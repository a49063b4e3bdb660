/*
 * Turns SDL key events into PC keyboard bytes by reading SDL's scan code directly as a USB HID
 * usage and its modifier mask as KeyModifiers, then handing both to the shared key map's
 * PcKeyBytes and TextSuppressed. The table below is only checked at compile time, for a sample of
 * keys.
 */
#include "host/window/window_keys.h"

#include <utility>

namespace host {

// The shared key map names keys by USB HID usage, as SDL's scan codes do.
constexpr std::pair<SDL_Scancode, KeyUsage> kSameKeys[] = {
    {SDL_SCANCODE_A, kUsageA},
    {SDL_SCANCODE_Z, kUsageZ},
    {SDL_SCANCODE_1, kUsage1},
    {SDL_SCANCODE_0, kUsage0},
    {SDL_SCANCODE_RETURN, kUsageEnter},
    {SDL_SCANCODE_ESCAPE, kUsageEscape},
    {SDL_SCANCODE_BACKSPACE, kUsageBackspace},
    {SDL_SCANCODE_TAB, kUsageTab},
    {SDL_SCANCODE_F1, kUsageF1},
    {SDL_SCANCODE_F12, kUsageF12},
    {SDL_SCANCODE_INSERT, kUsageInsert},
    {SDL_SCANCODE_HOME, kUsageHome},
    {SDL_SCANCODE_PAGEUP, kUsagePageUp},
    {SDL_SCANCODE_DELETE, kUsageDelete},
    {SDL_SCANCODE_END, kUsageEnd},
    {SDL_SCANCODE_PAGEDOWN, kUsagePageDown},
    {SDL_SCANCODE_RIGHT, kUsageRight},
    {SDL_SCANCODE_LEFT, kUsageLeft},
    {SDL_SCANCODE_DOWN, kUsageDown},
    {SDL_SCANCODE_UP, kUsageUp},
    {SDL_SCANCODE_KP_ENTER, kUsageKeypadEnter},
    {SDL_SCANCODE_KP_1, kUsageKeypad1},
    {SDL_SCANCODE_KP_9, kUsageKeypad9},
    {SDL_SCANCODE_KP_0, kUsageKeypad0},
    {SDL_SCANCODE_KP_PERIOD, kUsageKeypadPeriod},
};
// Fails the build if any listed SDL scan code differs numerically from its usage; that agreement
// is what lets KeyBytes pass the scan code on with a plain cast.
static_assert([] {
  for (auto [scancode, usage] : kSameKeys)
    if (static_cast<int>(scancode) != static_cast<int>(usage)) return false;
  return true;
}());

KeyModifiers ModifiersFromSdl(uint16_t mod) {
  // KMOD_ALT matches either Alt key, while the fourth field carries left Alt alone.
  return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_LALT) != 0,
          (mod & KMOD_NUM) != 0};
}

std::vector<uint8_t> KeyBytes(SDL_Scancode scancode, uint16_t mod) {
  return PcKeyBytes(static_cast<uint16_t>(scancode), ModifiersFromSdl(mod));
}

bool TextSuppressed(uint16_t mod) { return TextSuppressed(ModifiersFromSdl(mod)); }

}  // namespace host
