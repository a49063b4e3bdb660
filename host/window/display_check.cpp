#include "host/window/display_check.h"

#include <SDL.h>

#include <cstdlib>

namespace host {

bool DisplayAnswers(std::string& why) {
  // SDL would fall back to its off-screen driver and run an invisible window:
  // only the display's own driver counts.
  const char* driver = std::getenv("WAYLAND_DISPLAY") ? "wayland" : "x11";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  bool answers = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (answers) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  } else {
    why = SDL_GetError();
  }
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (!answers && std::getenv("WAYLAND_DISPLAY") && std::getenv("DISPLAY")) {
    std::string wayland_why = why;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    answers = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (answers) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    why = answers ? "" : wayland_why + "; " + SDL_GetError();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }
  return answers;
}

}  // namespace host
