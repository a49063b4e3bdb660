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
  uint32_t Position;            // Position << 8 | Fraction
  uint32_t Step;
  uint32_t End;        // End << 8 | FFh: a Position above it has run out
  uint32_t LoopStart;  // LoopStart << 8
  uint32_t LoopEnd;    // LoopEnd << 8 | FFh
  // A voice beyond its block's last byte reads that byte at every step: it
  // is mixed as that one byte held, and its own position moves on here.
  bool PastBlock = false;
  uint32_t TruePosition = 0;  // Position << 8 | Fraction
};

// How a voice takes part in a stretch.
enum VoiceKind : uint8_t {
  kSilent,   // off, or run out without a loop
  kPlain,    // the stretch ends before the voice runs out
  kLooping,  // runs through its loop end as often as it comes
};

// HighByte(s x MixVolume) (mono, scale 1) or HighByte(2 x s x MixVolume)
// (stereo, scale 2) for every sample byte s, per MixVolume byte; each
// followed at kBiased by the same plus 128, for the voice that starts an
// output byte. Built by the compiler, so a short render does not pay for it.
constexpr size_t kBiased = 256 * 256;
struct ContributionTable {
  uint8_t Rows[2][256][256] = {};
  explicit constexpr ContributionTable(int scale) {
    for (int v = 0; v < 256; ++v) {
      for (int s = 0; s < 256; ++s) {
        // The mixer's HighByte, which is not constexpr.
        const auto high =
            static_cast<uint8_t>(static_cast<int16_t>(scale * static_cast<int8_t>(s) * static_cast<int8_t>(v)) >> 8);
        Rows[0][v][s] = high;
        Rows[1][v][s] = static_cast<uint8_t>(high + 0x80);
      }
    }
  }
};

constexpr ContributionTable kMonoTable(1);
constexpr ContributionTable kStereoTable(2);

// A voice's place as one 128-bit number: the address of the byte it reads in
// the high half, the rest of its position (the fraction, and under word
// addressing the fraction's low 7 bits only) at the top of the low half. One
// add and one add-with-carry move it on a step, and the high half is the
// address to read, so no shift or index is left in the loop.
__extension__ typedef unsigned __int128 Cursor;

template <Addressing kMode>
constexpr int kCursorShift = 64 - (kMode == Addressing::kByte ? 8 : 7);

template <Addressing kMode>
inline Cursor ToCursor(const uint8_t* data, uint32_t position) {
  return (Cursor{reinterpret_cast<uintptr_t>(data)} << 64) + (Cursor{position} << kCursorShift<kMode>);
}

template <Addressing kMode>
inline uint32_t FromCursor(const uint8_t* data, Cursor cursor) {
  return static_cast<uint32_t>((cursor - (Cursor{reinterpret_cast<uintptr_t>(data)} << 64)) >> kCursorShift<kMode>);
}

inline uint8_t Contribution(Cursor cursor, const uint8_t* table) {
  return table[*reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(cursor >> 64))];
}

// Mixes `n` samples of a pair of voices that neither run out nor wrap, x to A
// and y to A (mono) or B (stereo). The first pass starts each byte at 128
// (the DACs' unsigned form): through the biased table of its first voice, or
// as a constant without one; later passes add to what is there. Everything
// is held in locals so it stays in registers: the output could alias
// anything.
template <bool kHasX, bool kHasY, bool kFirst, Layout kLayout>
inline void MixRun(Cursor& x_at, Cursor& y_at, Cursor x_step, Cursor y_step, const uint8_t* x_table,
                   const uint8_t* y_table, uint32_t n, uint8_t* out) {
  constexpr bool kMono = kLayout == Layout::kMono;
  constexpr uint32_t kWidth = kMono ? 1 : 2;
  constexpr bool kBiasX = kFirst && kHasX;
  constexpr bool kBiasY = kFirst && kHasY && !(kMono && kHasX);
  constexpr uint8_t kStartA = kFirst && !kBiasX && !(kMono && kBiasY) ? 0x80 : 0;
  constexpr uint8_t kStartB = kFirst && !kBiasY ? 0x80 : 0;
  Cursor x = x_at, y = y_at;
#pragma GCC unroll 8
  for (uint32_t i = 0; i < n; ++i, out += kWidth) {
    uint8_t a = kFirst ? kStartA : out[0];
    if constexpr (kHasX) a += Contribution(x += x_step, x_table);
    if constexpr (kMono) {
      if constexpr (kHasY) a += Contribution(y += y_step, y_table);
    } else {
      uint8_t b = kFirst ? kStartB : out[1];
      if constexpr (kHasY) b += Contribution(y += y_step, y_table);
      out[1] = b;
    }
    out[0] = a;
  }
  x_at = x;
  y_at = y;
}

// Division by a voice's step as a multiplication: ceil(2^40 / step), exact
// for every 24-bit position difference and 16-bit step. A division at each
// loop end would hold up the short runs between them.
inline uint64_t StepReciprocal(uint32_t step) { return step == 0 ? 0 : ((uint64_t{1} << 40) + step - 1) / step; }

// Samples a looping voice mixes before its next sample finds it run out.
inline uint32_t SamplesBeforeRunOut(const VoiceRun& v, uint64_t reciprocal) {
  if (v.Position > v.End) return 0;
  if (v.Step == 0) return UINT32_MAX;
  return static_cast<uint32_t>((v.End - v.Position) * reciprocal >> 40) + 1;
}

// Takes a run-out looping voice on from its loop start, the overshoot
// dropped and the fraction kept, and returns the samples it then mixes before
// it runs out again: at least the one that follows, even with a loop start
// beyond the loop end, when it runs out every sample.
template <Addressing kMode>
uint32_t Rewind(VoiceRun& v, Cursor& at, uint64_t reciprocal) {
  // Worked on the cursor directly: the low half keeps the fraction, and
  // under word addressing the address keeps the fraction's top bit.
  const auto low = static_cast<uint64_t>(at);
  const auto data = reinterpret_cast<uintptr_t>(v.Data);
  uint32_t fraction = static_cast<uint32_t>(low >> kCursorShift<kMode>);
  uintptr_t address = data + (v.LoopStart >> 8);
  if constexpr (kMode == Addressing::kWord) {
    const uint32_t odd = static_cast<uint32_t>(static_cast<uint64_t>(at >> 64) - data) & 1;
    fraction |= odd << 7;
    address += (v.LoopStart >> 8) + odd;
  }
  v.Position = v.LoopStart | fraction;
  v.End = v.LoopEnd;
  at = Cursor{address} << 64 | low;
  return std::max(1u, SamplesBeforeRunOut(v, reciprocal));
}

// Mixes `n` samples of one pair of voices: voices 0 and 1 first, then 3 and 2
// added in. Looping voices are mixed in runs between their loop ends, so the
// per-sample loop tests nothing.
template <VoiceKind kX, VoiceKind kY, bool kFirst, Layout kLayout, Addressing kMode>
void MixPair(VoiceRun* px, VoiceRun* py, uint32_t n, uint8_t* out) {
  constexpr bool kHasX = kX != kSilent;
  constexpr bool kHasY = kY != kSilent;
  constexpr bool kMono = kLayout == Layout::kMono;
  if (n == 0) return;
  VoiceRun& vx = *px;
  VoiceRun& vy = *py;
  const uint8_t* x_table = vx.Contribution + (kFirst && kHasX ? kBiased : 0);
  const uint8_t* y_table = vy.Contribution + (kFirst && kHasY && !(kMono && kHasX) ? kBiased : 0);
  Cursor x = ToCursor<kMode>(vx.Data, vx.Position);
  Cursor y = ToCursor<kMode>(vy.Data, vy.Position);
  const Cursor x_step = Cursor{vx.Step} << kCursorShift<kMode>;
  const Cursor y_step = Cursor{vy.Step} << kCursorShift<kMode>;
  const uint64_t x_reciprocal = kX == kLooping ? StepReciprocal(vx.Step) : 0;
  const uint64_t y_reciprocal = kY == kLooping ? StepReciprocal(vy.Step) : 0;
  uint32_t x_left = kX == kLooping ? SamplesBeforeRunOut(vx, x_reciprocal) : UINT32_MAX;
  uint32_t y_left = kY == kLooping ? SamplesBeforeRunOut(vy, y_reciprocal) : UINT32_MAX;
  for (;;) {
    if (kX == kLooping && x_left == 0) x_left = Rewind<kMode>(vx, x, x_reciprocal);
    if (kY == kLooping && y_left == 0) y_left = Rewind<kMode>(vy, y, y_reciprocal);
    const uint32_t run = std::min({n, x_left, y_left});
    MixRun<kHasX, kHasY, kFirst, kLayout>(x, y, x_step, y_step, x_table, y_table, run, out);
    out += run * (kMono ? 1 : 2);
    n -= run;
    // A voice that has just run out is taken back by the next interrupt.
    if (n == 0) break;
    x_left -= run;
    y_left -= run;
  }
  if constexpr (kHasX) vx.Position = FromCursor<kMode>(vx.Data, x);
  if constexpr (kHasY) vy.Position = FromCursor<kMode>(vy.Data, y);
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

// Samples a voice beyond its block's last byte mixes before it reaches its
// end (when the next one takes it round its loop or silences it), with no
// 16-bit wrap of its position.
uint32_t SamplesPastBlock(uint32_t position, uint16_t step, uint16_t end) {
  const uint32_t last = uint32_t{end} << 8 | 0xFF;
  if (last < position) return 0;
  if (step == 0) return UINT32_MAX;
  return std::min((last - position) / step + 1, (0xFFFFFFu - position) / step);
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
  uint32_t plain[kMusicVoices] = {};
  for (int i = 0; i < kMusicVoices && n > 0; ++i) {
    const MixVoice& voice = Voices[i];
    kinds[i] = kSilent;
    if (Silent(voice)) continue;
    const auto volume = static_cast<uint8_t>(static_cast<int8_t>(voice.MixVolume));
    const uint8_t* contribution = stereo ? kStereoTable.Rows[0][volume] : kMonoTable.Rows[0][volume];
    const uint32_t position = static_cast<uint32_t>(voice.Position) << 8 | voice.Fraction;
    if (voice.Position > LastPosition(voice, word)) {
      kinds[i] = kPlain;
      plain[i] = SamplesPastBlock(position, voice.Step, voice.End);
      n = std::min(n, plain[i]);
      // Step 0 on the last byte: the cursor stays on it.
      runs[i] = {voice.Data + voice.DataLast, contribution, 0, 0, 0xFF, 0, 0xFF, true, position};
      continue;
    }
    plain[i] = PlainSamples(voice, word);
    kinds[i] = LoopsSafely(voice, word) ? kLooping : kPlain;
    if (kinds[i] == kPlain) n = std::min(n, plain[i]);
    runs[i] = {voice.Data,
               contribution,
               position,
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

// How many interrupts to run the full way once one must: a few at a time
// while no tick or clock forward falls among them, since what needs them (a
// voice reading past its block's end, the fifth voice) mostly lasts, and
// planning a stretch for each would cost more than the interrupt itself.
uint32_t FullWayInterrupts(uint32_t wanted) {
  constexpr uint32_t kAtATime = 16;
  const uint32_t countdown = std::min(Timing.ChainCountdown, Timing.TickCountdown);
  return countdown > 1 ? std::min({wanted, countdown - 1u, kAtATime}) : 1;
}

}  // namespace

uint32_t RenderCaptured(bool stereo, uint8_t word_addressing, std::span<uint8_t> out) {
  const bool word = word_addressing != 0;
  const uint32_t channels = stereo ? 2 : 1;
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(out.size() / channels, UINT32_MAX));
  const StretchMixer mix =
      stereo
          ? (word ? &MixStretch<Layout::kStereo, Addressing::kWord> : &MixStretch<Layout::kStereo, Addressing::kByte>)
          : (word ? &MixStretch<Layout::kMono, Addressing::kWord> : &MixStretch<Layout::kMono, Addressing::kByte>);
  uint8_t* at = out.data();
  uint32_t done = 0;
  while (done < count) {
    VoiceRun runs[kMusicVoices] = {};
    VoiceKind kinds[kMusicVoices] = {};
    const uint32_t n = PlanStretch(count - done, stereo, word, runs, kinds);
    if (n == 0) {
      const uint32_t full = FullWayInterrupts(count - done);
      const bool tick = full == 1 && Timing.ChainCountdown != 1 && Timing.TickCountdown == 1;
      const uint16_t start = CaptureIndex;
      RunVirtualTimer(CaptureHandler(stereo, word), full);
      for (uint16_t i = start; i != CaptureIndex; ++i) *at++ = CaptureRing[i];
      done += full;
      if (tick) return done;
      continue;
    }
    mix(runs, kinds, n, at);
    at += n * channels;
    for (int i = 0; i < kMusicVoices; ++i) {
      if (kinds[i] == kSilent) continue;
      if (runs[i].PastBlock) {
        const uint32_t moved = runs[i].TruePosition + n * uint32_t{Voices[i].Step};
        Voices[i].Position = static_cast<uint16_t>(moved >> 8);
        Voices[i].Fraction = static_cast<uint8_t>(moved);
        continue;
      }
      Voices[i].Position = static_cast<uint16_t>(runs[i].Position >> 8);
      Voices[i].Fraction = static_cast<uint8_t>(runs[i].Position);
      Voices[i].End = static_cast<uint16_t>(runs[i].End >> 8);
    }
    // Each of these interrupts only counted down and acknowledged itself.
    Timing.ChainCountdown = static_cast<uint16_t>(Timing.ChainCountdown - n);
    Timing.TickCountdown = static_cast<uint16_t>(Timing.TickCountdown - n);
    pc::PortOut(pc::kInterruptCommandPort, pc::kEndOfInterrupt);
    done += n;
  }
  return done;
}

}  // namespace player
