// What a file under a module's name is, and what the loader does with it.
#include "player/module_kind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

#include "pc/dos_memory.h"
#include "player/loader.h"
#include "player/player.h"
#include "player/state.h"
#include "tests/player/module_fixture.h"

namespace {

using player::ModuleKind;
using player_testing::ModuleBytes;
using player_testing::NarrowToFifteenSamples;
using player_testing::PlayerTest;

// Views the string's bytes as unsigned without copying them, so the span is only valid while the
// string lives.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// ModuleBytes' header is 1084 bytes and ends in the four-byte tag at 1080. The string is taken by
// value, so the caller's copy stays as it was.
std::string WithTag(std::string bytes, const std::string& tag) { return bytes.replace(1080, 4, tag); }

// Two patterns, samples 1, 2 and 15.
std::string SmallModule(const std::string& tag) {
  ModuleBytes module;
  // Song length 2 with order position 1 set to pattern 1 gives two patterns, 2048 bytes. The
  // samples are 40 words (80 bytes), 8 words at volume 30, and 100 words. Sample 15 is the last
  // record that NarrowToFifteenSamples keeps.
  module.SongLength(2).Order(1, 1).Sample(1, 40, "", 64).Sample(2, 8, "", 30).Sample(15, 100, "", 64);
  return WithTag(module.Build(), tag);
}

// A 31-sample module whose bytes would also read as a complete 15-sample one:
// sample 16's name starts with the byte 1 (a song length), the records after
// it are zeros (an order table of pattern 0), and the file holds more than
// that reading announces.
std::string AmbiguousModule(const std::string& tag) {
  ModuleBytes module;
  // Sample 16's record starts at 20 + 30 × 15 = 470, so its name byte lands where the 15-sample
  // layout reads the song length. Its volume of 0 keeps the order table read from bytes 472 on all
  // zeros. Read as 15 samples, the file announces 600 + 1024 + 1200 = 2824 bytes, but it holds
  // 1084 + 1024 + 1200 = 3308.
  module.Sample(1, 600).Sample(16, 0, "\x01", 0);
  return WithTag(module.Build(), tag);
}

std::string ExtendedHead() {
  // Starts with the text signature and is zero-padded to 336 bytes.
  std::string bytes = "Extended Module: song";
  bytes.resize(336, '\0');
  return bytes;
}

std::string ScreamTrackerHead() {
  // The "SCRM" signature sits at offset 44 of a 96-byte head.
  std::string bytes(96, '\0');
  bytes.replace(0, 4, "song");
  bytes.replace(44, 4, "SCRM");
  return bytes;
}

std::string ImpulseHead() {
  // Starts with "IMPM" and is zero-padded to 192 bytes.
  std::string bytes = "IMPMsong";
  bytes.resize(192, '\0');
  return bytes;
}

struct KindCase {
  const char* what;
  std::string bytes;
  ModuleKind kind;
  // channels is 4 for both four-channel kinds, the tag's count for kOtherChannels, and 0 for the
  // non-MOD formats.
  int channels;
};

TEST(ClassifyModule, EachKindByItsTagSignatureOrLayout) {
  // The narrowed file is 600 + 2048 + 80 + 16 + 200 = 2944 bytes. Cut 4 bytes short it still reads
  // as 15 samples, but cut 5 bytes short it reads as four-channel.
  const std::string fifteen = NarrowToFifteenSamples(SmallModule("M.K."));
  const KindCase cases[] = {
      {"M.K.", SmallModule("M.K."), ModuleKind::kFourChannel, 4},
      {"M!K!", SmallModule("M!K!"), ModuleKind::kFourChannel, 4},
      {"FLT4", SmallModule("FLT4"), ModuleKind::kFourChannel, 4},
      {"4CHN", SmallModule("4CHN"), ModuleKind::kFourChannel, 4},
      {"unknown tag", SmallModule("ABCD"), ModuleKind::kFourChannel, 4},
      {"no tag", SmallModule(std::string(4, '\0')), ModuleKind::kFourChannel, 4},
      {"odd tag, fits both layouts", AmbiguousModule("WXYZ"), ModuleKind::kFourChannel, 4},
      {"6CHN", SmallModule("6CHN"), ModuleKind::kOtherChannels, 6},
      {"8CHN", SmallModule("8CHN"), ModuleKind::kOtherChannels, 8},
      {"FLT8", SmallModule("FLT8"), ModuleKind::kOtherChannels, 8},
      {"CD81", SmallModule("CD81"), ModuleKind::kOtherChannels, 8},
      {"OKTA", SmallModule("OKTA"), ModuleKind::kOtherChannels, 8},
      {"12CH", SmallModule("12CH"), ModuleKind::kOtherChannels, 12},
      {"15 samples", fifteen, ModuleKind::kFifteenSample, 4},
      {"15 samples, 4 bytes short", fifteen.substr(0, fifteen.size() - 4), ModuleKind::kFifteenSample, 4},
      {"15 samples, 5 bytes short", fifteen.substr(0, fifteen.size() - 5), ModuleKind::kFourChannel, 4},
      {"XM", ExtendedHead(), ModuleKind::kExtended, 0},
      {"S3M", ScreamTrackerHead(), ModuleKind::kScreamTracker, 0},
      {"IT", ImpulseHead(), ModuleKind::kImpulse, 0},
      {"short file", std::string(100, '\0'), ModuleKind::kFourChannel, 4},
  };
  for (const KindCase& c : cases) {
    // The classifier sees only the first kModKindHeadBytes bytes and the full size. substr keeps
    // whole strings shorter than that, such as the 100-byte short file.
    const std::string head = c.bytes.substr(0, player::kModKindHeadBytes);
    const player::ModuleVerdict verdict = player::ClassifyModule(Bytes(head), c.bytes.size());
    EXPECT_EQ(verdict.kind, c.kind) << c.what;
    EXPECT_EQ(verdict.channels, c.channels) << c.what;
  }
}

TEST(ClassifyModule, FifteenSampleFieldsOutOfRangeAreNotOne) {
  std::string fifteen = NarrowToFifteenSamples(SmallModule("M.K."));
  // These are offsets in the narrowed layout: the song length at 470, set to 0 or 129; the first
  // order entry at 472, set to 128; and sample 1's volume at 45, set to 65. Each one breaks the
  // 15-sample reading, so the file falls back to four-channel.
  for (auto [offset, value] : {std::pair{470, 0}, {470, 129}, {472, 128}, {20 + 25, 65}}) {
    std::string bytes = fifteen;
    bytes[offset] = static_cast<char>(value);
    EXPECT_EQ(player::ClassifyModule(Bytes(bytes.substr(0, 1084)), bytes.size()).kind, ModuleKind::kFourChannel)
        << offset << " = " << value;
  }
}

TEST(ModuleRefusal, SaysWhatTheFileIs) {
  using player::ModuleRefusal;
  // "an" goes before counts spoken with a vowel sound, 8 and 11, and "a" before 6 and 32. The two
  // playable kinds give an empty reason.
  EXPECT_EQ(ModuleRefusal({ModuleKind::kOtherChannels, 8}), "an 8-channel module; the player plays four channels");
  EXPECT_EQ(ModuleRefusal({ModuleKind::kOtherChannels, 6}), "a 6-channel module; the player plays four channels");
  EXPECT_EQ(ModuleRefusal({ModuleKind::kOtherChannels, 11}), "an 11-channel module; the player plays four channels");
  EXPECT_EQ(ModuleRefusal({ModuleKind::kOtherChannels, 32}), "a 32-channel module; the player plays four channels");
  EXPECT_EQ(ModuleRefusal({ModuleKind::kExtended, 0}), "an Extended Module (XM), not a four-channel MOD");
  EXPECT_EQ(ModuleRefusal({ModuleKind::kScreamTracker, 0}), "a Scream Tracker 3 module (S3M), not a four-channel MOD");
  EXPECT_EQ(ModuleRefusal({ModuleKind::kImpulse, 0}), "an Impulse Tracker module (IT), not a four-channel MOD");
  EXPECT_EQ(ModuleRefusal({ModuleKind::kFourChannel, 4}), "");
  EXPECT_EQ(ModuleRefusal({ModuleKind::kFifteenSample, 4}), "");
}

class ModuleKindLoadTest : public PlayerTest {
 protected:
  // The result starts at 99 so the check sees a code that ModLoadZ wrote.
  uint16_t Load(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    uint16_t result = 99;
    player::ModLoadZ(result, name.c_str());
    return result;
  }
  // The image's header and patterns, and every sample block's data.
  std::string Loaded() const {
    // Rebuilds a file from the loaded image: the header, 1024 bytes per pattern, then each
    // sample's block. Lengths come from the image's own records, big-endian words × 2, so the
    // result can be compared byte for byte with Build.
    const auto& m = player::Module;
    std::string bytes(reinterpret_cast<const char*>(m.ModuleImage), 1084 + 1024 * m.PatternCount);
    for (int i = 0; i < 31; ++i) {
      const uint8_t* record = m.ModuleImage + 20 + 30 * i;
      const size_t length = 2u * (record[22] << 8 | record[23]);
      if (length) bytes.append(reinterpret_cast<const char*>(m.SampleTable[i]), length);
    }
    return bytes;
  }
};

TEST_F(ModuleKindLoadTest, FifteenSampleModuleLoadsAsItsThirtyOneSampleForm) {
  std::string wide = SmallModule("M.K.");
  wide[951] = 0;
  ASSERT_EQ(Load("WIDE.MOD", wide), player::kPlayStarted);
  const std::string expected = Loaded();
  // Loading a 31-sample file reproduces it exactly, tag included.
  ASSERT_EQ(expected, wide);
  // A load while a module is playing is refused, so the first one is stopped.
  player::ModStop();

  ASSERT_EQ(Load("OLD.MOD", NarrowToFifteenSamples(wide)), player::kPlayStarted);
  // The narrowed file loads into the same image: the 31-sample header and "M.K." tag are restored
  // and byte 951 is 0, not the narrowed file's 0x78.
  EXPECT_EQ(Loaded(), expected);
  EXPECT_EQ(player::Module.PatternCount, 2);
  EXPECT_EQ(player::LastModuleRefusal(), "");
}

TEST_F(ModuleKindLoadTest, AnOddTaggedModuleStaysThirtyOneSample) {
  const std::string bytes = AmbiguousModule("WXYZ");
  ASSERT_EQ(Load("ODD.MOD", bytes), player::kPlayStarted);
  // The image is the file as it was, so the 15-sample reading was not applied.
  EXPECT_EQ(Loaded(), bytes);
}

TEST_F(ModuleKindLoadTest, OtherKindsAreRefusedWithTheirReasonAndNothingKept) {
  const std::pair<std::string, std::string> cases[] = {
      {SmallModule("6CHN"), "a 6-channel module; the player plays four channels"},
      {SmallModule("8CHN"), "an 8-channel module; the player plays four channels"},
      {ExtendedHead(), "an Extended Module (XM), not a four-channel MOD"},
      {ScreamTrackerHead(), "a Scream Tracker 3 module (S3M), not a four-channel MOD"},
      {ImpulseHead(), "an Impulse Tracker module (IT), not a four-channel MOD"},
  };
  // Each refusal returns kPlayNotLoadable, records its reason, leaves no module loaded and keeps
  // no block.
  for (const auto& [bytes, reason] : cases) {
    EXPECT_EQ(Load("OTHER.MOD", bytes), player::kPlayNotLoadable) << reason;
    EXPECT_EQ(player::LastModuleRefusal(), reason);
    EXPECT_EQ(player::Module.Loaded, 0);
    EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u) << reason;
  }
  // The next load starts with no reason of its own.
  EXPECT_EQ(Load("FOUR.MOD", SmallModule("M.K.")), player::kPlayStarted);
  // A successful load clears the previous refusal.
  EXPECT_EQ(player::LastModuleRefusal(), "");
}

}  // namespace
