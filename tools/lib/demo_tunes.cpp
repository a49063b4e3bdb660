#include "tools/lib/demo_tunes.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tools {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Sample numbers, the same in all three tunes.
enum Instrument : uint8_t { kLead = 1, kBass, kKick, kSnare, kHat, kPad, kPluck, kBell };

int8_t Clip(double v) { return static_cast<int8_t>(std::clamp(std::lround(v * 127.0), -127L, 127L)); }

// A looped single-cycle wave (32 samples sound about C-4 when played at C-2),
// repeated `cycles` times so that the loop is long enough to mix smoothly.
ModSample Looped(std::string name, uint8_t volume, int cycle, int cycles, const std::function<double(double)>& wave) {
  ModSample s{std::move(name), {}, 0, volume, 0, 0};
  for (int i = 0; i < cycle * cycles; ++i) s.data.push_back(Clip(wave(static_cast<double>(i % cycle) / cycle)));
  s.loop_length = static_cast<uint32_t>(s.data.size());
  return s;
}

// A one-shot sound of `length` samples; `shape` gets the position 0..1.
ModSample OneShot(std::string name, uint8_t volume, int length, const std::function<double(int, double)>& shape) {
  ModSample s{std::move(name), {}, 0, volume, 0, 0};
  for (int i = 0; i < length; ++i) s.data.push_back(Clip(shape(i, static_cast<double>(i) / length)));
  return s;
}

// Deterministic noise in -1..1.
double Noise(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return static_cast<int32_t>(seed) / 2147483648.0;
}

std::array<ModSample, 31> Instruments() {
  std::array<ModSample, 31> s;
  s[kLead - 1] = Looped("lead square", 44, 32, 2, [](double t) { return t < 0.5 ? 0.6 : -0.6; });
  s[kBass - 1] = Looped("bass saw", 56, 64, 1, [](double t) { return 0.9 - 1.8 * t; });
  s[kKick - 1] = OneShot("kick", 64, 2400, [](int i, double t) {
    return std::sin(2 * kPi * 60.0 * i / 8287.0 * (1.0 + 2.0 * (1 - t) * (1 - t))) * (1 - t) * (1 - t);
  });
  uint32_t snare_seed = 7;
  s[kSnare - 1] = OneShot("snare", 52, 2200, [&snare_seed](int i, double t) {
    return (0.7 * Noise(snare_seed) + 0.3 * std::sin(2 * kPi * 190.0 * i / 8287.0)) * std::pow(1 - t, 3);
  });
  uint32_t hat_seed = 99;
  s[kHat - 1] = OneShot("hat", 30, 500, [&hat_seed](int, double t) { return Noise(hat_seed) * std::pow(1 - t, 4); });
  s[kPad - 1] = Looped("soft pad", 40, 32, 8, [](double t) {
    return 0.5 * std::sin(2 * kPi * t) + 0.25 * std::sin(4 * kPi * t) + 0.12 * std::sin(6 * kPi * t);
  });
  // A plucked string: a noise burst fed round a short averaging delay line.
  std::vector<double> ring(32);
  uint32_t pluck_seed = 1234;
  for (double& v : ring) v = Noise(pluck_seed);
  s[kPluck - 1] = OneShot("pluck", 58, 4000, [&ring](int i, double) {
    size_t k = static_cast<size_t>(i) % ring.size();
    double out = ring[k];
    ring[k] = 0.996 * 0.5 * (ring[k] + ring[(k + 1) % ring.size()]);
    return out * 0.8;
  });
  s[kBell - 1] = OneShot("bell", 50, 6000, [](int i, double t) {
    double x = 2 * kPi * i / 32.0;
    return (0.6 * std::sin(x) + 0.3 * std::sin(2.76 * x) + 0.15 * std::sin(5.4 * x)) * std::exp(-4 * t);
  });
  s[30].name = "made by demo_mod";
  return s;
}

// Chord roots as semitones above C-1, and whether each chord is minor.
struct Chord {
  int root;
  bool minor;
};

ModCell Note(uint8_t sample, int semitone, uint8_t effect = 0, uint8_t param = 0) {
  return {sample, PeriodOfSemitone(semitone), effect, param};
}
ModCell Effect(uint8_t effect, uint8_t param) { return {0, 0, effect, param}; }

// Four bars of 16 rows, one chord per bar.
using Bars = std::array<Chord, 4>;

void Drums(ModModule& m, int p, int ch, bool busy) {
  for (int row = 0; row < kModRows; row += 2) {
    int beat = row % 16;
    if (beat == 0 || (busy && beat == 10)) m.Cell(p, row, ch) = Note(kKick, 12);
    else if (beat == 4 || beat == 12) m.Cell(p, row, ch) = Note(kSnare, 12);
    else if (busy || beat % 4 == 2) m.Cell(p, row, ch) = Note(kHat, 24, 0xC, beat % 4 == 2 ? 40 : 24);
  }
}

// Root and fifth, sliding into each new root with a tone portamento.
void Bass(ModModule& m, int p, int ch, const Bars& bars) {
  for (int bar = 0; bar < 4; ++bar) {
    int root = bars[bar].root % 12;
    int r = bar * 16;
    m.Cell(p, r, ch) = bar == 0 ? Note(kBass, root) : Note(kBass, root, 3, 0x20);
    m.Cell(p, r + 6, ch) = Note(kBass, root + 7);
    m.Cell(p, r + 8, ch) = Note(kBass, root + 12);
    m.Cell(p, r + 12, ch) = Note(kBass, root + 7);
  }
}

// The chord as one arpeggiated note per bar.
void Arpeggio(ModModule& m, int p, int ch, const Bars& bars, uint8_t sample, int octave) {
  for (int bar = 0; bar < 4; ++bar) {
    uint8_t arp = bars[bar].minor ? 0x37 : 0x47;
    m.Cell(p, bar * 16, ch) = Note(sample, bars[bar].root % 12 + 12 * octave, 0, arp);
    for (int r = 1; r < 16; ++r) m.Cell(p, bar * 16 + r, ch) = Effect(0, arp);
  }
}

// A melody of chord tones (`steps` pick root, third, fifth, octave); long
// notes get a vibrato, the phrase end fades.
void Melody(ModModule& m, int p, int ch, const Bars& bars, const std::array<int, 8>& steps, uint8_t sample) {
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& c = bars[bar];
    int third = c.minor ? 3 : 4;
    const int tones[4] = {0, third, 7, 12};
    for (int half = 0; half < 2; ++half) {
      int r = bar * 16 + half * 8;
      int step = steps[(bar * 2 + half) % 8];
      m.Cell(p, r, ch) = Note(sample, 12 + c.root % 12 + tones[step & 3]);
      for (int k = 3; k < 7; ++k) m.Cell(p, r + k, ch) = Effect(4, 0x34);
    }
  }
  m.Cell(p, 60, ch) = Effect(0xA, 0x04);
  m.Cell(p, 62, ch) = Effect(0xA, 0x08);
}

ModModule Blank(std::string title, int patterns) {
  ModModule m;
  m.title = std::move(title);
  m.samples = Instruments();
  m.patterns.resize(patterns);
  return m;
}

}  // namespace

ModModule VelmoraTune() {
  ModModule m = Blank("velmora demo", 4);
  const Bars verse = {{{9, true}, {5, false}, {0, false}, {7, false}}};   // Am F C G
  const Bars bridge = {{{2, true}, {9, true}, {5, false}, {4, false}}};   // Dm Am F E
  // 0: intro, pad and bass only.
  Bass(m, 0, 1, verse);
  Arpeggio(m, 0, 2, verse, kPad, 2);
  m.Cell(0, 0, 0) = Effect(0xF, 6);
  for (int r = 48; r < 64; r += 4) m.Cell(0, r, 0) = Note(kSnare, 12, 0xC, static_cast<uint8_t>(16 + r - 48));
  // 1: verse; its first half plays twice (pattern loop on the melody channel).
  Drums(m, 1, 0, false);
  Bass(m, 1, 1, verse);
  Arpeggio(m, 1, 2, verse, kLead, 1);
  Melody(m, 1, 3, verse, {2, 1, 0, 2, 3, 2, 1, 0}, kPluck);
  m.Cell(1, 0, 3).effect = 0xE, m.Cell(1, 0, 3).param = 0x60;
  m.Cell(1, 31, 3) = Effect(0xE, 0x61);
  // 2: bridge, faster.
  Drums(m, 2, 0, true);
  m.Cell(2, 0, 0).effect = 0xF, m.Cell(2, 0, 0).param = 4;
  Bass(m, 2, 1, bridge);
  Arpeggio(m, 2, 2, bridge, kLead, 1);
  Melody(m, 2, 3, bridge, {0, 2, 3, 1, 2, 0, 1, 3}, kBell);
  // 3: outro, back to speed 6; a portamento up to a held note that fades.
  Drums(m, 3, 0, false);
  m.Cell(3, 0, 0).effect = 0xF, m.Cell(3, 0, 0).param = 6;
  Bass(m, 3, 1, verse);
  Arpeggio(m, 3, 2, verse, kPad, 2);
  m.Cell(3, 0, 3) = Note(kLead, 21);
  for (int r = 1; r < 16; ++r) m.Cell(3, r, 3) = Effect(1, 2);
  m.Cell(3, 16, 3) = Note(kLead, 33, 4, 0x46);
  for (int r = 17; r < 64; ++r) m.Cell(3, r, 3) = Effect(r < 40 ? 4 : 6, r < 40 ? 0x46 : 0x01);
  m.orders = {0, 1, 2, 1, 3};
  return m;
}

ModModule ChiptuneTune() {
  ModModule m = Blank("chiptune", 3);
  const Bars a = {{{0, false}, {9, true}, {5, false}, {7, false}}};   // C Am F G
  const Bars b = {{{5, false}, {7, false}, {4, true}, {9, true}}};    // F G Em Am
  for (int p = 0; p < 3; ++p) {
    const Bars& bars = p == 1 ? b : a;
    Drums(m, p, 0, p > 0);
    Bass(m, p, 1, bars);
    Arpeggio(m, p, 2, bars, kLead, 2);
    Melody(m, p, 3, bars, {3, 2, 3, 1, 0, 1, 2, 2}, kLead);
  }
  m.Cell(0, 0, 0).effect = 0xF, m.Cell(0, 0, 0).param = 3;
  // A falling zap at the end of each pattern.
  for (int p = 0; p < 3; ++p) {
    m.Cell(p, 60, 3) = Note(kLead, 35);
    for (int r = 61; r < 64; ++r) m.Cell(p, r, 3) = Effect(2, 0x18);
  }
  m.orders = {0, 1, 0, 2};
  return m;
}

ModModule DriftTune() {
  ModModule m = Blank("drift", 2);
  const Bars a = {{{2, true}, {10, false}, {5, false}, {0, false}}};   // Dm Bb F C
  const Bars b = {{{7, true}, {2, true}, {10, false}, {9, false}}};    // Gm Dm Bb A
  for (int p = 0; p < 2; ++p) {
    const Bars& bars = p == 0 ? a : b;
    Bass(m, p, 1, bars);
    Arpeggio(m, p, 2, bars, kPad, 2);
    Melody(m, p, 3, bars, {0, 2, 1, 3, 2, 1, 0, 0}, kBell);
    // Slow swells on the pad.
    for (int bar = 0; bar < 4; ++bar) {
      m.Cell(p, bar * 16, 2).effect = 0xC, m.Cell(p, bar * 16, 2).param = 8;
      for (int r = 1; r < 8; ++r) m.Cell(p, bar * 16 + r, 2) = Effect(0xA, 0x30);
      for (int r = 10; r < 16; ++r) m.Cell(p, bar * 16 + r, 2) = Effect(0xA, 0x02);
    }
    for (int r = 0; r < kModRows; r += 16) m.Cell(p, r, 0) = Note(kKick, 12, 0xC, 32);
  }
  m.Cell(0, 0, 0).effect = 0xF, m.Cell(0, 0, 0).param = 9;
  m.orders = {0, 1};
  return m;
}

}  // namespace tools
