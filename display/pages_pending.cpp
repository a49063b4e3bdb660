// Pages that are not built yet return at once to the main screen.
#include "display/pages.h"
#include "display/screen.h"

namespace display {

void LogoIntro() {}
void ShowAnsiPage(std::string_view, int) {}
void ShowPicture(std::string_view) {}
void VolumePage(std::array<int16_t, 5>&) { ShowScreen(MainScreen); }
bool BarsPage(int selected_device) {
  if (selected_device == 255) return false;
  ShowScreen(MainScreen);
  return true;
}

}  // namespace display
