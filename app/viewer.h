#pragma once
// The viewer: start-up dialogue, intro, main screen and the main key loop.
#include <array>
#include <cstdint>

namespace app {

struct ViewerState {
  int16_t SelectedDevice = 0;  // a device the menu offers, or player::kNoSound
  uint8_t DeviceKey = 0;       // the accepted menu key as typed
  int16_t SelectedRate = 0;    // Hz; 0 under no sound
  std::array<int16_t, 5> TrackVolumes{};  // tracks 1..4 at 1..4
  uint16_t PlayResultWord = 0;
  int16_t PageDelay = 0;  // ms before each character of an ANSI page
};

extern ViewerState Viewer;

// The whole program: start-up, then the main loop. Ends only by throwing
// pc::ProgramExit (ESC: code 1, or a run-time error).
[[noreturn]] void RunViewer();

void ResetViewer();

// A front end that follows what the visitor opens besides the screen (a web
// page's announcements) sets one; the viewer runs the same without.
class EntryObserver {
 public:
  virtual ~EntryObserver() = default;
  // Before the chosen entry (Catalogue.Text, EntryType at `entry`) opens.
  virtual void EntryOpening(int entry) = 0;
};
void SetEntryObserver(EntryObserver* observer);

// The arguments every ModPlay of the viewer passes besides the name.
void PlayModule(const uint8_t* length_prefixed_name);

}  // namespace app
