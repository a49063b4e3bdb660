// The volume page: a slider per track, moved in steps of 5 by + and -.
#include <string_view>

#include "display/pages.h"
#include "display/screen.h"
#include "pc/console.h"
#include "player/player.h"

namespace display {
namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kScaleChar = 196;
constexpr uint8_t kSliderChar = 219;
constexpr int kMaxVolume = 255;

// Maps a volume to slider column 1..50, rounding up in fives: 100 gives (100+4)/5 = 20 and 6 gives
// 2. 5 and below pin to 1, 246 and above to 50.
int SliderPosition(int volume) {
  if (volume <= 5) return 1;
  if (volume >= 246) return 50;
  return (volume + 4) / 5;
}

void WriteCharAt(int column, int row, uint8_t c) {
  pc::con::GotoXY(column, row);
  pc::con::WriteChar(c);
}

// The slider moves at most one column a key: rewriting the scale cell on the
// side it came from erases its old place.
void DrawSlider(int track, int position, int restore_column) {
  pc::con::TextColor(0);
  pc::con::TextBackground(7);
  WriteCharAt(restore_column, 4 * track, kScaleChar);
  pc::con::TextColor(13);
  // Position 1 is screen column 15, and track N's slider sits on row 4*N (rows 4, 8, 12, 16).
  WriteCharAt(position + 14, 4 * track, kSliderChar);
  pc::con::TextColor(15);
  pc::con::TextBackground(0);
}

void WriteMarker(int track) {
  pc::con::GotoXY(38, 4 * track - 2);
  const char marker[] = {'#', static_cast<char>('0' + track)};
  pc::con::Write(std::string_view(marker, sizeof marker));
}

void DrawMarkers(int selected_track) {
  pc::con::TextColor(13);
  for (int track = 1; track <= 4; ++track) WriteMarker(track);
  pc::con::TextColor(15);
  // All four markers are first redrawn in colour 13, so the old highlight is cleared before the
  // selected one is drawn again in 15.
  WriteMarker(selected_track);
}

void SendVolumes(const std::array<int16_t, 5>& track_volumes) {
  const auto v = [&](int t) { return static_cast<uint16_t>(track_volumes[t]); };
  player::ModSetVolumes(v(1), v(2), v(3), v(4));
}

void ChangeVolume(std::array<int16_t, 5>& track_volumes, int track, int step) {
  int16_t& volume = track_volumes[track];
  int limit = step > 0 ? kMaxVolume : 0;
  // A volume already past the limit is set to it, a volume at the limit stays, and any other moves
  // by the step.
  if (step > 0 ? volume > limit : volume < limit) volume = static_cast<int16_t>(limit);
  if (volume != limit) volume = static_cast<int16_t>(volume + step);
  int position = SliderPosition(volume);
  // The old slider was one column to the side it came from: after a rise it was at position-1+14 =
  // position+13, after a fall at position+15.
  DrawSlider(track, position, step > 0 ? position + 13 : position + 15);
  SendVolumes(track_volumes);
}

}  // namespace

void VolumePage(std::array<int16_t, 5>& track_volumes) {
  pc::con::Window(1, 1, 80, 25);
  pc::con::ClrScr();
  ShowScreen(VolumeScreen);
  for (int track = 1; track <= 4; ++track) {
    int position = SliderPosition(track_volumes[track]);
    // On entry each slider is drawn as if it had just risen, so the cell to its left is written as
    // scale.
    DrawSlider(track, position, position + 13);
  }
  int selected_track = 1;
  DrawMarkers(selected_track);
  for (;;) {
    uint8_t key = pc::con::ReadKey();
    switch (key) {
      case 'P':
        // P goes 1→2→3→4→1; H goes the other way, with 1 giving (1+2)%4+1 = 4.
        selected_track = selected_track % 4 + 1;
        DrawMarkers(selected_track);
        break;
      case 'H':
        selected_track = (selected_track + 2) % 4 + 1;
        DrawMarkers(selected_track);
        break;
      case '+':
        ChangeVolume(track_volumes, selected_track, 5);
        break;
      case '-':
        ChangeVolume(track_volumes, selected_track, -5);
        break;
      // The changed volumes stay in the caller's array and have already been sent to the player.
      case kEsc:
        ShowScreen(MainScreen);
        return;
      default:
        break;
    }
  }
}

}  // namespace display
