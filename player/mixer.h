#pragma once
// The mixer: one output sample per sample interrupt from the four music
// voices and the fifth voice, in 8.8 fixed point.
//
// The stages are templates over the output layout and the addressing mode,
// chosen once when the sample interrupt is composed; inside them there is no
// test of either. Every sample read is clamped to the voice's DataLast, so no
// position a module can produce reads outside the voice's block.
#include <algorithm>
#include <cstdint>

#include "player/memory.h"
#include "player/state.h"

namespace player {

// StepConstant / period, 0 for period 0, at most FFFFh.
uint16_t ComputeStep(uint16_t period);

// All four TrackVolume bytes := DefaultTrackVolume.
void ApplyDefaultTrackVolume();

enum class Addressing : uint8_t { kByte, kWord };
enum class Layout : uint8_t { kMono, kStereo };

// What the mixing stages leave for the output stage: A (mono, or voices 0
// and 3), B (voices 1 and 2).
struct MixOutput {
  int8_t A = 0;
  int8_t B = 0;
};

namespace mixing {

// Byte addressing reads byte p; word addressing reads byte 2p, or 2p + 1
// in the second half of the step (Fraction >= 128).
template <Addressing kMode>
inline int8_t ReadSample(const uint8_t* data, uint16_t position, uint8_t fraction, uint32_t last) {
  uint32_t offset = kMode == Addressing::kByte ? position : 2u * position + (fraction >> 7);
  return static_cast<int8_t>(data[std::min(offset, last)]);
}

// Steps the voice on from position `from` and reads the byte it lands on.
template <Addressing kMode>
inline int8_t AdvanceFrom(MixVoice& voice, const uint8_t* data, uint16_t from) {
  const uint16_t step = voice.Step;
  const unsigned fraction = voice.Fraction + (step & 0xFFu);
  const uint16_t position = static_cast<uint16_t>(from + (step >> 8) + (fraction >> 8));
  voice.Fraction = static_cast<uint8_t>(fraction);
  voice.Position = position;
  return ReadSample<kMode>(data, position, static_cast<uint8_t>(fraction), voice.DataLast);
}

// A music voice: false when it is off or has run out without a loop.
template <Addressing kMode>
inline bool MusicVoiceSample(MixVoice& voice, int8_t& sample) {
  const uint8_t* data = voice.Data;
  if (!data) return false;
  uint16_t from = voice.Position;
  if (voice.End < from) {
    const uint16_t loop_end = voice.LoopEnd;
    if (loop_end == 0) return false;
    voice.End = loop_end;
    from = voice.LoopStart;  // the overshoot is dropped
  }
  sample = AdvanceFrom<kMode>(voice, data, from);
  return true;
}

// The high byte of the signed 16-bit product, as an 8-bit addend.
inline uint8_t HighByte(int product) { return static_cast<uint8_t>(static_cast<int16_t>(product) >> 8); }

// The fifth voice: false when it is off or its sound has just ended. An
// ended sound's block goes to the program's thread to be freed.
template <Addressing kMode>
inline bool FifthVoiceSample(int8_t& sample) {
  MixVoice& voice = FifthVoice;
  const uint8_t* data = voice.Data;
  if (!data) return false;
  if (voice.End < voice.Position) {
    const uint8_t owned = voice.ReleaseWhenDone;
    if (voice.Data.CompareExchange(data, nullptr) && owned) FinishedSoundBlock = data;
    return false;
  }
  sample = AdvanceFrom<kMode>(voice, data, voice.Position);
  return true;
}

}  // namespace mixing

template <Addressing kMode>
inline void MonoMixStage(MixOutput& out) {
  uint8_t a = 0;
  for (int i = 0; i < kMusicVoices; ++i) {
    int8_t s;
    if (mixing::MusicVoiceSample<kMode>(Voices[i], s)) a += mixing::HighByte(s * Voices[i].MixVolume);
  }
  out.A = static_cast<int8_t>(a);
}

template <Addressing kMode>
inline void StereoMixStage(MixOutput& out) {
  uint8_t ab[2] = {0, 0};
  constexpr int kSide[kMusicVoices] = {0, 1, 1, 0};  // voices 0 and 3 left, 1 and 2 right
  for (int i = 0; i < kMusicVoices; ++i) {
    int8_t s;
    if (mixing::MusicVoiceSample<kMode>(Voices[i], s)) ab[kSide[i]] += mixing::HighByte(2 * s * Voices[i].MixVolume);
  }
  out.A = static_cast<int8_t>(ab[0]);
  out.B = static_cast<int8_t>(ab[1]);
}

template <Layout kLayout, Addressing kMode>
inline void MixStage(MixOutput& out) {
  if constexpr (kLayout == Layout::kMono) {
    MonoMixStage<kMode>(out);
  } else {
    StereoMixStage<kMode>(out);
  }
}

// While a sound plays, the music is mixed at half its level.
template <Layout kLayout, Addressing kMode>
inline void FifthVoiceStage(MixOutput& out) {
  int8_t s;
  if (!mixing::FifthVoiceSample<kMode>(s)) return;
  out.A = static_cast<int8_t>((out.A >> 1) + (s >> 1));
  if constexpr (kLayout == Layout::kStereo) out.B = static_cast<int8_t>((out.B >> 1) + (s >> 1));
}

}  // namespace player
