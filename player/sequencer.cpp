// Placeholder until the sequencer lands: it resets the song position and the
// music voices and computes the timing values; it plays no notes.
#include "player/sequencer.h"

#include <algorithm>

#include "player/state.h"

namespace player {

namespace {

void ComputeTimingValues() {
  const uint32_t rate = std::max<uint32_t>(Settings.SampleRate, 1);
  Timing.ChainReload = static_cast<uint16_t>(rate * 10 / 182);
  Timing.ChainCountdown = Timing.ChainReload;
  Timing.SamplesPerTick = static_cast<uint16_t>(rate / Settings.TickBase);
  Timing.TickCountdown = Timing.SamplesPerTick;
  Timing.TimerDivisor = static_cast<uint16_t>(1193182 / rate);
  Timing.StepConstant = uint32_t{Timing.TimerDivisor} * (Module.WordAddressing ? 384 : 768);
}

}  // namespace

void ResetSequencer() {
  Sequencer.TickCounter = 0;
  Sequencer.RowOffset = 0;
  Sequencer.OrderPosition = 0;
  for (int voice = 0; voice < kMusicVoices; ++voice) ClearVoice(Voices[voice]);
  ComputeTimingValues();
}

}  // namespace player
