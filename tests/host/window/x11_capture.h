#pragma once
// A screenshot of an SDL window as the X server holds it. Kept apart from the
// tests: X11's headers define names that clash with GoogleTest's.
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace testing_support {

// Whether an X server answers on `name` within a few seconds.
bool WaitForX11Display(const char* name);

// w x h pixels of 0xRRGGBB from the window's top left; empty when the window
// is not on X.
std::vector<uint32_t> X11Screenshot(SDL_Window* window, int w, int h);

}  // namespace testing_support
