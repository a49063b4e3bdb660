#include "host/window/display_check.h"

#include <SDL.h>

#include <cstdlib>

namespace host {

namespace {

// SDL's video started with `driver` alone and stopped again; SDL's reason
// added to `why` when it does not start.
bool DriverAnswers(const char* driver, std::string& why) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  bool answers = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (answers) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  } else {
    why += (why.empty() ? "" : "; ") + std::string(SDL_GetError());
  }
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  return answers;
}

}  // namespace

bool DisplayAnswers(std::string& why) {
  // SDL would fall back to its off-screen driver and run an invisible window:
  // only the display's own driver counts.
  why.clear();
  bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (DriverAnswers(wayland ? "wayland" : "x11", why)) return true;
  return wayland && std::getenv("DISPLAY") && DriverAnswers("x11", why);
}

}  // namespace host
