#pragma once
// The pattern sequencer: one tick per SamplesPerTick sample interrupts.

namespace player {

// Song position to the start, the four music voices silent, and the timing
// values computed from SampleRate. Run at the end of every load.
void ResetSequencer();

}  // namespace player
