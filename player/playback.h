#pragma once
// Start and stop of the output: the sample interrupt on the timer vector, the
// timer at the sample rate, and everything put back afterwards.
#include <cstdint>


namespace player {

// Taken anew at every start, with SavedTimerVector (player/interrupt.h).
struct PlaybackState {
  uint8_t SavedInterruptMask = 0;
};
inline PlaybackState Playback;

// Composes and installs the sample interrupt for OutputDevice and the
// module's addressing mode, then lets the sequencer run. Cannot fail.
void StartPlayback();

// Restores the timer (when the sequencer was halted), resynchronises the DOS
// clock and frees the module's blocks.
void StopPlayback();

// The timer, speaker gate, vector and mask as before the start.
void RestoreTimer();

// The DOS time from the real-time clock, to the second. Without a clock that
// can be read the DOS time is left as it is.
void ResyncDosClock();

}  // namespace player
