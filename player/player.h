#pragma once
// The module player's operations. Every operation with text has two forms:
// the length-prefixed one (a length byte, then the characters), which the
// viewer uses, and the zero-terminated one with the suffix Z.
//
// Argument order is the order in which the caller writes them; note that
// ModSetVolumes and ModGetLevels take track 4 first.
#include <cstdint>

namespace player {

// PlayResult values.
enum PlayResult : uint16_t {
  kPlayStarted = 0,
  kPlayNotLoadable = 1,
  kPlayAlreadyPlaying = 2,
  kPlayOutOfMemory = 4,
};

// Rows of the device table: the device numbers ModPlay and ModConfigure take.
// The rows for LPT2 and LPT3 follow those for LPT1.
constexpr uint16_t kDeviceSpeaker = 0;
constexpr uint16_t kDeviceDacLpt1 = 1;
constexpr uint16_t kDeviceTwoDacsStereo = 4;
constexpr uint16_t kDeviceTwoDacsMono = 5;
constexpr uint16_t kDeviceSoundBlaster = 7;
constexpr uint16_t kDeviceStereoOn1 = 10;
constexpr uint16_t kDeviceSoundSourceLpt1 = 11;
// What ModDeviceMenu answers for its No sound row, and the viewer keeps as
// its device when the music is off.
constexpr uint16_t kNoSound = 255;

void ModInit();
void ModSetVolumes(uint16_t track4, uint16_t track3, uint16_t track2, uint16_t track1);
void ModPlay(uint16_t& result, uint16_t device, uint16_t sample_rate, uint16_t volume_slide_off,
             uint16_t song_end_mode, const uint8_t* name);
void ModPlayZ(uint16_t& result, uint16_t device, uint16_t sample_rate, uint16_t volume_slide_off,
              uint16_t song_end_mode, const char* name);
void ModStop();
void ModGetLevels(uint16_t& track4, uint16_t& track3, uint16_t& track2, uint16_t& track1);
// `name` must hold 23 bytes.
void ModGetSample(uint16_t number, uint8_t* name, uint16_t& length);
void ModGetSampleZ(uint16_t number, char* name, uint16_t& length);

void ModDeviceMenu(uint16_t& device);
void ModGetStatus(uint16_t& halted, uint16_t& speed, uint16_t& order_position, uint16_t& row_offset);
void ModSetPosition(uint16_t row_offset, uint16_t order_position);
void ModPlaySample(uint16_t number, uint16_t period);
void ModPlaySampleOn(uint16_t voice, uint16_t number, uint16_t period);
void ModPlayBuffer(const int8_t* data, uint16_t last_position, uint16_t period);
void ModPlayFile(uint16_t& result, uint16_t period, const uint8_t* name);
void ModPlayFileZ(uint16_t& result, uint16_t period, const char* name);
void ModConfigure(uint16_t device, uint16_t sample_rate, uint16_t volume_slide_off, uint16_t song_end_mode);
void ModLoad(uint16_t& result, const uint8_t* name);
void ModLoadZ(uint16_t& result, const char* name);
void ModStart();
// Sample blocks 31 down to 1 (null for an empty sample), then the module image.
void ModUseModule(uint8_t* const samples_31_to_1[31], uint8_t* module_image);

}  // namespace player
