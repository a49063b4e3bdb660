/*
 * Converts a period into the mixer's 8.8 step, clamped to FFFFh, and resets every track volume.
 */
#include "player/mixer.h"

namespace player {

uint16_t ComputeStep(uint16_t period) {
  if (period == 0) return 0;
  return static_cast<uint16_t>(std::min<uint32_t>(Timing.StepConstant / period, 0xFFFF));
}

void ApplyDefaultTrackVolume() {
  for (ChannelState& channel : Channels) channel.TrackVolume = Settings.DefaultTrackVolume;
}

}  // namespace player
