#pragma once
// The pattern sequencer: one tick per SamplesPerTick counted sample
// interrupts. It reads the pattern cells, triggers notes, runs the effects of
// the channels and keeps the song position; it touches no hardware.
#include <cstdint>

namespace player {

// Song position to the start, the four music voices silent, and the timing
// values computed from SampleRate. Run at the end of every load.
void ResetSequencer();

// One sequencer tick; called from the tail of the sample interrupt.
void SequencerTick();

// The steps of a tick, for channel 0..3.
void ProcessRow(int channel, const uint8_t* cell);
void TriggerNote(int channel);
void RowEffects(int channel);
void TickEffects(int channel);
void NextPosition();

// Flow control: position jump (B), pattern break (D), speed and tempo (F),
// pattern loop (E6) and pattern delay (EE).
void PositionJump(uint8_t order_position);
void PatternBreak(uint8_t parameter);
void SetSpeed(uint8_t parameter);
void PatternLoop(int channel, uint8_t y);
void PatternDelay(uint8_t y);

// The cell of `channel` in row `row` of `pattern`. A cell that lies outside
// the module image reads as four zero bytes.
const uint8_t* PatternCell(uint8_t pattern, uint8_t row, int channel);

// The last row the sequencer read, for tools that trace a song. `Count` goes
// up by one with each row read, from 0 at the load. Written by the sequencer only.
struct RowRead {
  uint32_t Count = 0;
  uint8_t Order = 0;
  uint8_t Pattern = 0;
  uint8_t Row = 0;
};
inline RowRead LastRowRead;

}  // namespace player
