#include "player/batch_render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "pc/interrupts.h"
#include "pc/ports.h"
#include "player/interrupt.h"
#include "player/mixer.h"

namespace player {
namespace {

// A music voice during a stretch: position and fraction as one 24-bit
// number, so the step's carry falls out of the addition.
struct VoiceRun {
  const uint8_t* Data;  // the voice's scaled copy (below), in place of its block
  uint32_t Position;    // Position << 8 | Fraction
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
  kSilent,    // off, or run out without a loop
  kPlain,     // the stretch ends before the voice runs out
  kLooping,   // runs through its loop end as often as it comes
  kWrapping,  // as kLooping, its short loop taken back inside the mixing loop
};

// The mixer's HighByte of each product, in a loop the compiler vectorises.
inline void ScaleBytes(const uint8_t* from, uint8_t* to, uint32_t count, int factor, uint8_t bias) {
  for (uint32_t i = 0; i < count; ++i) {
    const auto product = static_cast<int16_t>(static_cast<int8_t>(from[i]) * factor);
    to[i] = static_cast<uint8_t>((product >> 8) + bias);
  }
}

// The steps a voice may have to be added apart 8 (or 16) samples at a
// time: the indexes into one 16-byte load must stay below 16.
constexpr uint32_t kWideStep8 = (16 * 256 - 256) / 8 - 1;  // 479

// Whether the processor has AVX2 (and with it the shuffles).
inline bool Wide() {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
#else
  return false;
#endif
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void ScaleWide(const uint8_t* from, uint8_t* to, uint32_t count, int factor,
                                               uint8_t bias) {
  // Whole blocks with a count the compiler knows: no tests on the count.
  constexpr uint32_t kBlock = 128;
  for (; count >= kBlock; count -= kBlock, from += kBlock, to += kBlock) ScaleBytes(from, to, kBlock, factor, bias);
  ScaleBytes(from, to, count, factor, bias);
}

// Adds `count` samples (16 or 8) to `to`: `picks` are their indexes from
// the copy's byte `at`, which moves on with `fraction`.
__attribute__((target("avx2"))) inline void AddBlock(const uint8_t* copy, __m128i picks, __m128i add, uint32_t count,
                                                     uint32_t step, uint8_t* to, uint32_t& at, uint32_t& fraction) {
  const __m128i bytes =
      _mm_add_epi8(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(copy + at)), picks), add);
  auto* out = reinterpret_cast<__m128i*>(to);
  if (count == 16) {
    _mm_storeu_si128(out, _mm_add_epi8(_mm_loadu_si128(out), bytes));
  } else {
    _mm_storel_epi64(out, _mm_add_epi8(_mm_loadl_epi64(out), bytes));
  }
  const uint32_t moved = fraction + count * step;
  at += moved >> 8;
  fraction = moved & 0xFF;
}

// Adds `n` samples of a plain voice at `position` (Position << 8 | Fraction)
// to the mono output: each 16 (or 8) from one load of its copy and one
// shuffle, whose indexes are where the fraction carries. `bias` is added to
// each byte.
__attribute__((target("avx2"))) void AddPlainWide(const uint8_t* copy, uint32_t position, uint32_t step, uint32_t n,
                                                  uint8_t* out, uint8_t bias) {
  const __m128i steps =
      _mm_mullo_epi16(_mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8), _mm_set1_epi16(static_cast<short>(step)));
  const __m128i steps_on = _mm_add_epi16(steps, _mm_set1_epi16(static_cast<short>(8 * step)));
  const __m128i add = _mm_set1_epi8(static_cast<char>(bias));
  uint32_t at = position >> 8, fraction = position & 0xFF;
  uint32_t i = 0;
  const auto indexes = [&](__m128i lanes) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_set1_epi16(static_cast<short>(fraction)), lanes), 8);
  };
  constexpr uint32_t kWideStep16 = (16 * 256 - 256) / 16 - 1;  // 239
  if (step <= kWideStep16) {
    for (; i + 16 <= n; i += 16) {
      AddBlock(copy, _mm_packus_epi16(indexes(steps), indexes(steps_on)), add, 16, step, out + i, at, fraction);
    }
  }
  for (; i + 8 <= n; i += 8) {
    AddBlock(copy, _mm_packus_epi16(indexes(steps), _mm_setzero_si128()), add, 8, step, out + i, at, fraction);
  }
  for (; i < n; ++i) {
    const uint32_t moved = fraction + step;
    at += moved >> 8;
    fraction = moved & 0xFF;
    out[i] = static_cast<uint8_t>(out[i] + copy[at] + bias);
  }
}
#endif

// A voice's sample bytes as what each adds to the output byte at the voice's
// MixVolume: HighByte(s x MixVolume) (mono, scale 1) or HighByte(2 x s x
// MixVolume) (stereo, scale 2), plus 128 (the DACs' unsigned form) for the
// voice that brings it (Biased below). The product is worked out once per
// sample byte a stretch reads instead of once per output sample, and the
// copy is kept between stretches, made a block at a time where a stretch
// reads, while the voice keeps its block, volume, scale and bias.
class ScaledCopy {
 public:
  // The copy's base for the voice, made anew if the voice's block, volume,
  // scale or bias changed, or the sample bytes may have.
  const uint8_t* Prepare(const MixVoice& voice, int scale, bool biased) {
    const Key key{voice.Data, voice.DataLast,  static_cast<int8_t>(voice.MixVolume), static_cast<uint8_t>(scale),
                  biased,     SampleBytesEpoch};
    if (!(key == key_)) {
      key_ = key;
      made_ = {};
      const size_t blocks = key.DataLast / kBlockBytes + 1;
      if (stamps_.size() < blocks) {
        // Left unset: a block is made before it is read. The bytes after
        // the last block are room for a 16-byte load from any byte.
        bytes_.reset(new uint8_t[blocks * kBlockBytes + 16]);
        stamps_.assign(blocks, 0);
      }
      if (++generation_ == 0) {  // a stamp of an older copy could match again
        std::fill(stamps_.begin(), stamps_.end(), 0);
        generation_ = 1;
      }
    }
    return bytes_.get();
  }

  // Makes the copy's bytes `first` to `last` (offsets in the block, `last`
  // at most DataLast).
  void Make(uint32_t first, uint32_t last) {
    if (first >= made_.First && last <= made_.Last) return;
    // One stretch of made bytes is remembered: most stretches read inside it.
    if (first <= made_.Last + 1 && last + 1 >= made_.First) {
      made_ = {std::min(first, made_.First), std::max(last, made_.Last)};
    } else {
      made_ = {first, last};
    }
    const uint32_t end = last / kBlockBytes + 1;
    for (uint32_t block = first / kBlockBytes; block < end; ++block) {
      if (stamps_[block] == generation_) continue;
      // The stale blocks from here on, in one go.
      const uint32_t from = block * kBlockBytes;
      for (; block < end && stamps_[block] != generation_; ++block) stamps_[block] = generation_;
      const uint32_t to = std::min(block * kBlockBytes, key_.DataLast + 1);
      Scale(key_.Data + from, bytes_.get() + from, to - from);
    }
  }

 private:
  static constexpr uint32_t kBlockBytes = 128;
  struct Key {
    const uint8_t* Data = nullptr;
    uint32_t DataLast = 0;
    int8_t Volume = 0;
    uint8_t Scale = 0;
    bool Biased = false;
    uint32_t Epoch = 0;
    bool operator==(const Key&) const = default;
  };

  void Scale(const uint8_t* from, uint8_t* to, uint32_t count) const {
    const int factor = key_.Scale * key_.Volume;
    const uint8_t bias = key_.Biased ? 0x80 : 0;
#if defined(__x86_64__)
    // Songs that step over several bytes a sample and change volume every
    // tick scale more bytes than they mix: four times as many at a time
    // where the processor has the registers for it.
    if (Wide()) return ScaleWide(from, to, count, factor, bias);
#endif
    ScaleBytes(from, to, count, factor, bias);
  }

  struct Range {
    uint32_t First = 1;  // empty
    uint32_t Last = 0;
  };

  Key key_;
  Range made_;
  uint32_t generation_ = 0;
  std::unique_ptr<uint8_t[]> bytes_;
  std::vector<uint32_t> stamps_;  // the generation each block was made in
};

// One per music voice. RenderCaptured runs on one thread at a time, as the
// virtual timer does.
ScaledCopy Copies[kMusicVoices];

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

// A cursor in its two halves, for the mixing loop: one add and one
// add-with-carry step it, the high half is the address to read.
struct Halves {
  uint64_t Low = 0;
  uint64_t High = 0;
  explicit Halves(Cursor cursor = 0) : Low(static_cast<uint64_t>(cursor)), High(static_cast<uint64_t>(cursor >> 64)) {}
  Cursor Whole() const { return Cursor{High} << 64 | Low; }
};

// Where a wrapping voice runs out (the address of its loop end) and where it
// is taken back to (its loop start's).
struct Wrap {
  uintptr_t End = UINTPTR_MAX;
  uintptr_t Start = 0;
};

// Steps the cursor on and reads what its byte adds; a wrapping voice (in its
// loop, so its end is its loop end) that has run out is first taken back to
// its loop start, the fraction kept, by a compare and a conditional move
// rather than a branch, which a short loop makes unpredictable. Written out
// for x86-64: the compiler otherwise works the cursor's value out at the end
// of a run with a 128-bit multiplication, and does not keep it in registers.
template <bool kWrapping>
inline uint8_t Next(Halves& cursor, const Halves& step, const Wrap& wrap) {
#if defined(__x86_64__)
  if constexpr (kWrapping) {
    asm("cmpq %[end], %[high]\n\tcmova %[start], %[high]\n\taddq %[step_low], %[low]\n\tadcq %[step_high], %[high]"
        : [low] "+r"(cursor.Low), [high] "+r"(cursor.High)
        : [end] "rm"(wrap.End), [start] "rm"(wrap.Start), [step_low] "rm"(step.Low), [step_high] "rm"(step.High)
        : "cc");
  } else {
    asm("addq %[step_low], %[low]\n\tadcq %[step_high], %[high]"
        : [low] "+r"(cursor.Low), [high] "+r"(cursor.High)
        : [step_low] "rm"(step.Low), [step_high] "rm"(step.High)
        : "cc");
  }
#else
  if (kWrapping && cursor.High > wrap.End) cursor.High = wrap.Start;
  cursor = Halves(cursor.Whole() + step.Whole());
#endif
  return *reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(cursor.High));
}

// Which voices sound in a stretch: bit i for voice i.
constexpr bool Has(unsigned mask, int voice) { return (mask >> voice & 1) != 0; }

// Mixes `n` samples of the voices in kMask into `out`: voices 0 and 3 to A,
// 1 and 2 to A (mono) or B (stereo). None runs out or wraps but those in
// kWrapMask, which wrap in place. Voice 0 (and in stereo voice 1 for B)
// brings the 128 through its copy; without it the byte starts at 128.
// Everything is held in locals so it stays in registers: the output could
// alias anything.
template <unsigned kMask, unsigned kWrapMask, Layout kLayout>
inline void MixRun(Cursor* at, const Cursor* steps, const Wrap* wraps, uint32_t n, uint8_t* out) {
  constexpr bool kMono = kLayout == Layout::kMono;
  constexpr uint32_t kWidth = kMono ? 1 : 2;
  constexpr bool kBiasA = Has(kMask, 0);
  constexpr bool kBiasB = !kMono && Has(kMask, 1);
  Halves c0(at[0]), c1(at[1]), c2(at[2]), c3(at[3]);
  const Halves s0(steps[0]), s1(steps[1]), s2(steps[2]), s3(steps[3]);
  const Wrap w0 = wraps[0], w1 = wraps[1], w2 = wraps[2], w3 = wraps[3];
  const auto sample = [&](uint8_t* to) {
    uint8_t a = kBiasA ? 0 : 0x80;
    uint8_t b = kBiasB ? 0 : 0x80;
    if constexpr (Has(kMask, 0)) a += Next<Has(kWrapMask, 0)>(c0, s0, w0);
    if constexpr (Has(kMask, 1)) (kMono ? a : b) += Next<Has(kWrapMask, 1)>(c1, s1, w1);
    if constexpr (Has(kMask, 2)) (kMono ? a : b) += Next<Has(kWrapMask, 2)>(c2, s2, w2);
    if constexpr (Has(kMask, 3)) a += Next<Has(kWrapMask, 3)>(c3, s3, w3);
    to[0] = a;
    if constexpr (!kMono) to[1] = b;
  };
  // Eight at a time, then one at a time: the compiler's own unrolling enters
  // through a chain of tests on the count and moves the cursors between
  // registers.
  constexpr uint32_t kAtATime = 8;
  for (; n >= kAtATime; n -= kAtATime, out += kAtATime * kWidth) {
#pragma GCC unroll 8
    for (uint32_t i = 0; i < kAtATime; ++i) sample(out + i * kWidth);
  }
#pragma GCC unroll 1
  for (; n > 0; --n, out += kWidth) sample(out);
  at[0] = c0.Whole();
  at[1] = c1.Whole();
  at[2] = c2.Whole();
  at[3] = c3.Whole();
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
[[gnu::always_inline]] inline uint32_t Rewind(VoiceRun& v, Cursor& at, uint64_t reciprocal) {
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

// Mixes `n` samples of the voices in kMask in one pass. Looping voices are
// mixed in runs between their loop ends, each voice's next one known from
// its step, so the per-sample loop tests nothing.
template <unsigned kMask, unsigned kWrapMask, Layout kLayout, Addressing kMode>
void MixVoices(VoiceRun* voices, const VoiceKind* kinds, uint32_t n, uint8_t* out) {
  constexpr bool kMono = kLayout == Layout::kMono;
  Cursor at[kMusicVoices] = {};
  Cursor steps[kMusicVoices] = {};
  Wrap wraps[kMusicVoices] = {};
  uint64_t reciprocals[kMusicVoices] = {};
  uint32_t left[kMusicVoices] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
  for (int i = 0; i < kMusicVoices; ++i) {
    if (!Has(kMask, i)) continue;
    at[i] = ToCursor<kMode>(voices[i].Data, voices[i].Position);
    steps[i] = Cursor{voices[i].Step} << kCursorShift<kMode>;
    if (Has(kWrapMask, i)) {
      const auto data = reinterpret_cast<uintptr_t>(voices[i].Data);
      wraps[i] = {data + (voices[i].LoopEnd >> 8), data + (voices[i].LoopStart >> 8)};
    }
    if (kinds[i] != kLooping) continue;
    reciprocals[i] = StepReciprocal(voices[i].Step);
    left[i] = SamplesBeforeRunOut(voices[i], reciprocals[i]);
  }
  for (;;) {
    for (int i = 0; i < kMusicVoices; ++i) {
      if (Has(kMask, i) && left[i] == 0) left[i] = Rewind<kMode>(voices[i], at[i], reciprocals[i]);
    }
    const uint32_t run = std::min({n, left[0], left[1], left[2], left[3]});
    MixRun<kMask, kWrapMask, kLayout>(at, steps, wraps, run, out);
    out += run * (kMono ? 1 : 2);
    n -= run;
    // A voice that has just run out is taken back by the next interrupt.
    if (n == 0) break;
    for (uint32_t& samples : left) samples -= run;
  }
  for (int i = 0; i < kMusicVoices; ++i) {
    if (Has(kMask, i)) voices[i].Position = FromCursor<kMode>(voices[i].Data, at[i]);
  }
}

using StretchMixer = void (*)(VoiceRun*, const VoiceKind*, uint32_t, uint8_t*);

// Index: the mask of sounding voices, and above it the mask of the wrapping
// ones among them (byte addressing only).
template <Layout kLayout, Addressing kMode, unsigned kIndex>
constexpr StretchMixer MixerAt() {
  constexpr unsigned kMask = kIndex & 15, kWrapMask = kIndex >> kMusicVoices;
  if constexpr ((kWrapMask & ~kMask) != 0 || (kMode == Addressing::kWord && kWrapMask != 0)) {
    return nullptr;
  } else {
    return &MixVoices<kMask, kWrapMask, kLayout, kMode>;
  }
}

template <Layout kLayout, Addressing kMode, unsigned... kIndices>
constexpr std::array<StretchMixer, sizeof...(kIndices)> MixersFor(std::integer_sequence<unsigned, kIndices...>) {
  return {MixerAt<kLayout, kMode, kIndices>()...};
}

template <Layout kLayout, Addressing kMode>
constexpr auto kMixers = MixersFor<kLayout, kMode>(std::make_integer_sequence<unsigned, 1u << 2 * kMusicVoices>());

// The last position the voice may reach: within its block and within 16 bits.
inline uint32_t LastPosition(const MixVoice& voice, bool word) {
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

// Whether the voice's copy brings the 128 of its output byte: voice 0 for A
// and, in stereo, voice 1 for B, whether or not they sound, so that a voice
// falling silent does not change another's copy.
constexpr bool Biased(int voice, bool stereo) { return voice == 0 || (stereo && voice == 1); }

// Makes a voice's copy for the units `first` to `last` (at most its last
// position) that a stretch may read.
void MakeUnits(ScaledCopy& copy, const MixVoice& voice, bool word, uint32_t first, uint32_t last) {
  last = std::min(last, LastPosition(voice, word));
  if (first > last) return;
  copy.Make(word ? 2 * first : first, word ? 2 * last + 1 : last);
}

// Points each sounding voice of the stretch at its scaled copy, made for
// what the voice reads in `n` samples.
void PrepareCopies(uint32_t n, bool stereo, bool word, VoiceRun* runs, const VoiceKind* kinds) {
  for (int i = 0; i < kMusicVoices; ++i) {
    if (kinds[i] == kSilent) continue;
    const MixVoice& voice = Voices[i];
    ScaledCopy& copy = Copies[i];
    const uint8_t* base = copy.Prepare(voice, stereo ? 2 : 1, Biased(i, stereo));
    VoiceRun& run = runs[i];
    if (run.PastBlock) {
      copy.Make(voice.DataLast, voice.DataLast);
      run.Data = base + voice.DataLast;
      continue;
    }
    // Units moved at most in the stretch, from any fraction.
    const uint32_t reach = (n * uint32_t{voice.Step} + 0xFF) >> 8;
    const uint32_t position = voice.Position;
    MakeUnits(copy, voice, word, position, position + reach);
    if (kinds[i] == kLooping || kinds[i] == kWrapping)
      MakeUnits(copy, voice, word, voice.LoopStart, voice.LoopStart + reach);
    run.Data = base;
  }
}

// Whether a looping voice is better taken back inside the mixing loop (two
// instructions a sample) than by ending the run at each of its loop ends
// (a mispredicted branch and the restart of the run, each time): when its
// loop comes round often, and it is in its loop already, so that its end
// stays put. Byte addressing only: under word addressing the address holds
// the fraction's top bit, which a wrap keeps.
bool WrapsInPlace(const MixVoice& voice, uint32_t n, bool word) {
  constexpr uint32_t kSamplesPerWrap = 96;
  if (word || voice.End != voice.LoopEnd || voice.LoopStart > voice.LoopEnd) return false;
  const uint32_t loop = uint32_t{voice.LoopEnd} - voice.LoopStart + 1;
  // Wraps in the stretch, at least: units moved over the loop's length.
  return uint64_t{n} * voice.Step >= uint64_t{loop} * 256 * (n / kSamplesPerWrap + 1);
}

// Prepares the stretch: returns its length (0: run one interrupt the full
// way) and fills `runs` and `kinds`.
uint32_t PlanStretch(uint32_t wanted, bool stereo, bool word, VoiceRun* runs, VoiceKind* kinds) {
  // The last interrupt may be the one whose tail runs a tick or forwards the
  // clock: it mixes before its tail, so it can end the stretch.
  uint32_t n = std::min<uint32_t>(wanted, std::min(Timing.ChainCountdown, Timing.TickCountdown));
  if (FifthVoice.Data != nullptr) return 0;
  uint32_t plain[kMusicVoices] = {};
  for (int i = 0; i < kMusicVoices && n > 0; ++i) {
    const MixVoice& voice = Voices[i];
    kinds[i] = kSilent;
    if (Silent(voice)) continue;
    const uint32_t position = static_cast<uint32_t>(voice.Position) << 8 | voice.Fraction;
    if (voice.Position > LastPosition(voice, word)) {
      kinds[i] = kPlain;
      plain[i] = SamplesPastBlock(position, voice.Step, voice.End);
      n = std::min(n, plain[i]);
      // Step 0 on the last byte: the cursor stays on it.
      runs[i] = {nullptr, 0, 0, 0xFF, 0, 0xFF, true, position};
      continue;
    }
    plain[i] = PlainSamples(voice, word);
    kinds[i] = LoopsSafely(voice, word) ? kLooping : kPlain;
    if (kinds[i] == kPlain) n = std::min(n, plain[i]);
    runs[i] = {nullptr,
               position,
               voice.Step,
               static_cast<uint32_t>(voice.End) << 8 | 0xFF,
               static_cast<uint32_t>(voice.LoopStart) << 8,
               static_cast<uint32_t>(voice.LoopEnd) << 8 | 0xFF};
  }
  if (n == 0) return 0;
  // A looping voice that does not reach its end in this stretch needs no
  // test for it.
  for (int i = 0; i < kMusicVoices; ++i) {
    if (kinds[i] == kLooping && plain[i] >= n) kinds[i] = kPlain;
    if (kinds[i] == kLooping && WrapsInPlace(Voices[i], n, word)) kinds[i] = kWrapping;
  }
  PrepareCopies(n, stereo, word, runs, kinds);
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

// The voices of a mono stretch under byte addressing that are added to the
// mix of the others 16 or 8 samples at a time, where the processor can: the
// plain ones and those with loops too long to wrap in place.
unsigned ApartVoices(const VoiceRun* runs, const VoiceKind* kinds) {
  if (!Wide()) return 0;
  unsigned apart = 0;
  for (int i = 0; i < kMusicVoices; ++i) {
    const bool kind = (kinds[i] == kPlain && !runs[i].PastBlock) || kinds[i] == kLooping;
    if (kind && runs[i].Step <= kWideStep8) apart |= 1u << i;
  }
  return apart;
}

// Adds the voices set apart to the mix of the others, a looping one in runs
// between its loop ends. The one that brings the 128 brings it twice over,
// since the mix without it started from 128.
void AddApart(unsigned apart, VoiceRun* runs, const VoiceKind* kinds, uint32_t n, uint8_t* out) {
#if defined(__x86_64__)
  for (int i = 0; i < kMusicVoices; ++i) {
    if (!Has(apart, i)) continue;
    VoiceRun& run = runs[i];
    const uint8_t bias = Biased(i, false) ? 0x80 : 0;
    for (uint32_t done = 0; done < n;) {
      uint32_t samples = n - done;
      if (kinds[i] == kLooping) {
        // Run out: taken back to the loop start, the overshoot dropped and the
        // fraction kept, before its next step.
        if (run.Position > run.End) {
          run.Position = run.LoopStart | (run.Position & 0xFF);
          run.End = run.LoopEnd;
        }
        if (run.Step != 0 && run.Position <= run.End)
          samples = std::min(samples, (run.End - run.Position) / run.Step + 1);
        samples = std::max(samples, 1u);
      }
      AddPlainWide(run.Data, run.Position, run.Step, samples, out + done, bias);
      run.Position += samples * run.Step;
      done += samples;
    }
  }
#else
  (void)apart, (void)runs, (void)kinds, (void)n, (void)out;
#endif
}

}  // namespace

uint32_t RenderCaptured(bool stereo, uint8_t word_addressing, std::span<uint8_t> out) {
  const bool word = word_addressing != 0;
  const uint32_t channels = stereo ? 2 : 1;
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(out.size() / channels, UINT32_MAX));
  const auto& mixers =
      stereo ? (word ? kMixers<Layout::kStereo, Addressing::kWord> : kMixers<Layout::kStereo, Addressing::kByte>)
             : (word ? kMixers<Layout::kMono, Addressing::kWord> : kMixers<Layout::kMono, Addressing::kByte>);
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
    const unsigned apart = stereo || word ? 0 : ApartVoices(runs, kinds);
    unsigned mask = 0;
    for (int i = 0; i < kMusicVoices; ++i) {
      if (Has(apart, i)) continue;
      mask |= (kinds[i] != kSilent ? 1u : 0u) << i | (kinds[i] == kWrapping ? 1u : 0u) << (i + kMusicVoices);
    }
    if (mask == 0) {
      std::memset(at, 0x80, size_t{n} * channels);  // silence, or only voices set apart
    } else {
      mixers[mask](runs, kinds, n, at);
    }
    if (apart != 0) AddApart(apart, runs, kinds, n, at);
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
    // All but the last of these interrupts only counted down and
    // acknowledged themselves; the last runs its tail.
    if (n > 1) {
      Timing.ChainCountdown = static_cast<uint16_t>(Timing.ChainCountdown - (n - 1));
      Timing.TickCountdown = static_cast<uint16_t>(Timing.TickCountdown - (n - 1));
      pc::PortOut(pc::kInterruptCommandPort, pc::kEndOfInterrupt);
    }
    const bool tick = Timing.ChainCountdown != 1 && Timing.TickCountdown == 1;
    InterruptTail();
    done += n;
    if (tick) return done;
  }
  return done;
}

}  // namespace player
