/*
 * Runs the viewer. StartUp asks for a sound device and, unless none is chosen, a sample rate, then
 * starts the player and the first playlist module, plays the logo intro and draws the main screen
 * with the catalogue. MainLoop re-applies the four track volumes and reads one key at a time. It
 * hands each key to RunKeyTable, which sends digits to playlist lines, letters to help, bars, page
 * delay, shell and volume pages, arrow scan codes to selection moves and Enter to opening the
 * entry; Esc ends through Quit. The state sits in the global Viewer, Catalogue, playlist index and
 * shell choice, which ResetViewer puts back to their defaults.
 */
#include "app/viewer.h"

#include <cctype>
#include <string>

#include "app/catalogue.h"
#include "app/playlist.h"
#include "app/shell.h"
#include "display/pages.h"
#include "display/screen.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "player/player.h"

namespace app {

ViewerState Viewer;

namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint16_t kVolumeSlideOff = 0;
constexpr uint16_t kSongEndMode = 4;  // the song repeats for ever

uint8_t Upper(uint8_t key) { return static_cast<uint8_t>(std::toupper(key)); }

// The menu is shown again after every key it does not accept; DeviceKey keeps the key as typed, so
// it may be lower case.
void ChooseDevice() {
  for (;;) {
    display::ShowScreen(display::DeviceMenuScreen);
    uint8_t key = pc::con::ReadKey();
    switch (Upper(key)) {
      case 'S': Viewer.SelectedDevice = player::kDeviceSoundBlaster; break;
      case 'D': Viewer.SelectedDevice = player::kDeviceSoundSourceLpt1; break;
      case 'C': Viewer.SelectedDevice = player::kDeviceDacLpt1; break;
      case 'P': Viewer.SelectedDevice = player::kDeviceSpeaker; break;
      case 'N': Viewer.SelectedDevice = player::kNoSound; break;
      default: continue;
    }
    Viewer.DeviceKey = key;
    return;
  }
}

void ChooseRate() {
  pc::con::Window(1, 1, 80, 25);
  display::SetCursorShape('o');
  pc::con::ClrScr();
  display::ShowScreen(display::RateMenuScreen);
  for (;;) {
    uint8_t key = pc::con::ReadKey();
    if (key == kEnter) {
      // Enter gives 10000 Hz; a digit d from 1 to 5 gives 10000 + d * 2000, so '1' is 12000 and
      // '5' is 20000.
      Viewer.SelectedRate = 10000;
      return;
    }
    if (key >= '1' && key <= '5') {
      Viewer.SelectedRate = static_cast<int16_t>(10000 + (key - '0') * 2000);
      return;
    }
  }
}

void StartUp() {
  pc::con::Init();
  display::SetCursorShape('o');
  pc::con::ClrScr();
  ChooseDevice();
  if (Viewer.SelectedDevice != player::kNoSound) {
    ChooseRate();
    // Slot 0 is unused; the four tracks start at full volume 255.
    Viewer.TrackVolumes = {0, 255, 255, 255, 255};
    player::ModInit();
    PlayFirstModule();
  }
  // The intro and main screen follow whether or not a sound device was chosen.
  display::LogoIntro();
  pc::con::TextMode3();
  pc::con::ClrScr();
  pc::con::ClrScr();
  pc::con::Window(1, 1, 80, 25);
  pc::con::ClrScr();
  display::ShowScreen(display::MainScreen);
  ShowCatalogue('n');
}

// The delay cycles 0, 1, 2, 3, 0 and is printed at column 74, row 21 of the full screen; the list
// window is restored afterwards so later list drawing lands inside it.
void CyclePageDelay() {
  Viewer.PageDelay = static_cast<int16_t>(Viewer.PageDelay + 1);
  if (Viewer.PageDelay > 3) Viewer.PageDelay = 0;
  pc::con::TextColor(15);
  pc::con::Window(1, 1, 80, 25);
  pc::con::GotoXY(74, 21);
  pc::con::WriteLn(std::to_string(Viewer.PageDelay));
  SetListWindow();
}

void ShowHelp() {
  display::ShowScreen(display::HelpScreen);
  pc::con::ReadKey();
  display::ShowScreen(display::MainScreen);
  ShowCatalogue('a');
}

// The entry's file name is read back off the screen: the text is written
// black on black and its first 12 cells are read.
std::string EntryNameFromScreen() {
  pc::con::Window(1, 1, 80, 25);
  pc::con::ClrScr();
  pc::con::TextColor(0);
  pc::con::GotoXY(1, 1);
  pc::con::Write(Catalogue.Text[Catalogue.CurrentEntry]);
  pc::con::GotoXY(1, 1);
  std::string name;
  // A text shorter than 12 characters comes back padded with the cleared screen's cells.
  for (int column = 1; column <= 12; ++column) {
    pc::con::GotoXY(column, 1);
    name += static_cast<char>(display::ReadScreenChar());
  }
  return name;
}

// Null means no observer; SetEntryObserver replaces it.
EntryObserver* entry_observer = nullptr;

void OpenSelectedEntry() {
  if (entry_observer) entry_observer->EntryOpening(Catalogue.CurrentEntry);
  std::string entry_name = EntryNameFromScreen();
  // The type letter is matched in either case: P shows a picture, A an ANSI page at the current
  // delay, and E runs the program once it is allowed; any other type opens nothing, but the main
  // screen is still rebuilt below.
  switch (Upper(static_cast<uint8_t>(Catalogue.EntryType[Catalogue.CurrentEntry]))) {
    case 'P': display::ShowPicture(entry_name); break;
    case 'A': display::ShowAnsiPage(entry_name, Viewer.PageDelay); break;
    case 'E':
      if (ProgramMayRun(entry_name)) RunEntryProgram(entry_name);
      break;
    default: break;
  }
  pc::con::ClrScr();
  pc::con::TextMode3();
  display::ShowScreen(display::MainScreen);
  ShowCatalogue('a');
}

// Each key passes every test in turn. The upper-case P, M, H and K match the scan codes that
// follow a zero for the down, right, up and left arrows.
void RunKeyTable(uint8_t key) {
  if (key >= '1' && key <= '9') PlayPlaylistLine(key - '1');
  if (key == '0') PlayPlaylistLine(9);
  if (key == '?') ShowHelp();
  if (Upper(key) == 'M' && display::BarsPage(Viewer.SelectedDevice)) ShowCatalogue('a');
  if (Upper(key) == 'A') CyclePageDelay();
  if (Upper(key) == 'S') ShellToDos();
  if (Upper(key) == 'V') {
    display::VolumePage(Viewer.TrackVolumes);
    ShowCatalogue('a');
  }
  // These bounds keep the selection within 1..EntryCount; with no entries it never moves.
  bool can_go_down = Catalogue.CurrentEntry < Catalogue.EntryCount;
  bool can_go_up = Catalogue.CurrentEntry > 1;
  if (can_go_down && (key == 'P' || key == 'M')) {
    MoveSelectionDown();
  } else if (can_go_up && (key == 'H' || key == 'K')) {
    MoveSelectionUp();
  } else if (key == kEnter) {
    OpenSelectedEntry();
  }
}

[[noreturn]] void Quit() {
  pc::con::Window(1, 1, 80, 25);
  pc::con::TextBackground(0);
  pc::con::TextColor(7);
  pc::con::ClrScr();
  display::SetCursorShape('s');
  pc::con::ClrScr();
  player::ModStop();
  pc::ExitProgram(1);
}

[[noreturn]] void MainLoop() {
  Viewer.PageDelay = 0;
  for (;;) {
    const auto& v = Viewer.TrackVolumes;
    // Volumes are applied again before every key, so changes made on the volume page take effect.
    player::ModSetVolumes(v[1], v[2], v[3], v[4]);
    display::SetCursorShape('o');
    uint8_t key = pc::con::ReadKey();
    RunKeyTable(key);
    // Esc matches none of the keys that RunKeyTable handles, so it only quits.
    if (key == kEsc) Quit();
  }
}

}  // namespace

// The player writes its result into PlayResultWord, which PlayAndReport reads right after.
void PlayModule(const uint8_t* length_prefixed_name) {
  player::ModPlay(Viewer.PlayResultWord, static_cast<uint16_t>(Viewer.SelectedDevice),
                  static_cast<uint16_t>(Viewer.SelectedRate), kVolumeSlideOff, kSongEndMode, length_prefixed_name);
}

void RunViewer() {
  StartUp();
  MainLoop();
}

void SetEntryObserver(EntryObserver* observer) { entry_observer = observer; }

void ResetViewer() {
  Viewer = ViewerState{};
  ResetCatalogue();
  ResetPlaylist();
  ShellChoice = 1;
  // The video segment goes back to the colour text segment along with the other state.
  display::VideoSegment = pc::kColorTextSegment;
}

}  // namespace app
