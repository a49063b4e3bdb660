// The viewer's entry: picks the front end.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "host/audio.h"
#include "host/headless.h"
#include "host/terminal.h"
#include "pc/settings.h"
#ifdef VELMORA_HAVE_WINDOW
#include "host/window/window.h"
#endif

namespace {

// Unset, the window where there is a display to show it on.
std::string DefaultFrontEnd() {
#ifdef VELMORA_HAVE_WINDOW
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return "window";
#endif
  return "terminal";
}

}  // namespace

int main() {
  std::string settings_error;
  if (!pc::LoadMachineSettings(settings_error) || !host::LoadAudioSetting(settings_error)) {
    std::cerr << settings_error << "\n";
    return 2;
  }
  const char* front_end = std::getenv("VELMORA_FRONTEND");
  std::string choice = front_end && *front_end ? front_end : DefaultFrontEnd();
  if (choice == "headless") return host::RunHeadless();
  if (choice == "terminal") return host::RunTerminal();
#ifdef VELMORA_HAVE_WINDOW
  if (choice == "window") return host::RunWindow();
#else
  if (choice == "window") {
    std::cerr << "VELMORA_FRONTEND: this build has no window (it needs SDL2 and console-data)\n";
    return 2;
  }
#endif
  std::cerr << "VELMORA_FRONTEND: unknown front end '" << choice << "' (window, terminal, headless)\n";
  return 2;
}
