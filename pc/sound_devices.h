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

// Base ports of LPT1..LPT3 as the BIOS lists them.
constexpr uint16_t kParallelBases[3] = {0x378, 0x278, 0x3BC};

// The sound device answering `port` (any of its ports), or null.
SoundSource* SoundSourceAt(uint16_t port);

// Puts the sound hardware of `settings` on the bus and in the BIOS table.
void InstallSoundDevices(const MachineSettings& settings);

}  // namespace pc
