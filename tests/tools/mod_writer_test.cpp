/*
 * Tests tools::EncodeMod by encoding a small hand-built module and reading its bytes back at fixed
 * offsets, and checks that EncodeMod throws std::invalid_argument for modules the format cannot
 * hold. It also checks tools::NotePeriod against known periods and refusals, and checks each demo
 * tune's encoded size, order count and, for one tune, the effects its played cells use. Word reads
 * the two-byte big-endian values the header uses for sample lengths and loops.
 */
#include "tools/lib/mod_writer.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "tools/lib/demo_tunes.h"

namespace {

using tools::EncodeMod;
using tools::ModModule;

// Big-endian: bytes 0x01 0x02 give 258.
int Word(const std::vector<uint8_t>& f, size_t at) { return f[at] << 8 | f[at + 1]; }

ModModule Small() {
  ModModule m;
  m.title = "a title longer than twenty";
  // Sample 1 has 10 bytes of -3, finetune 5, volume 40 and a loop starting at byte 2 for 8 bytes;
  // the header stores these in words as 5, 1 and 4.
  m.samples[0] = {"looped", std::vector<int8_t>(10, -3), 5, 40, 2, 8};
  // Sample 17 has 4 bytes and no loop; its volume of 80 must come out as 64.
  m.samples[16] = {"plain", {1, 2, 3, 4}, 0, 80, 0, 0};
  m.patterns.resize(3);
  // The highest order is 1, so only patterns 0 and 1 are written and pattern 2 adds nothing to the
  // file.
  m.orders = {1, 0, 1};
  m.Cell(1, 2, 3) = {17, 428, 0xE, 0x61};
  return m;
}

TEST(ModWriter, HeaderPatternsAndSamples) {
  std::vector<uint8_t> f = EncodeMod(Small());
  // Patterns 0..1 are stored (the highest order is 1), pattern 2 is not.
  ASSERT_EQ(f.size(), 1084u + 2 * 1024u + 10u + 4u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 20), "a title longer than ");
  EXPECT_EQ(std::string(f.begin() + 1080, f.begin() + 1084), "M.K.");
  // Byte 950 is the order count and the order table starts at 952; byte 955 lies past the three
  // orders and reads 0.
  EXPECT_EQ(f[950], 3);
  EXPECT_EQ(f[952], 1);
  EXPECT_EQ(f[953], 0);
  EXPECT_EQ(f[954], 1);
  EXPECT_EQ(f[955], 0);
  // Sample 1: length, finetune, volume, loop in words.
  EXPECT_EQ(Word(f, 20 + 22), 5);
  EXPECT_EQ(f[20 + 24], 5);
  EXPECT_EQ(f[20 + 25], 40);
  EXPECT_EQ(Word(f, 20 + 26), 1);
  EXPECT_EQ(Word(f, 20 + 28), 4);
  // Sample 17 has no loop; its volume is capped at 64.
  size_t s17 = 20 + 30 * 16;
  EXPECT_EQ(Word(f, s17 + 22), 2);
  EXPECT_EQ(f[s17 + 25], 64);
  // A sample with no loop still has 1 in its loop-length word.
  EXPECT_EQ(Word(f, s17 + 28), 1);
  // Pattern 1, row 2, channel 3: sample 17 splits over two nibbles.
  size_t cell = 1084 + 1024 + 16 * 2 + 4 * 3;
  // Period 428 is 0x1AC: byte 0 is sample 17's high nibble, 0x10, plus 0x1, giving 0x11, and byte
  // 1 is 0xAC. Byte 2 is the sample's low nibble 1 above effect E, giving 0x1E.
  EXPECT_EQ(f[cell], 0x11);
  EXPECT_EQ(f[cell + 1], 0xAC);
  EXPECT_EQ(f[cell + 2], 0x1E);
  EXPECT_EQ(f[cell + 3], 0x61);
  // Sample data in sample order after the patterns.
  EXPECT_EQ(static_cast<int8_t>(f[1084 + 2048]), -3);
  EXPECT_EQ(f[1084 + 2048 + 10], 1);
  EXPECT_EQ(f.back(), 4);
}

TEST(ModWriter, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* name;
    void (*spoil)(ModModule&);
  };
  // Each case breaks one field of Small so that EncodeMod must refuse it.
  const Case cases[] = {
      {"no orders", [](ModModule& m) { m.orders.clear(); }},
      {"129 orders", [](ModModule& m) { m.orders.assign(129, 0); }},
      {"order of a missing pattern", [](ModModule& m) { m.orders.push_back(3); }},
      {"odd sample length", [](ModModule& m) { m.samples[2].data.resize(3); }},
      {"loop past the data", [](ModModule& m) { m.samples[0].loop_length = 10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh module for each case, so a case tests only its own change.
    ModModule m = Small();
    c.spoil(m);
    EXPECT_THROW(EncodeMod(m), std::invalid_argument);
  }
}

TEST(ModWriter, NotePeriods) {
  // Periods halve with each octave: C-1 is 856 and C-2 is 428.
  EXPECT_EQ(tools::NotePeriod("C-1"), 856);
  EXPECT_EQ(tools::NotePeriod("C-2"), 428);
  EXPECT_EQ(tools::NotePeriod("A-3"), 127);
  EXPECT_EQ(tools::NotePeriod("B-3"), 113);
  // An unknown note letter, an octave outside 1 to 3, a missing dash, an empty string or extra
  // characters each give 0.
  for (const char* bad : {"H-2", "C-4", "C-0", "C2", "", "C#22"}) EXPECT_EQ(tools::NotePeriod(bad), 0) << bad;
}

// The effects each played cell uses, as "E6" for extended commands and
// "F<n>" for each speed set.
std::set<std::string> EffectsPlayed(const ModModule& m) {
  // Goes over patterns in order-list order, so a pattern that is never ordered adds nothing and a
  // repeated one adds nothing new to the set.
  std::set<std::string> used;
  for (uint8_t p : m.orders)
    for (const tools::ModCell& c : m.patterns[p]) {
      if (c.effect == 0 && c.param != 0) used.insert("0");
      // The effect number is looked up as its hex digit, so effect 0xA is stored as "A".
      if (c.effect >= 1 && c.effect <= 0xA) used.insert(std::string(1, "0123456789A"[c.effect]));
      if (c.effect == 0xE) used.insert(std::string("E") + std::to_string(c.param >> 4));
      // Speed parameters of 32 and above are not counted here.
      if (c.effect == 0xF && c.param < 32) used.insert(std::string("F") + std::to_string(c.param));
    }
  return used;
}

TEST(DemoTunes, LayoutOfEachTune) {
  for (const ModModule& m : {tools::VelmoraTune(), tools::ChiptuneTune(), tools::DriftTune()}) {
    SCOPED_TRACE(m.title);
    std::vector<uint8_t> f = EncodeMod(m);
    size_t sample_bytes = 0;
    // Each 30-byte sample record holds its length in words at offset 22, doubled here to bytes.
    for (int i = 0; i < 31; ++i) sample_bytes += 2 * Word(f, 20 + 30 * i + 22);
    // The highest pattern number in the 128-entry order table fixes how many patterns the file
    // stores.
    int highest = *std::max_element(f.begin() + 952, f.begin() + 1080);
    EXPECT_EQ(f.size(), 1084u + 1024u * (highest + 1) + sample_bytes);
    EXPECT_GE(f[950], 2);
    EXPECT_GE(sample_bytes, 1000u);
  }
}

TEST(DemoTunes, VelmoraShowsTheEffects) {
  std::set<std::string> used = EffectsPlayed(tools::VelmoraTune());
  for (const char* effect : {"0", "1", "3", "4", "A", "E6"}) EXPECT_TRUE(used.count(effect)) << effect;
  int speeds = 0;
  // Each distinct F entry is a different speed, so at least two speed values must be set.
  for (const std::string& e : used) speeds += e[0] == 'F';
  EXPECT_GE(speeds, 2);
}

}  // namespace
