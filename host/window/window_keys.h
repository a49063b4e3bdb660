#pragma once
// SDL's keys as the bytes a PC keyboard gives through the BIOS, through the
// key map the front ends share (SDL's scan codes are USB HID usages).
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/core/key_map.h"

namespace host {

KeyModifiers ModifiersFromSdl(uint16_t mod);

// The bytes of a key press that SDL reports without text, or whose modifiers
// make it a different key on a PC (Ctrl and Alt combinations). Empty for keys
// whose text arrives separately, and for keys a PC does not pass on.
std::vector<uint8_t> KeyBytes(SDL_Scancode scancode, uint16_t mod);

// Whether text typed with these modifiers is left to KeyBytes (Ctrl, left Alt).
bool TextSuppressed(uint16_t mod);

}  // namespace host
