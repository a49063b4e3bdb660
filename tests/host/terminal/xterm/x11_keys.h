#pragma once
// Keys typed into an X window and screenshots of the whole screen. Kept apart
// from the tests: X11's headers define names that clash with GoogleTest's.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Whether an X server answers on `name` within a few seconds.
bool X11DisplayAnswers(const char* name);

// Types `text` into the window (printable ASCII, '\r' for Return) as key
// events sent to it; false when the display or a key is not there.
bool SendX11Keys(const std::string& display, unsigned long window, const std::string& text);

// Where the window is on the screen; false when it is not there.
bool X11WindowArea(const std::string& display, unsigned long window, int& x, int& y, int& w, int& h);

// The screen's top-left w x h pixels as 0xRRGGBB; empty on failure.
std::vector<uint32_t> X11ScreenPixels(const std::string& display, int w, int h);

}  // namespace testing_support
