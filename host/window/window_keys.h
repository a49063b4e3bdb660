#pragma once
// SDL's keys as the bytes a PC keyboard gives through the BIOS: characters,
// or 0 and a scan code for the keys without one.
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace host {

// The bytes of a key press that SDL reports without text, or whose modifiers
// make it a different key on a PC (Ctrl and Alt combinations). Empty for keys
// whose text arrives separately, and for keys a PC does not pass on.
std::vector<uint8_t> KeyBytes(SDL_Scancode scancode, uint16_t mod);

// Typed text: each character with a code page 437 glyph becomes its byte.
std::vector<uint8_t> TextBytes(const char* utf8);

// Whether text typed with these modifiers is left to KeyBytes (Ctrl, left Alt).
bool TextSuppressed(uint16_t mod);

}  // namespace host
