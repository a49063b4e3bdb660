#pragma once
// The pages that cover the main screen.
#include <array>
#include <cstdint>
#include <string_view>

namespace display {

void LogoIntro();
// `entry_name` is the 12-character, blank-padded name from the catalogue.
void ShowAnsiPage(std::string_view entry_name, int page_delay_ms);
void ShowPicture(std::string_view entry_name);
// Track volumes 1..4 at indexes 1..4; returns with MainScreen up again.
void VolumePage(std::array<int16_t, 5>& track_volumes);
// Returns false at once under no sound (player::kNoSound); otherwise true once it
// has put MainScreen up again, and the caller redraws the list.
bool BarsPage(int selected_device);

}  // namespace display
