/*
 * The per-channel effect handlers. Each one reads the current cell and its ChannelState in
 * Channels, updates the period, volume or effect memory there, and passes the result to the
 * MixVoice of the same number in Voices. That hand-off goes through SetStepFrom, which turns a
 * period into Step with ComputeStep, or through ApplyVolume. Pitch effects look periods up in the
 * table row of the channel's finetune. Handlers that depend on the tick read
 * Sequencer.TickCounter, and TonePortaSlide moves only after SetPortaTarget has set a non-zero
 * PortaTarget and a PortaDirection.
 */
#include "player/effects.h"

#include <algorithm>

#include "player/mixer.h"
#include "player/period_table.h"
#include "player/sequencer.h"
#include "player/state.h"

namespace player {

// WaveValue reads this table with an index 0..31 taken from the phase; both halves of the phase
// read the same values, and the callers supply the sign.
const uint8_t SineTable[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
                               255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

namespace {

uint8_t X(const ChannelState& c) { return CellParameter(c.Cell) >> 4; }
uint8_t Y(const ChannelState& c) { return CellParameter(c.Cell) & 15; }
bool CellHasNote(const ChannelState& c) { return CellPeriod(c.Cell) != 0; }

// Vibrato and tremolo: the waveform value 0..255 at a phase.
uint8_t WaveValue(uint8_t waveform, uint8_t position) {
  // The phase runs 0..255 and k picks one of 32 steps, so the two halves repeat: position 132
  // gives k = (132 >> 2) & 31 = 1, the same as position 4.
  const uint8_t k = (position >> 2) & 31;
  switch (waveform & 3) {
    case 0: return SineTable[k];
    // Ramp form: 255 - 8k in the first half and 8k in the second; position 8 (k = 2) gives 239,
    // and position 136 (k = 2) gives 16.
    case 1: return position < 128 ? static_cast<uint8_t>(255 - 8 * k) : static_cast<uint8_t>(8 * k);
    // Waveforms 2 and 3 give a constant 255, so the depth is applied in full on every tick.
    default: return 255;
  }
}

// A command byte's nibbles are replaced by the parameter's non-zero ones.
void TakeCommand(uint8_t& command, uint8_t parameter) {
  if (parameter == 0) return;
  // A zero nibble keeps the stored one. Command 0x43 with parameter 0x05 becomes 0x45, and with
  // 0x60 it becomes 0x63.
  if (parameter & 0x0F) command = static_cast<uint8_t>((command & 0xF0) | (parameter & 0x0F));
  if (parameter & 0xF0) command = static_cast<uint8_t>((command & 0x0F) | (parameter & 0xF0));
}

}  // namespace

void SetStepFrom(int channel, uint16_t period) { Voices[channel].Step = ComputeStep(period); }

void ApplyVolume(int channel, uint8_t volume) {
  Voices[channel].Level = volume;
  // MixVolume is Level scaled by the track volume; volume 64 with TrackVolume 128 gives 64 * 128 /
  // 256 = 32.
  Voices[channel].MixVolume = static_cast<int8_t>(volume * Channels[channel].TrackVolume / 256);
}

void Arpeggio(int channel) {
  ChannelState& c = Channels[channel];
  // The cycle repeats every three ticks: ticks 0, 3, ... play the base period, ticks 1, 4, ... go
  // X table steps up the row, and ticks 2, 5, ... go Y steps. Only Step changes, and c.Period
  // keeps the base note.
  const int m = Sequencer.TickCounter % 3;
  if (m == 0) {
    SetStepFrom(channel, c.Period);
    return;
  }
  const int i = FindPeriodIndex(c.Finetune, c.Period);
  // A period not found in the finetune row leaves the Step of the previous tick in place.
  if (i < 0) return;
  const int n = m == 1 ? X(c) : Y(c);
  // On finetune 15 the index can run past the table's end: PeriodAt holds
  // it at the last entry.
  SetStepFrom(channel, PeriodAt((c.Finetune & 15) * kPeriodsPerRow + i + n));
}

void PortaUp(int channel, uint8_t amount) {
  ChannelState& c = Channels[channel];
  // The subtraction is done in int and clamped at 113, so period 120 with amount 10 gives 113
  // rather than wrapping.
  c.Period = static_cast<uint16_t>(std::max(c.Period - amount, 113));
  SetStepFrom(channel, c.Period);
}

void PortaDown(int channel, uint8_t amount) {
  ChannelState& c = Channels[channel];
  // The period is clamped at 856; period 850 with amount 10 gives 856.
  c.Period = static_cast<uint16_t>(std::min(c.Period + amount, 856));
  SetStepFrom(channel, c.Period);
}

void SetPortaTarget(int channel) {
  ChannelState& c = Channels[channel];
  // The target is the cell's note in the channel's finetune row; a period not found there falls
  // back to the row's last index.
  int i = FindPeriodIndex(c.Finetune, CellPeriod(c.Cell));
  if (i < 0) i = kPeriodsPerRow - 1;
  // For finetunes 8..15 the index moves one lower; finetune 9 with found index 5 reads index 4.
  if (c.Finetune >= 8 && i > 0) --i;
  const uint16_t target = PeriodTable[(c.Finetune & 15) * kPeriodsPerRow + i];
  c.PortaTarget = target;
  c.PortaDirection = 0;
  // Direction 0 slides the period up and 1 slides it down; a target equal to the current period
  // clears PortaTarget, so no slide runs.
  if (target == c.Period) {
    c.PortaTarget = 0;
  } else if (target < c.Period) {
    c.PortaDirection = 1;
  }
}

void TonePorta(int channel) {
  ChannelState& c = Channels[channel];
  // A zero parameter keeps the PortaSpeed of an earlier row.
  if (CellParameter(c.Cell) != 0) {
    c.PortaSpeed = CellParameter(c.Cell);
    c.Cell[3] = 0;  // later ticks of the row use the stored speed
  }
  TonePortaSlide(channel);
}

void TonePortaSlide(int channel) {
  ChannelState& c = Channels[channel];
  // PortaTarget 0 means no slide; reaching the target also clears it, so the slide stops there.
  if (c.PortaTarget == 0) return;
  if (c.PortaDirection == 0) {
    c.Period = static_cast<uint16_t>(c.Period + c.PortaSpeed);
    if (c.Period >= c.PortaTarget) {
      c.Period = c.PortaTarget;
      c.PortaTarget = 0;
    }
  } else if (c.PortaSpeed > c.Period || c.Period - c.PortaSpeed <= c.PortaTarget) {
    c.Period = c.PortaTarget;
    c.PortaTarget = 0;
  } else {
    c.Period = static_cast<uint16_t>(c.Period - c.PortaSpeed);
  }
  uint16_t q = c.Period;
  // With glissando on, the voice hears the table entry of the finetune row, or the row's last
  // entry if none is found, while c.Period keeps sliding.
  if (c.Glissando & 15) {
    const int i = FindPeriodIndex(c.Finetune, c.Period);
    q = PeriodTable[(c.Finetune & 15) * kPeriodsPerRow + (i < 0 ? kPeriodsPerRow - 1 : i)];
  }
  SetStepFrom(channel, q);
}

void Vibrato(int channel) {
  ChannelState& c = Channels[channel];
  TakeCommand(c.VibratoCommand, CellParameter(c.Cell));
  VibratoApply(channel);
}

void VibratoApply(int channel) {
  ChannelState& c = Channels[channel];
  // The low nibble is the depth and the high nibble the speed; wave 255 with depth 4 gives d =
  // 1020 / 128 = 7.
  const int d = WaveValue(c.WaveControl, c.VibratoPosition) * (c.VibratoCommand & 15) / 128;
  // The first half of the phase lowers the period and the second raises it; c.Period itself is
  // left unchanged.
  const int q = c.VibratoPosition < 128 ? c.Period - d : c.Period + d;
  SetStepFrom(channel, static_cast<uint16_t>(q));
  // The phase advances by 4 per speed unit and wraps at 256 through the uint8 cast.
  c.VibratoPosition = static_cast<uint8_t>(c.VibratoPosition + 4 * (c.VibratoCommand >> 4));
}

void Tremolo(int channel) {
  ChannelState& c = Channels[channel];
  TakeCommand(c.TremoloCommand, CellParameter(c.Cell));
  // The tremolo waveform sits in the high nibble of WaveControl, and the divisor 64 doubles the
  // depth; wave 255 with depth 4 gives 15. The result is clamped to 0..64, and c.Volume is left
  // unchanged.
  const int d = WaveValue(c.WaveControl >> 4, c.TremoloPosition) * (c.TremoloCommand & 15) / 64;
  const int w = c.TremoloPosition < 128 ? std::max(c.Volume - d, 0) : c.Volume + d;
  ApplyVolume(channel, static_cast<uint8_t>(std::min(w, 64)));
  c.TremoloPosition = static_cast<uint8_t>(c.TremoloPosition + 4 * (c.TremoloCommand >> 4));
}

void VolumeSlide(int channel) {
  ChannelState& c = Channels[channel];
  // X takes precedence: with both nibbles set, only the upward slide by X happens.
  if (X(c) != 0) {
    c.Volume = static_cast<uint8_t>(std::min(c.Volume + X(c), 64));
  } else {
    c.Volume = static_cast<uint8_t>(std::max(c.Volume - Y(c), 0));
  }
  ApplyVolume(channel, c.Volume);
}

void SetVolume(int channel) {
  ChannelState& c = Channels[channel];
  c.Volume = std::min<uint8_t>(CellParameter(c.Cell), 64);
  ApplyVolume(channel, c.Volume);
}

void SampleOffsetJump(int channel) {
  ChannelState& c = Channels[channel];
  MixVoice& v = Voices[channel];
  // A zero parameter reuses the last offset.
  if (CellParameter(c.Cell) != 0) c.SampleOffset = CellParameter(c.Cell);
  // The offset is the parameter times 256, or times 128 in word addressing; 0x10 gives 4096 or
  // 2048.
  const uint16_t offset = static_cast<uint16_t>(c.SampleOffset * (Module.WordAddressing ? 128 : 256));
  if (offset < v.End) {
    v.Position = offset;
    v.Fraction = 0;
  } else {
    v.End = v.Position;  // the sample ends at once; a loop takes over
  }
}

void FineVolumeUp(int channel) {
  ChannelState& c = Channels[channel];
  c.Volume = static_cast<uint8_t>(std::min(c.Volume + Y(c), 64));
  ApplyVolume(channel, c.Volume);
}

void FineVolumeDown(int channel) {
  ChannelState& c = Channels[channel];
  c.Volume = static_cast<uint8_t>(std::max(c.Volume - Y(c), 0));
  ApplyVolume(channel, c.Volume);
}

void Retrigger(int channel) {
  const ChannelState& c = Channels[channel];
  const uint8_t y = Y(c);
  if (y == 0) return;
  const uint8_t tick = Sequencer.TickCounter;
  if (tick == 0 && CellHasNote(c)) return;  // the row's note was just triggered
  // With y = 3 at speed 6, the restart happens on tick 3, and on tick 0 only when the cell holds
  // no note.
  if (tick % y != 0) return;
  Voices[channel].Position = 0;
  Voices[channel].Fraction = 0;
}

void NoteCut(int channel) {
  ChannelState& c = Channels[channel];
  if (Sequencer.TickCounter != Y(c)) return;
  // c.Volume is zeroed as well, so later volume slides start from silence.
  c.Volume = 0;
  ApplyVolume(channel, 0);
}

void NoteDelay(int channel) {
  if (Sequencer.TickCounter != Y(Channels[channel])) return;
  Voices[channel].Position = 0;
  Voices[channel].Fraction = 0;
}

void ExtendedCommand(int channel) {
  ChannelState& c = Channels[channel];
  const uint8_t y = Y(c);
  const bool tick0 = Sequencer.TickCounter == 0;
  // X picks the subcommand and Y is its argument. E4 sets the low nibble of WaveControl, which
  // vibrato reads, and E7 sets the high nibble, which tremolo reads.
  switch (X(c)) {
    case 0x1: if (tick0) PortaUp(channel, y); break;
    case 0x2: if (tick0) PortaDown(channel, y); break;
    case 0x3: c.Glissando = y; break;
    case 0x4: c.WaveControl = static_cast<uint8_t>((c.WaveControl & 0xF0) | y); break;
    case 0x5: c.Finetune = y; break;
    case 0x6: if (tick0) PatternLoop(channel, y); break;
    case 0x7: c.WaveControl = static_cast<uint8_t>((c.WaveControl & 0x0F) | (y << 4)); break;
    case 0x9: Retrigger(channel); break;
    case 0xA: if (tick0) FineVolumeUp(channel); break;
    case 0xB: if (tick0) FineVolumeDown(channel); break;
    case 0xC: NoteCut(channel); break;
    case 0xD: NoteDelay(channel); break;
    case 0xE: if (tick0) PatternDelay(y); break;
    default: break;  // E0, E8, EF
  }
}

}  // namespace player
