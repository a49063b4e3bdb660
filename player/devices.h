#pragma once
// The device table: one row per output device the player can drive, the
// hardware detection that fills in their ports, the rule that moves a request
// for an absent device on, and the text-mode device menu.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "player/player.h"

namespace player {

constexpr uint16_t kSpeakerMarker = 0x0FFF;  // FirstPort of row 0: always available
constexpr uint16_t kNoSoundMarker = 0x1092;  // FirstPort of row 15
constexpr uint8_t kDeviceCount = 16;
constexpr uint8_t kNoSoundRow = 15;

// PortSetupKind: which ports StartPlayback hands to the output stage.
enum PortSetupKind : uint8_t {
  kSetupNone = 0,
  kSetupSoundBlaster = 1,
  kSetupOneDac = 2,
  kSetupTwoDacsStereo = 4,
  kSetupTwoDacsMono = 5,
  kSetupStereoOn1 = 7,
  kSetupSoundSource = 8,
  kSetupNothing = 9,
};

struct DeviceEntry {
  char Name[22];  // 21 characters, space padded, then a zero byte
  uint16_t FirstPort;
  uint16_t SecondPort;
  uint8_t PortSetupKind;
  uint16_t ByteRecipe;  // a recipe number of player/output_stages.h
  uint16_t WordRecipe;  // the same recipe in every row
};

extern std::array<DeviceEntry, kDeviceCount> DeviceTable;

// Probes the parallel ports, a Sound Blaster and a Stereo-on-1 adapter,
// enters their ports into the table as the program starts and may change the
// OutputDevice setting.
void DetectHardware();

// Moves the OutputDevice setting to the next row that has a port.
void SelectAvailableDevice();

// The text device menu on standard output: returns a row 0..15, or kNoSound
// for the No sound row.
uint16_t RunDeviceMenu();

// The lines the menu prints before its prompt (the rows with a port).
std::vector<std::string> DeviceMenuLines();

// The row the OutputDevice setting names, kept inside the table.
const DeviceEntry& SelectedDeviceEntry();

// The table as the program starts.
void ResetDeviceTable();

}  // namespace player
