#pragma once
// A machine with given sound hardware, the player reset and its devices
// detected; and port logs as readable lines ("out 43 34", "in 21 B8").
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/settings.h"
#include "player/devices.h"
#include "player/interrupt.h"
#include "player/output_stages.h"
#include "player/playback.h"
#include "player/state.h"

namespace testing_support {

inline void ResetSoundMachine(const pc::MachineSettings& settings, bool detect = true) {
  pc::SetMachineSettings(settings);
  pc::SetClockMode(pc::ClockMode::kVirtual);
  pc::ResetMachine();
  player::ResetPlayerState();
  player::ResetDeviceTable();
  player::Playback = {};
  player::SavedTimerVector = &pc::BiosTimerHandler;
  player::SoundSourceStopPort = 0;
  if (detect) player::DetectHardware();
}

inline std::vector<std::string> PortLogLines(const std::vector<pc::PortAccess>& log) {
  std::vector<std::string> lines;
  for (const auto& access : log) lines.push_back(pc::FormatPortAccess(access));
  return lines;
}

}  // namespace testing_support
