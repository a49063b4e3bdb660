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
  uint32_t End;                  // End << 8 | FFh: a Position above it has run out
  uint32_t LoopStart;            // LoopStart << 8
  uint32_t LoopEnd;              // LoopEnd << 8 | FFh
};

// How a voice takes part in a stretch.
enum VoiceKind : uint8_t {
  kSilent,   // off, or run out without a loop
  kPlain,    // the stretch ends before the voice runs out
  kLooping,  // runs through its loop end as often as it comes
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

// Samples the looping voice mixes before it runs out again, after taking it
// back to its loop start if it has run out already. With a loop end before
// the loop start it runs out every sample.
inline uint32_t UntilLoopEnd(VoiceRun& v, uint32_t most) {
  if (v.Position > v.End) {
    // On from the loop start, the overshoot dropped, the fraction kept.
    v.Position = v.LoopStart | (v.Position & 0xFF);
    v.End = v.LoopEnd;
    if (v.Position > v.End) return 1;
  }
  if (v.Step == 0) return most;
  return std::min(most, (v.End - v.Position) / v.Step + 1);
}

template <Addressing kMode>
inline uint8_t Contribution(uint32_t position, const uint8_t* data, const uint8_t* table) {
  const uint32_t whole = position >> 8;
  const uint32_t offset = kMode == Addressing::kByte ? whole : 2 * whole + ((position >> 7) & 1);
  return table[data[offset]];
}

// Mixes `n` samples of a pair of voices that neither run out nor wrap, x to A
// and y to A (mono) or B (stereo). The first pass starts each byte at 128
// (the DACs' unsigned form): through the biased table of its first voice, or
// as a constant without one; later passes add to what is there. Everything
// is held in locals so it stays in registers: the output could alias
// anything.
template <bool kHasX, bool kHasY, bool kFirst, Layout kLayout, Addressing kMode>
inline void MixRun(VoiceRun& vx, VoiceRun& vy, const uint8_t* x_table, const uint8_t* y_table, uint32_t n,
                   uint8_t* out) {
  constexpr bool kMono = kLayout == Layout::kMono;
  constexpr uint32_t kWidth = kMono ? 1 : 2;
  constexpr bool kBiasX = kFirst && kHasX;
  constexpr bool kBiasY = kFirst && kHasY && !(kMono && kHasX);
  constexpr uint8_t kStartA = kFirst && !kBiasX && !(kMono && kBiasY) ? 0x80 : 0;
  constexpr uint8_t kStartB = kFirst && !kBiasY ? 0x80 : 0;
  uint32_t x = vx.Position, y = vy.Position;
  const uint32_t x_step = vx.Step, y_step = vy.Step;
  const uint8_t* const x_data = vx.Data;
  const uint8_t* const y_data = vy.Data;
#pragma GCC unroll 4
  for (uint32_t i = 0; i < n; ++i, out += kWidth) {
    uint8_t a = kFirst ? kStartA : out[0];
    if constexpr (kHasX) a += Contribution<kMode>(x += x_step, x_data, x_table);
    if constexpr (kMono) {
      if constexpr (kHasY) a += Contribution<kMode>(y += y_step, y_data, y_table);
    } else {
      uint8_t b = kFirst ? kStartB : out[1];
      if constexpr (kHasY) b += Contribution<kMode>(y += y_step, y_data, y_table);
      out[1] = b;
    }
    out[0] = a;
  }
  vx.Position = x;
  vy.Position = y;
}

// Mixes `n` samples of one pair of voices: voices 0 and 1 first, then 3 and 2
// added in. Looping voices are mixed in runs between their loop ends, so the
// per-sample loop tests nothing.
template <VoiceKind kX, VoiceKind kY, bool kFirst, Layout kLayout, Addressing kMode>
void MixPair(VoiceRun* px, VoiceRun* py, uint32_t n, uint8_t* out) {
  constexpr bool kHasX = kX != kSilent;
  constexpr bool kHasY = kY != kSilent;
  constexpr bool kMono = kLayout == Layout::kMono;
  VoiceRun x = *px;
  VoiceRun y = *py;
  const uint8_t* x_table = x.Contribution + (kFirst && kHasX ? kBiased : 0);
  const uint8_t* y_table = y.Contribution + (kFirst && kHasY && !(kMono && kHasX) ? kBiased : 0);
  while (n > 0) {
    uint32_t run = n;
    if constexpr (kX == kLooping) run = UntilLoopEnd(x, run);
    if constexpr (kY == kLooping) run = UntilLoopEnd(y, run);
    MixRun<kHasX, kHasY, kFirst, kLayout, kMode>(x, y, x_table, y_table, run, out);
    out += run * (kMono ? 1 : 2);
    n -= run;
  }
  *px = x;
  *py = y;
}

using PairMixer = void (*)(VoiceRun*, VoiceRun*, uint32_t, uint8_t*);

// Indexed by kind of x + 3 x kind of y.
template <bool kFirst, Layout kLayout, Addressing kMode>
constexpr std::array<PairMixer, 9> kPairMixers = {
    &MixPair<kSilent, kSilent, kFirst, kLayout, kMode>,  &MixPair<kPlain, kSilent, kFirst, kLayout, kMode>,
    &MixPair<kLooping, kSilent, kFirst, kLayout, kMode>, &MixPair<kSilent, kPlain, kFirst, kLayout, kMode>,
    &MixPair<kPlain, kPlain, kFirst, kLayout, kMode>,    &MixPair<kLooping, kPlain, kFirst, kLayout, kMode>,
    &MixPair<kSilent, kLooping, kFirst, kLayout, kMode>, &MixPair<kPlain, kLooping, kFirst, kLayout, kMode>,
    &MixPair<kLooping, kLooping, kFirst, kLayout, kMode>};

template <Layout kLayout, Addressing kMode>
void MixStretch(VoiceRun* voices, const VoiceKind* kinds, uint32_t n, uint8_t* out) {
  kPairMixers<true, kLayout, kMode>[kinds[0] + 3 * kinds[1]](&voices[0], &voices[1], n, out);
  // Voice 3 to A, voice 2 to B.
  const int second = kinds[3] + 3 * kinds[2];
  if (second != 0) kPairMixers<false, kLayout, kMode>[second](&voices[3], &voices[2], n, out);
}

using StretchMixer = void (*)(VoiceRun*, const VoiceKind*, uint32_t, uint8_t*);

// The last position the voice may reach: within its block and within 16 bits.
uint32_t LastPosition(const MixVoice& voice, bool word) {
  const uint32_t last = voice.DataLast;
  return std::min(65535u, word ? (last == 0 ? 0 : (last - 1) / 2) : last);
}

// How many samples the voice mixes with no loop wrap, no run-out, no 16-bit
// wrap of its position and no read past its block's last byte; 0 when the
// next sample needs the full per-sample rules.
uint32_t PlainSamples(const MixVoice& voice, bool word) {
  const uint32_t position = voice.Position;
  const uint32_t end = voice.End;
  if (end < position) return 0;
  const uint32_t most = (voice.Step >> 8) + 1;  // whole units per sample, with the carry
  const uint32_t limit = LastPosition(voice, word);
  if (limit < position) return 0;
  return std::min((end - position) / most + 1, (limit - position) / most);
}

// A looping voice never goes beyond its end, loop start or loop end by more
// than one step, however often it wraps: when that stays inside its block it
// can run through any number of loop ends.
bool LoopsSafely(const MixVoice& voice, bool word) {
  if (voice.LoopEnd == 0) return false;
  const uint32_t most = (voice.Step >> 8) + 1;
  const uint32_t furthest = std::max({static_cast<uint32_t>(voice.Position), static_cast<uint32_t>(voice.End),
                                      static_cast<uint32_t>(voice.LoopStart), static_cast<uint32_t>(voice.LoopEnd)});
  return furthest + most <= LastPosition(voice, word);
}

bool Silent(const MixVoice& voice) {
  return voice.Data == nullptr || (voice.End < voice.Position && voice.LoopEnd == 0);
}

// Prepares the stretch: returns its length (0: run one interrupt the full
// way) and fills `runs` and `kinds`.
uint32_t PlanStretch(uint32_t wanted, bool stereo, bool word, VoiceRun* runs, VoiceKind* kinds) {
  const uint32_t countdown = std::min(Timing.ChainCountdown, Timing.TickCountdown);
  uint32_t n = std::min<uint32_t>(wanted, countdown == 0 ? 0 : countdown - 1u);
  if (FifthVoice.Data != nullptr) return 0;
  const ContributionTables& tables = Tables();
  uint32_t plain[kMusicVoices] = {};
  for (int i = 0; i < kMusicVoices && n > 0; ++i) {
    const MixVoice& voice = Voices[i];
    kinds[i] = kSilent;
    if (Silent(voice)) continue;
    plain[i] = PlainSamples(voice, word);
    kinds[i] = LoopsSafely(voice, word) ? kLooping : kPlain;
    if (kinds[i] == kPlain) n = std::min(n, plain[i]);
    const auto volume = static_cast<uint8_t>(static_cast<int8_t>(voice.MixVolume));
    runs[i] = {voice.Data,
               stereo ? tables.Stereo[0][volume] : tables.Mono[0][volume],
               static_cast<uint32_t>(voice.Position) << 8 | voice.Fraction,
               voice.Step,
               static_cast<uint32_t>(voice.End) << 8 | 0xFF,
               static_cast<uint32_t>(voice.LoopStart) << 8,
               static_cast<uint32_t>(voice.LoopEnd) << 8 | 0xFF};
  }
  // A looping voice that does not reach its end in this stretch needs no
  // test for it.
  for (int i = 0; i < kMusicVoices; ++i) {
    if (kinds[i] == kLooping && plain[i] >= n) kinds[i] = kPlain;
  }
  return n;
}

// Built once: composing a handler is not free, and a render asks for one
// every sequencer tick.
SampleInterruptHandler CaptureHandler(bool stereo, bool word) {
  static const std::array<SampleInterruptHandler, 4> handlers = {
      BuildHandler(MonoCaptureRecipe, 0), BuildHandler(MonoCaptureRecipe, 1), BuildHandler(StereoCaptureRecipe, 0),
      BuildHandler(StereoCaptureRecipe, 1)};
  return handlers[2 * stereo + word];
}

}  // namespace

uint32_t RenderCaptured(bool stereo, uint8_t word_addressing, std::span<uint8_t> out) {
  const bool word = word_addressing != 0;
  const uint32_t channels = stereo ? 2 : 1;
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(out.size() / channels, UINT32_MAX));
  const StretchMixer mix = stereo ? (word ? &MixStretch<Layout::kStereo, Addressing::kWord>
                                          : &MixStretch<Layout::kStereo, Addressing::kByte>)
                                   : (word ? &MixStretch<Layout::kMono, Addressing::kWord>
                                          : &MixStretch<Layout::kMono, Addressing::kByte>);
  uint8_t* at = out.data();
  uint32_t done = 0;
  while (done < count) {
    VoiceRun runs[kMusicVoices] = {};
    VoiceKind kinds[kMusicVoices] = {};
    const uint32_t n = PlanStretch(count - done, stereo, word, runs, kinds);
    if (n == 0) {
      const bool tick = Timing.ChainCountdown != 1 && Timing.TickCountdown == 1;
      const uint16_t start = CaptureIndex;
      RunVirtualTimer(CaptureHandler(stereo, word), 1);
      for (uint16_t i = start; i != CaptureIndex; ++i) *at++ = CaptureRing[i];
      ++done;
      if (tick) return done;
      continue;
    }
    mix(runs, kinds, n, at);
    at += n * channels;
    for (int i = 0; i < kMusicVoices; ++i) {
      if (kinds[i] == kSilent) continue;
      Voices[i].Position = static_cast<uint16_t>(runs[i].Position >> 8);
      Voices[i].Fraction = static_cast<uint8_t>(runs[i].Position);
      Voices[i].End = static_cast<uint16_t>(runs[i].End >> 8);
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
