#include "player/sequencer.h"

#include <algorithm>

#include "formats/mod.h"
#include "pc/timer.h"
#include "player/effects.h"
#include "player/mixer.h"
#include "player/period_table.h"
#include "player/state.h"

namespace player {

namespace {

using formats::mod::kOrderTableOffset;
using formats::mod::kSongLengthOffset;
constexpr uint8_t kEmptyCell[4] = {};

uint16_t ModuleWord(uint32_t offset) {
  return static_cast<uint16_t>(Module.ModuleImage[offset] << 8 | Module.ModuleImage[offset + 1]);
}

// Word counts of the module become positions in the voice's unit.
uint16_t Units(uint16_t words) { return static_cast<uint16_t>(Module.WordAddressing ? words : 2 * words); }

// Rates too low for the formulas would give zero countdowns, which would
// wait 65,536 interrupts; one interrupt is the shortest a count can mean.
uint16_t AtLeastOne(uint32_t count) { return static_cast<uint16_t>(std::clamp<uint32_t>(count, 1, 0xFFFF)); }

void ComputeTimingValues() {
  const uint32_t rate = std::max<uint32_t>(Settings.SampleRate, 1);
  Timing.ChainReload = AtLeastOne(rate * 10 / 182);
  Timing.ChainCountdown = Timing.ChainReload;
  Timing.SamplesPerTick = AtLeastOne(rate / std::max<uint16_t>(Settings.TickBase, 1));
  Timing.TickCountdown = Timing.SamplesPerTick;
  Timing.TimerDivisor = static_cast<uint16_t>(pc::kTimerClockHz / rate);
  Timing.StepConstant = uint32_t{Timing.TimerDivisor} * (Module.WordAddressing ? 384 : 768);
}

// A sample number in a cell: volume and loop points of sample s (1..31).
void TakeOverSample(int channel, uint8_t s) {
  ChannelState& c = Channels[channel];
  MixVoice& v = Voices[channel];
  const uint32_t header = formats::mod::SampleRecordOffset(s - 1);
  const uint16_t length = ModuleWord(header + formats::mod::kSampleLengthField);
  c.SampleData = Module.SampleTable[s - 1];
  c.SampleDataLast = c.SampleData ? Module.SampleBlockBytes[s - 1] - 1 : 0;
  // Under 3 words the end would wrap to near 65,535: such a sample ends at
  // position 0 instead, and the mixer's clamp keeps its reads in the block.
  c.SampleEnd = length >= 3 ? static_cast<uint16_t>(length - 3) : 0;
  c.Finetune = Module.ModuleImage[header + formats::mod::kSampleFinetuneField] & 15;
  c.Volume = Module.ModuleImage[header + formats::mod::kSampleVolumeField];
  ApplyVolume(channel, c.Volume);
  const uint16_t repeat_start = ModuleWord(header + formats::mod::kSampleLoopStartField);
  const uint16_t repeat_length = ModuleWord(header + formats::mod::kSampleLoopLengthField);
  if (repeat_length < 4) {
    v.LoopStart = 0;
    v.LoopEnd = 0;
  } else {
    v.LoopStart = Units(repeat_start);
    v.LoopEnd = static_cast<uint16_t>(Units(repeat_start) + Units(repeat_length) - 3);
  }
}

void RunTickEffects() {
  for (int channel = 0; channel < kMusicVoices; ++channel) TickEffects(channel);
}

void ReadRow() {
  const uint8_t order = Sequencer.OrderPosition & 127;
  const uint8_t pattern = Module.ModuleImage[kOrderTableOffset + order];
  const uint8_t row = (Sequencer.RowOffset >> 4) & 63;
  LastRowRead = {LastRowRead.Count + 1, order, pattern, row};
  for (int channel = 0; channel < kMusicVoices; ++channel) ProcessRow(channel, PatternCell(pattern, row, channel));
}

// The end-of-row steps; true when the song position moved on.
bool EndRow() {
  Sequencer.RowOffset = static_cast<uint16_t>(Sequencer.RowOffset + 16);
  if (Sequencer.PatternDelaySet != 0) {
    Sequencer.PatternDelayCount = Sequencer.PatternDelaySet;
    Sequencer.PatternDelaySet = 0;
  }
  if (Sequencer.PatternDelayCount != 0 && --Sequencer.PatternDelayCount != 0) {
    Sequencer.RowOffset = static_cast<uint16_t>(Sequencer.RowOffset - 16);  // the row plays again
  }
  if (Sequencer.LoopJumpPending) {
    Sequencer.LoopJumpPending = 0;
    Sequencer.RowOffset = static_cast<uint16_t>(16 * Sequencer.BreakRow);
    Sequencer.BreakRow = 0;
  }
  if (Sequencer.RowOffset >= 1024) {
    NextPosition();
    return true;
  }
  return false;
}

}  // namespace

const uint8_t* PatternCell(uint8_t pattern, uint8_t row, int channel) {
  // The full offset, not a 16-bit one: patterns past the first 64 KiB of the
  // image are read where the loader put them.
  const uint32_t offset = formats::mod::CellOffset(pattern, row, static_cast<uint32_t>(channel));
  if (offset + 4 > Module.ModuleImageBytes) return kEmptyCell;
  return Module.ModuleImage + offset;
}

void ResetSequencer() {
  Sequencer.TickCounter = 0;
  Sequencer.RowOffset = 0;
  Sequencer.OrderPosition = 0;
  LastRowRead = {};
  for (int voice = 0; voice < kMusicVoices; ++voice) ClearVoice(Voices[voice]);
  // The previous module's sample blocks have been released (or belong to
  // the caller): a note without a sample number stays silent until its
  // channel sees a sample number of this module.
  for (ChannelState& channel : Channels) {
    channel.SampleData = nullptr;
    channel.SampleDataLast = 0;
  }
  ComputeTimingValues();
}

void SequencerTick() {
  // Without a module image that holds at least the header there is nothing
  // to read; every read below stays inside it.
  if (Sequencer.SequencerHalted || !Module.ModuleImage || Module.ModuleImageBytes < kHeaderBytes) return;
  const uint8_t t = static_cast<uint8_t>(Sequencer.TickCounter + 1);
  if (t < Sequencer.Speed) {
    Sequencer.TickCounter = t;
    RunTickEffects();
  } else {
    Sequencer.TickCounter = 0;
    if (Sequencer.PatternDelayCount == 0) {
      ReadRow();
    } else {
      RunTickEffects();  // a repeated row is not read again
    }
    if (EndRow()) return;
  }
  if (Sequencer.JumpPending) NextPosition();
}

void NextPosition() {
  if (Settings.SongEndMode == 1) {
    Sequencer.SequencerHalted = 1;
    Sequencer.OrderPosition = 0;
    return;
  }
  Sequencer.RowOffset = static_cast<uint16_t>(16 * Sequencer.BreakRow);
  Sequencer.BreakRow = 0;
  Sequencer.JumpPending = 0;
  Sequencer.OrderPosition = static_cast<uint8_t>((Sequencer.OrderPosition + 1) % 128);
  if (Sequencer.OrderPosition == Module.ModuleImage[kSongLengthOffset]) {
    if (Settings.SongEndMode != 4) Sequencer.SequencerHalted = 1;
    Sequencer.OrderPosition = 0;
  }
}

void ProcessRow(int channel, const uint8_t* cell) {
  ChannelState& c = Channels[channel];
  MixVoice& v = Voices[channel];
  if ((c.Cell[0] | c.Cell[1] | c.Cell[2] | c.Cell[3]) == 0) SetStepFrom(channel, c.Period);
  std::copy_n(cell, 4, c.Cell);
  v.Level = static_cast<uint8_t>(v.Level - 2);
  if (const uint8_t s = CellSample(cell)) TakeOverSample(channel, s);
  if (CellPeriod(cell) != 0) {
    const uint8_t effect = CellEffect(cell);
    if (effect == 0xE && (CellParameter(cell) >> 4) == 5) {
      c.Finetune = CellParameter(cell) & 15;
      TriggerNote(channel);
    } else if (effect == 3 || effect == 5) {
      SetPortaTarget(channel);  // the sound playing goes on
    } else {
      TriggerNote(channel);
    }
  }
  RowEffects(channel);
}

void TriggerNote(int channel) {
  ChannelState& c = Channels[channel];
  MixVoice& v = Voices[channel];
  uint16_t p = CellPeriod(c.Cell);
  if (c.Finetune != 0) {
    const int i = FindPeriodIndex(0, p);
    p = PeriodTable[(c.Finetune & 15) * kPeriodsPerRow + (i < 0 ? kPeriodsPerRow : i)];
  }
  c.Period = p;
  if (c.WaveControl & 0x04) c.VibratoPosition = 0;
  if (c.WaveControl & 0x40) c.TremoloPosition = 0;
  // Data off first and on last, so the mixer never plays a half-set voice.
  v.Data = nullptr;
  v.DataLast = c.SampleDataLast;
  v.Position = 0;
  v.Fraction = 0;
  v.End = Units(c.SampleEnd);
  v.Step = ComputeStep(c.Period);
  if (CellEffect(c.Cell) == 0xE && (CellParameter(c.Cell) >> 4) == 0xD) v.Position = v.End;  // note delay
  v.Data = c.SampleData;
}

void RowEffects(int channel) {
  switch (CellEffect(Channels[channel].Cell)) {
    case 0x9: SampleOffsetJump(channel); break;
    case 0xB: PositionJump(CellParameter(Channels[channel].Cell)); break;
    case 0xC: SetVolume(channel); break;
    case 0xD: PatternBreak(CellParameter(Channels[channel].Cell)); break;
    case 0xE: ExtendedCommand(channel); break;
    case 0xF: SetSpeed(CellParameter(Channels[channel].Cell)); break;
    default: break;
  }
}

void TickEffects(int channel) {
  ChannelState& c = Channels[channel];
  MixVoice& v = Voices[channel];
  v.Level = static_cast<uint8_t>(v.Level - 2);
  const uint8_t effect = CellEffect(c.Cell);
  if (effect == 0 && CellParameter(c.Cell) == 0) {
    SetStepFrom(channel, c.Period);  // undoes an arpeggio or vibrato of earlier rows
    return;
  }
  switch (effect) {
    case 0x0: Arpeggio(channel); break;
    case 0x1: PortaUp(channel, CellParameter(c.Cell)); break;
    case 0x2: PortaDown(channel, CellParameter(c.Cell)); break;
    case 0x3: TonePorta(channel); break;
    case 0x4: Vibrato(channel); break;
    case 0x5:
      TonePortaSlide(channel);
      VolumeSlide(channel);
      break;
    case 0x6:
      VibratoApply(channel);
      VolumeSlide(channel);
      break;
    case 0xE: ExtendedCommand(channel); break;
    case 0x7:
      SetStepFrom(channel, c.Period);
      Tremolo(channel);
      break;
    case 0xA:
      SetStepFrom(channel, c.Period);
      if (!Settings.VolumeSlideOff) VolumeSlide(channel);
      break;
    default: SetStepFrom(channel, c.Period); break;  // 8, 9, B, C, D, F
  }
}

void PositionJump(uint8_t order_position) {
  if (Settings.SongEndMode == 2 && order_position < Sequencer.OrderPosition) return;
  Sequencer.OrderPosition = static_cast<uint8_t>(order_position - 1);  // NextPosition adds the 1 back
  Sequencer.BreakRow = 0;
  Sequencer.JumpPending = 1;
}

void PatternBreak(uint8_t parameter) {
  const int row = 10 * (parameter >> 4) + (parameter & 15);
  Sequencer.BreakRow = static_cast<uint8_t>(row > 63 ? 0 : row);
  Sequencer.JumpPending = 1;
}

void SetSpeed(uint8_t parameter) {
  if (parameter == 0) return;
  if (parameter < 32) {
    Sequencer.Speed = parameter;
    Sequencer.TickCounter = 0;
    return;
  }
  const uint32_t ticks_per_second = 6u * parameter / 15 + 1;
  Timing.SamplesPerTick = AtLeastOne(Settings.SampleRate / ticks_per_second);
  Timing.TickCountdown = Timing.SamplesPerTick;
}

void PatternLoop(int channel, uint8_t y) {
  ChannelState& c = Channels[channel];
  if (y == 0) {
    c.LoopRow = static_cast<uint8_t>((Sequencer.RowOffset >> 4) & 63);
    return;
  }
  if (c.LoopCount == 0) {
    c.LoopCount = y;
  } else if (--c.LoopCount == 0) {
    return;
  }
  Sequencer.BreakRow = c.LoopRow;
  Sequencer.LoopJumpPending = 1;
}

void PatternDelay(uint8_t y) {
  if (Sequencer.PatternDelayCount == 0) Sequencer.PatternDelaySet = static_cast<uint8_t>(y + 1);
}

}  // namespace player
