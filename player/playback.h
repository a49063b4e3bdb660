#pragma once
// Start and stop of the output: the sample interrupt and the timer.

namespace player {

// Composes and installs the sample interrupt for OutputDevice and the
// module's addressing mode, then lets the sequencer run. Cannot fail.
void StartPlayback();

// Restores the timer (when the sequencer was halted), resynchronises the DOS
// clock and frees the module's blocks.
void StopPlayback();

}  // namespace player
