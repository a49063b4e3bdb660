#pragma once
// The sound hardware on the port bus: parallel ports with a DAC or a
// Stereo-on-1 adapter, and a Sound Blaster's DSP in direct output mode.
#include <cstdint>

#include "pc/settings.h"

namespace pc {

// Unsigned 8-bit levels; 128 is silence.
struct AudioFrame {
  uint8_t left;
  uint8_t right;
  bool operator==(const AudioFrame&) const = default;
};

// A device that turns what was written to it into a level.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  // Left and right; a mono device gives the same level on both.
  virtual AudioFrame Level() const = 0;
};

// Base ports of LPT1..LPT3 as the BIOS lists them. A printer port's data
// register is at its base, status and control follow.
constexpr uint16_t kParallelBases[3] = {0x378, 0x278, 0x3BC};
constexpr uint16_t kParallelStatus = 1;
constexpr uint16_t kParallelControl = 2;
constexpr uint16_t kParallelPortCount = 3;

// A Sound Blaster DSP's registers, from its base port.
constexpr uint16_t kDspReset = 0x06;
constexpr uint16_t kDspReadData = 0x0A;
constexpr uint16_t kDspWrite = 0x0C;       // commands and their data; reads the write status
constexpr uint16_t kDspReadStatus = 0x0E;  // bit 7 set: data to read
constexpr uint16_t kDspPortCount = 0x10;

// The sound device answering `port` (any of its ports), or null.
SoundSource* SoundSourceAt(uint16_t port);

// Puts the sound hardware of `settings` on the bus and in the BIOS table.
void InstallSoundDevices(const MachineSettings& settings);

}  // namespace pc
