/*
 * Turns a ModModule into module file bytes. EncodeMod checks the module first, and any problem
 * throws before output is built. It then fills a zeroed header with the title, the 31 sample
 * records, the song length, the orders and the tag. After the header come four bytes per cell for
 * the stored patterns, then every sample's data in record order. Lengths and loop positions are
 * 16-bit big-endian words counting 2-byte units. NotePeriod and PeriodOfSemitone both index
 * kPeriods.
 */
#include "tools/lib/mod_writer.h"

#include <algorithm>
#include <stdexcept>

namespace tools {
namespace {

// Finetune 0 periods, C-1 .. B-3.
constexpr std::array<uint16_t, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  //
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  //
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  // The high byte comes first and only the low 16 bits are kept: 1200 gives 0x04, 0xB0.
  out[at] = static_cast<uint8_t>(value >> 8);
  out[at + 1] = static_cast<uint8_t>(value);
}

void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t capacity) {
  // The text is cut to capacity and gets no terminator. The bytes after it keep the zeros the
  // output was created with.
  std::copy_n(text.begin(), std::min(text.size(), capacity), out.begin() + static_cast<long>(at));
}

void CheckSample(const ModSample& s) {
  // The length word counts pairs of bytes, so 65535 words (131070 bytes) is the most a sample can
  // hold.
  if (s.data.size() % 2 != 0 || s.data.size() > 2 * 0xFFFF) throw std::invalid_argument("sample '" + s.name + "': bad length");
  // The loop is stored halved as well, and it has to end within the data.
  if (s.loop_start % 2 != 0 || s.loop_length % 2 != 0 || s.loop_start + s.loop_length > s.data.size())
    throw std::invalid_argument("sample '" + s.name + "': bad loop");
}

void CheckModule(const ModModule& m) {
  if (m.orders.empty() || m.orders.size() > 128) throw std::invalid_argument("the order table needs 1..128 entries");
  for (uint8_t p : m.orders)
    if (p >= m.patterns.size()) throw std::invalid_argument("an order names a missing pattern");
  for (const ModSample& s : m.samples) CheckSample(s);
}

void PutSampleRecord(std::vector<uint8_t>& out, size_t at, const ModSample& s) {
  using namespace formats::mod;
  PutText(out, at, s.name, kSampleNameBytes);
  PutWord(out, at + kSampleLengthField, static_cast<uint32_t>(s.data.size() / 2));
  out[at + kSampleFinetuneField] = s.finetune & 15;
  out[at + kSampleVolumeField] = std::min<uint8_t>(s.volume, 64);
  // A loop under 8 bytes is written as start 0 and length 1 word, meaning the sample does not
  // loop.
  bool loops = s.loop_length >= 8;
  PutWord(out, at + kSampleLoopStartField, loops ? s.loop_start / 2 : 0);
  PutWord(out, at + kSampleLoopLengthField, loops ? s.loop_length / 2 : 1);
}

void AppendCell(std::vector<uint8_t>& out, const ModCell& c) {
  // The sample's 0x10 bit shares the first byte with the top of the 12-bit period. Sample 17 with
  // period 428, effect 0xC and param 40 gives the bytes 0x11, 0xAC, 0x1C, 0x28.
  out.push_back(static_cast<uint8_t>((c.sample & 0x10) | ((c.period >> 8) & 0x0F)));
  out.push_back(static_cast<uint8_t>(c.period));
  out.push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
  out.push_back(c.param);
}

}  // namespace

uint16_t NotePeriod(std::string_view name) {
  static constexpr std::string_view kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  // Octave digits 1..3 select a row of 12 periods, so "F#3" reads index 24+6=30.
  if (name.size() != 3 || name[2] < '1' || name[2] > '3') return 0;
  for (int i = 0; i < 12; ++i)
    if (name.substr(0, 2) == kNames[i]) return kPeriods[(name[2] - '1') * 12 + i];
  return 0;
}

// Clamping stops out-of-range input from reading past the table: 40 reads index 35 and -3 reads
// index 0.
uint16_t PeriodOfSemitone(int semitones) { return kPeriods[std::clamp(semitones, 0, 35)]; }

std::vector<uint8_t> EncodeMod(const ModModule& m) {
  CheckModule(m);
  std::vector<uint8_t> out(kModHeaderBytes, 0);
  using namespace formats::mod;
  PutText(out, 0, m.title, kTitleBytes);
  for (int i = 0; i < kSampleCount; ++i) PutSampleRecord(out, SampleRecordOffset(i), m.samples[i]);
  out[kSongLengthOffset] = static_cast<uint8_t>(m.orders.size());
  out[kRestartOffset] = 0;
  // Entries past the song length keep their zero fill.
  std::copy(m.orders.begin(), m.orders.end(), out.begin() + kOrderTableOffset);
  PutText(out, kTagOffset, "M.K.", kTagBytes);
  // Every pattern up to the highest order is stored, used or not.
  int stored = 1 + *std::max_element(m.orders.begin(), m.orders.end());
  for (int p = 0; p < stored; ++p)
    for (const ModCell& c : m.patterns[p]) AppendCell(out, c);
  // The data is written in the same order as the records whose length words describe it.
  for (const ModSample& s : m.samples)
    for (int8_t v : s.data) out.push_back(static_cast<uint8_t>(v));
  return out;
}

}  // namespace tools
