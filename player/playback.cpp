// Placeholder until the output lands: no interrupt is installed, so nothing
// is heard; stopping frees the module.
#include "player/playback.h"

#include "player/memory.h"
#include "player/state.h"

namespace player {

void StartPlayback() { Sequencer.SequencerHalted = 0; }

void StopPlayback() { FreeModuleBlocks(); }

}  // namespace player
