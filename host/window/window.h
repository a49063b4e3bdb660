#pragma once
// The window front end: the emulated VGA in an SDL2 window, keys from its
// keyboard. SDL runs on the calling (main) thread, the program on its own.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/core/look_back.h"
#include "host/core/run.h"

namespace host {

struct WindowOptions {
  int width = 0;  // 0: a whole-number multiple of the text screen that fits the desktop
  int height = 0;
  // Called on the main thread each time a frame has reached the window (tests).
  std::function<void(SDL_Window* window, uint64_t frame_number)> after_present;
  Tall tall = Tall::kScroll;  // VELMORA_TALL
};

// Starts SDL's video: the system's driver where there is a display, else (or
// when it fails) the dummy driver. Returns the driver's name, "" when none works.
std::string StartVideo();

// Runs `program` under RunProgram on its own thread while the window shows
// its frames; returns once the program has ended. False (and `error`) when
// the window cannot be opened; the program then never ran.
bool RunInWindow(const std::function<void()>& program, const WindowOptions& options, RunOutcome& outcome,
                 std::string& error);

// The viewer in a window, with live sound; returns the exit status.
int RunWindow();

}  // namespace host
