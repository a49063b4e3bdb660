#pragma once
// Which sound hardware the emulated machine has. The default makes every
// choice of the viewer's device menu audible: a Sound Blaster at 220h and a
// DAC on the first parallel port (which also plays a Sound Source's bytes).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pc {

enum class ParallelDevice { kNone, kDac, kStereoOn1 };

struct MachineSettings {
  uint16_t sound_blaster_base = 0x220;  // 0 = no card
  std::array<ParallelDevice, 3> parallel_ports{ParallelDevice::kDac, ParallelDevice::kNone, ParallelDevice::kNone};
  bool operator==(const MachineSettings&) const = default;
};

// Reads VELMORA_SB and VELMORA_LPT (null = not set). A value that cannot be
// understood gives nothing and a message naming the variable.
std::optional<MachineSettings> ParseMachineSettings(const char* sb, const char* lpt, std::string& error);

// From the environment into the settings that every machine reset applies.
// `lookup` gives an environment variable's value or null (std::getenv on
// the desktop): the machine reads no environment of its own.
using EnvironmentLookup = std::function<const char*(const char* name)>;
bool LoadMachineSettings(EnvironmentLookup lookup, std::string& error);

// A setting that is a whole number from `min` to `max`, in decimal digits
// only; false for anything else.
bool ParseWholeNumber(const char* value, long min, long max, long& number);

void SetMachineSettings(const MachineSettings& settings);
const MachineSettings& CurrentMachineSettings();

}  // namespace pc
