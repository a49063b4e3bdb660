/*
 * Parses the sound-hardware choices from environment strings into a MachineSettings and keeps the
 * result for CurrentMachineSettings. The Sound Blaster value and the parallel-port list are each
 * checked as a whole, and a failure in either leaves the kept settings unchanged and sets an error
 * message. The memory setting is read after them.
 */
#include "pc/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "pc/dos_memory.h"

namespace pc {
namespace {

MachineSettings current;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ParseSoundBlaster(const std::string& value, MachineSettings& settings, std::string& error) {
  std::string v = Lower(value);
  if (v == "none") {
    settings.sound_blaster_base = 0;
    return true;
  }
  // Exactly three hex digits are needed; anything else gives base 0 and fails the range check.
  // '220' is 220h and accepted, while '225' fails the multiple-of-10h test.
  bool hex = v.size() == 3 && std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(c) != 0; });
  long base = hex ? std::strtol(v.c_str(), nullptr, 16) : 0;
  if (base >= 0x210 && base <= 0x260 && base % 0x10 == 0) {
    settings.sound_blaster_base = static_cast<uint16_t>(base);
    return true;
  }
  error = "VELMORA_SB: '" + value + "' is not a Sound Blaster base port; use 210, 220, 230, 240, 250, 260 or none";
  return false;
}

bool ParseParallelPorts(const std::string& value, MachineSettings& settings, std::string& error) {
  // Ports the list does not name stay without a device: 'dac' sets only the first port.
  settings.parallel_ports.fill(ParallelDevice::kNone);
  size_t start = 0;
  for (int k = 0;; ++k) {
    size_t comma = value.find(',', start);
    std::string entry = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // The check runs only after a fourth entry is split off, so 'dac,none,none' passes, but a
    // trailing comma adds an empty fourth entry and fails.
    if (k == 3) {
      error = "VELMORA_LPT: '" + value + "' has more than three entries (LPT1, LPT2, LPT3)";
      return false;
    }
    std::string e = Lower(entry);
    if (e == "dac") {
      settings.parallel_ports[k] = ParallelDevice::kDac;
    } else if (e == "stereo-on-1") {
      settings.parallel_ports[k] = ParallelDevice::kStereoOn1;
    } else if (e != "none") {
      error = "VELMORA_LPT: entry " + std::to_string(k + 1) + " '" + entry +
              "' is not understood; each entry is dac, stereo-on-1 or none (example: dac,stereo-on-1)";
      return false;
    }
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

std::optional<MachineSettings> ParseMachineSettings(const char* sb, const char* lpt, std::string& error) {
  MachineSettings settings;
  if (sb && !ParseSoundBlaster(sb, settings, error)) return std::nullopt;
  if (lpt && !ParseParallelPorts(lpt, settings, error)) return std::nullopt;
  return settings;
}

bool LoadMachineSettings(EnvironmentLookup lookup, std::string& error) {
  auto settings = ParseMachineSettings(lookup("VELMORA_SB"), lookup("VELMORA_LPT"), error);
  if (!settings) return false;
  // The settings are kept before the memory setting is read, so a bad memory value returns false
  // with them already applied.
  current = *settings;
  return dos::LoadMemorySetting(lookup("VELMORA_MEMORY_KB"), error);
}

void SetMachineSettings(const MachineSettings& settings) { current = settings; }
const MachineSettings& CurrentMachineSettings() { return current; }

bool ParseWholeNumber(const char* value, long min, long max, long& number) {
  // A first character that is not a digit fails, which rules out a sign or leading space that
  // strtol would otherwise accept.
  if (!value || *value < '0' || *value > '9') return false;
  char* end = nullptr;
  errno = 0;
  long parsed = std::strtol(value, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < min || parsed > max) return false;
  number = parsed;
  return true;
}

}  // namespace pc
