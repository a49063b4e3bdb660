#include "player/batch_render.h"

#include <algorithm>
#include <array>

#include "pc/interrupts.h"
#include "pc/ports.h"
#include "player/interrupt.h"
#include "player/mixer.h"

namespace player {
namespace {

// A music voice during a stretch: position and fraction as one 24-bit
// number, so the step's carry falls out of the addition.
struct VoiceRun {
  const uint8_t* Data;
  const uint8_t* Contribution;  // what each sample byte adds at the voice's MixVolume
  uint32_t Position;             // Position << 8 | Fraction
  uint32_t Step;
};

// HighByte(s x MixVolume) (mono) or HighByte(2 x s x MixVolume) (stereo) for
// every sample byte s, per MixVolume byte; each followed at kBiased by the
// same plus 128, for the voice that starts an output byte.
constexpr size_t kBiased = 256 * 256;
struct ContributionTables {
  uint8_t Mono[2][256][256];
  uint8_t Stereo[2][256][256];
  ContributionTables() {
    for (int bias = 0; bias < 2; ++bias) {
      for (int v = 0; v < 256; ++v) {
        for (int s = 0; s < 256; ++s) {
          const int sample = static_cast<int8_t>(s);
          const int volume = static_cast<int8_t>(v);
          Mono[bias][v][s] = static_cast<uint8_t>(mixing::HighByte(sample * volume) + bias * 0x80);
          Stereo[bias][v][s] = static_cast<uint8_t>(mixing::HighByte(2 * sample * volume) + bias * 0x80);
        }
      }
    }
  }
};

const ContributionTables& Tables() {
  static const ContributionTables tables;
  return tables;
}

template <Addressing kMode>
inline uint8_t Next(VoiceRun& v, const uint8_t* contribution) {
  v.Position += v.Step;
  const uint32_t position = v.Position >> 8;
  const uint32_t offset = kMode == Addressing::kByte ? position : 2 * position + ((v.Position >> 7) & 1);
  return contribution[v.Data[offset]];
}

// Mixes `n` samples of one pair of voices, x to A and y to A (mono) or B
// (stereo): voices 0 and 1 first, then 3 and 2 added in. Two voices at a
// time keep everything in registers; the copies matter because the output
// bytes could alias anything.
template <bool kX, bool kY, bool kFirst, Layout kLayout, Addressing kMode>
void MixPair(VoiceRun* px, VoiceRun* py, uint32_t n, uint8_t* out) {
  constexpr bool kMono = kLayout == Layout::kMono;
  constexpr uint32_t kWidth = kMono ? 1 : 2;
  // The first pass starts each byte at 128 (the DACs' unsigned form): through
  // the biased table of its first voice, or as a constant without one.
  constexpr bool kBiasX = kFirst && kX;
  constexpr bool kBiasY = kFirst && kY && !(kMono && kX);
  constexpr uint8_t kStartA = kFirst && !kBiasX && !(kMono && kBiasY) ? 0x80 : 0;
  constexpr uint8_t kStartB = kFirst && !kBiasY ? 0x80 : 0;
  VoiceRun x = *px;
  VoiceRun y = *py;
  const uint8_t* x_table = x.Contribution + (kBiasX ? kBiased : 0);
  const uint8_t* y_table = y.Contribution + (kBiasY ? kBiased : 0);
#pragma GCC unroll 4
  for (uint32_t i = 0; i < n; ++i, out += kWidth) {
    uint8_t a = kFirst ? kStartA : out[0];
    if constexpr (kX) a += Next<kMode>(x, x_table);
    if constexpr (kMono) {
      if constexpr (kY) a += Next<kMode>(y, y_table);
    } else {
      uint8_t b = kFirst ? kStartB : out[1];
      if constexpr (kY) b += Next<kMode>(y, y_table);
      out[1] = b;
    }
    out[0] = a;
  }
  *px = x;
  *py = y;
}

using PairMixer = void (*)(VoiceRun*, VoiceRun*, uint32_t, uint8_t*);

template <bool kFirst, Layout kLayout, Addressing kMode>
constexpr std::array<PairMixer, 4> kPairMixers = {
    &MixPair<false, false, kFirst, kLayout, kMode>, &MixPair<true, false, kFirst, kLayout, kMode>,
    &MixPair<false, true, kFirst, kLayout, kMode>, &MixPair<true, true, kFirst, kLayout, kMode>};

template <Layout kLayout, Addressing kMode>
void MixStretch(VoiceRun* voices, unsigned active, uint32_t n, uint8_t* out) {
  kPairMixers<true, kLayout, kMode>[active & 3](&voices[0], &voices[1], n, out);
  const unsigned second = ((active >> 3) & 1) | ((active >> 1) & 2);  // voice 3 to A, voice 2 to B
  if (second != 0) kPairMixers<false, kLayout, kMode>[second](&voices[3], &voices[2], n, out);
}

using StretchMixer = void (*)(VoiceRun*, unsigned, uint32_t, uint8_t*);

// How many samples the voice mixes with no loop wrap, no run-out, no 16-bit
// wrap of its position and no read past its block's last byte; 0 when the
// next sample needs the full per-sample rules.
uint32_t PlainSamples(const MixVoice& voice, bool word) {
  const uint32_t position = voice.Position;
  const uint32_t end = voice.End;
  if (end < position) return 0;
  const uint32_t most = (voice.Step >> 8) + 1;  // whole units per sample, with the carry
  const uint32_t last = voice.DataLast;
  const uint32_t last_position = word ? (last == 0 ? 0 : (last - 1) / 2) : last;
  const uint32_t limit = std::min(65535u, last_position);
  if (limit < position) return 0;
  return std::min((end - position) / most + 1, (limit - position) / most);
}

bool Silent(const MixVoice& voice) {
  return voice.Data == nullptr || (voice.End < voice.Position && voice.LoopEnd == 0);
}

// Prepares the stretch: returns its length (0: run one interrupt the full
// way) and fills `runs` and `active`.
uint32_t PlanStretch(uint32_t wanted, bool stereo, bool word, VoiceRun* runs, unsigned& active) {
  const uint32_t countdown = std::min(Timing.ChainCountdown, Timing.TickCountdown);
  uint32_t n = std::min<uint32_t>(wanted, countdown == 0 ? 0 : countdown - 1u);
  if (FifthVoice.Data != nullptr) return 0;
  const ContributionTables& tables = Tables();
  active = 0;
  for (int i = 0; i < kMusicVoices && n > 0; ++i) {
    MixVoice& voice = Voices[i];
    if (Silent(voice)) continue;
    // A voice that ran out into its loop restarts the loop as the mixer would
    // at its next sample: the overshoot is dropped, the fraction kept.
    if (voice.End < voice.Position) {
      voice.End = voice.LoopEnd;
      voice.Position = voice.LoopStart;
    }
    n = std::min(n, PlainSamples(voice, word));
    const auto volume = static_cast<uint8_t>(static_cast<int8_t>(voice.MixVolume));
    runs[i] = {voice.Data, stereo ? tables.Stereo[0][volume] : tables.Mono[0][volume],
               static_cast<uint32_t>(voice.Position) << 8 | voice.Fraction, voice.Step};
    active |= 1u << i;
  }
  return n;
}

}  // namespace

uint32_t RenderCaptured(bool stereo, uint8_t word_addressing, uint32_t count, std::vector<uint8_t>& bytes) {
  const bool word = word_addressing != 0;
  const SampleInterruptHandler handler =
      BuildHandler(stereo ? StereoCaptureRecipe : MonoCaptureRecipe, word_addressing);
  const StretchMixer mix = stereo ? (word ? &MixStretch<Layout::kStereo, Addressing::kWord>
                                          : &MixStretch<Layout::kStereo, Addressing::kByte>)
                                   : (word ? &MixStretch<Layout::kMono, Addressing::kWord>
                                          : &MixStretch<Layout::kMono, Addressing::kByte>);
  uint32_t done = 0;
  while (done < count) {
    VoiceRun runs[kMusicVoices] = {};
    unsigned active = 0;
    const uint32_t n = PlanStretch(count - done, stereo, word, runs, active);
    if (n == 0) {
      const bool tick = Timing.ChainCountdown != 1 && Timing.TickCountdown == 1;
      RunCaptured(handler, 1, bytes);
      ++done;
      if (tick) return done;
      continue;
    }
    const size_t at = bytes.size();
    bytes.resize(at + n * (stereo ? 2 : 1));
    mix(runs, active, n, bytes.data() + at);
    for (int i = 0; i < kMusicVoices; ++i) {
      if ((active & (1u << i)) == 0) continue;
      Voices[i].Position = static_cast<uint16_t>(runs[i].Position >> 8);
      Voices[i].Fraction = static_cast<uint8_t>(runs[i].Position);
    }
    // Each of these interrupts only counted down and acknowledged itself.
    Timing.ChainCountdown = static_cast<uint16_t>(Timing.ChainCountdown - n);
    Timing.TickCountdown = static_cast<uint16_t>(Timing.TickCountdown - n);
    pc::PortOut(0x20, pc::kEndOfInterrupt);
    done += n;
  }
  return done;
}

}  // namespace player
