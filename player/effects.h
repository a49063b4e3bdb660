#pragma once
// The effects that change one channel's pitch, volume or sample position.
// The sequencer decides when each handler runs; each works on the channel's
// ChannelState and its music voice.
#include <cstdint>

namespace player {

// The first half of a sine period, scaled to 255.
extern const uint8_t SineTable[32];

// Reading a cell: sample number 0..31, period 0..4095, effect 0..15, parameter.
inline uint8_t CellSample(const uint8_t* cell) { return static_cast<uint8_t>((cell[2] >> 4) | (cell[0] & 16)); }
inline uint16_t CellPeriod(const uint8_t* cell) { return static_cast<uint16_t>(((cell[0] & 15) << 8) | cell[1]); }
inline uint8_t CellEffect(const uint8_t* cell) { return cell[2] & 15; }
inline uint8_t CellParameter(const uint8_t* cell) { return cell[3]; }

// The two common steps: the voice's Step from a period, and a volume applied
// to the voice's Level and MixVolume.
void SetStepFrom(int channel, uint16_t period);
void ApplyVolume(int channel, uint8_t volume);

void Arpeggio(int channel);
void PortaUp(int channel, uint8_t amount);
void PortaDown(int channel, uint8_t amount);
void SetPortaTarget(int channel);
void TonePorta(int channel);
void TonePortaSlide(int channel);
void Vibrato(int channel);
void VibratoApply(int channel);
void Tremolo(int channel);
void VolumeSlide(int channel);
void SetVolume(int channel);
void SampleOffsetJump(int channel);
void FineVolumeUp(int channel);
void FineVolumeDown(int channel);
void Retrigger(int channel);
void NoteCut(int channel);
void NoteDelay(int channel);

// The E commands that act on the channel alone (E3, E4, E5, E7 on every
// tick; E1, E2, EA, EB on tick 0; E9, EC, ED); E6 and EE go to the
// sequencer's flow control. Runs on every tick, the row tick included.
void ExtendedCommand(int channel);

}  // namespace player
