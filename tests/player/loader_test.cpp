/*
 * Drives the module loader through ModLoadZ and ModPlayZ on files written to a fixture directory,
 * and watches memory through the pc::dos calls. Load and Play seed the result with 99, so a call
 * that never writes it stands out. The cases check the in-place image and the per-sample blocks,
 * which truncations are still accepted, that every failed memory request rolls back the blocks
 * already taken, that a long sample switches word addressing on for one module only, and that
 * ModStop returns all paragraphs.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pc/dos_memory.h"
#include "player/player.h"
#include "player/state.h"
#include "tests/player/module_fixture.h"

namespace {

using player::Module;
using player_testing::ModuleBytes;
using player_testing::PlayerTest;

uint16_t Load(const char* name) {
  uint16_t result = 99;
  player::ModLoadZ(result, name);
  return result;
}

uint16_t Play(const char* name) {
  uint16_t result = 99;
  player::ModPlayZ(result, 0, 11000, 0, 4, name);
  return result;
}

class LoaderTest : public PlayerTest {};

// Orders 0 and 5 name patterns 1 and 2, so patterns 0 to 2 are loaded: 1084 header bytes plus 3 x
// 1024 are compared, while ModuleImageBytes is 20 more. Lengths 20, 16 and 1 give blocks of 32 x 2
// = 64, 32 x 2 = 64 and 32 x 1 = 32. Sample 2 has no data, so its table entry is null. The four
// blocks are the image plus three samples.
TEST_F(LoaderTest, LoadsHeaderPatternsAndSamplesInPlace) {
  ModuleBytes module;
  module.Order(0, 1).Order(5, 2).Sample(1, 20).Sample(3, 16).Sample(31, 1);
  std::string bytes = module.Build();
  dir_.Write("song.mod", bytes);

  ASSERT_EQ(Load("SONG.MOD"), player::kPlayStarted);
  EXPECT_EQ(Module.PatternCount, 3);
  EXPECT_EQ(Module.ModuleImageBytes, 1104u + 3 * 1024);
  EXPECT_EQ(std::memcmp(Module.ModuleImage, bytes.data(), 1084 + 3 * 1024), 0);
  // Blocks of 32 x (L / 16 + 1) bytes, each holding its sample's bytes.
  EXPECT_EQ(Module.SampleBlockBytes[0], 64u);
  EXPECT_EQ(Module.SampleBlockBytes[2], 64u);
  EXPECT_EQ(Module.SampleBlockBytes[30], 32u);
  EXPECT_EQ(Module.SampleTable[1], nullptr);
  EXPECT_EQ(Module.SampleTable[2][31], player_testing::SampleByte(3, 31));
  EXPECT_EQ(Module.SampleTable[30][1], player_testing::SampleByte(31, 1));
  EXPECT_EQ(Module.WordAddressing, 0);
  EXPECT_EQ(player::Sequencer.Speed, 6);
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 4u);
}

// missing is the number of bytes cut from the end of the built file; result is the expected load
// result, where 0 means loaded.
struct ShortFileCase {
  const char* what;
  bool with_samples;
  size_t missing;
  uint16_t result;
};

class ShortFile : public PlayerTest, public testing::WithParamInterface<ShortFileCase> {};

// With or without sample data, cutting 0 or 4 bytes still loads, while cutting 1 to 3 or 5 bytes
// fails. A failure must leave the free paragraphs and the block count as they were before.
TEST_P(ShortFile, FourBytesShortLoadsAnyOtherShortfallFails) {
  ModuleBytes module;
  if (GetParam().with_samples) module.Sample(2, 10).Sample(7, 33);
  std::string bytes = module.Build();
  dir_.Write("x.mod", bytes.substr(0, bytes.size() - GetParam().missing));
  uint32_t free_before = pc::dos::FreeParagraphs();

  EXPECT_EQ(Load("x.mod"), GetParam().result);
  if (GetParam().result != 0) {
    EXPECT_EQ(pc::dos::FreeParagraphs(), free_before);
    EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Loader, ShortFile,
                         testing::Values(ShortFileCase{"exact", true, 0, 0}, ShortFileCase{"four", true, 4, 0},
                                         ShortFileCase{"one", true, 1, 1}, ShortFileCase{"two", true, 2, 1},
                                         ShortFileCase{"three", true, 3, 1}, ShortFileCase{"five", true, 5, 1},
                                         ShortFileCase{"patterns_exact", false, 0, 0},
                                         ShortFileCase{"patterns_four", false, 4, 0},
                                         ShortFileCase{"patterns_five", false, 5, 1}),
                         [](const auto& info) { return std::string(info.param.what); });

// 1080 bytes get past the header read but lack the pattern that follows. Both this file and the
// 1079-byte one must fail without keeping any memory.
TEST_F(LoaderTest, A1080ByteFilePassesTheHeaderReadAndFailsOnThePatterns) {
  dir_.Write("short.mod", ModuleBytes().Build().substr(0, 1080));
  uint32_t free_before = pc::dos::FreeParagraphs();
  EXPECT_EQ(Load("short.mod"), player::kPlayNotLoadable);
  EXPECT_EQ(pc::dos::FreeParagraphs(), free_before);
  dir_.Write("shorter.mod", ModuleBytes().Build().substr(0, 1079));
  EXPECT_EQ(Load("shorter.mod"), player::kPlayNotLoadable);
}

// Song length 1 plays only order 0, yet order entry 127, which names pattern 127, still makes 128
// patterns load. The last byte checked sits at 1084 + 127 x 1024 + 1023.
TEST_F(LoaderTest, EveryOrderEntryCountsForThePatternCount) {
  ModuleBytes module;
  module.SongLength(1).Order(127, 127).Sample(1, 8);
  std::string bytes = module.Build();
  dir_.Write("wide.mod", bytes);
  ASSERT_EQ(Load("wide.mod"), 0);
  EXPECT_EQ(Module.PatternCount, 128);
  EXPECT_EQ(Module.ModuleImage[1084 + 127 * 1024 + 1023], player_testing::PatternByte(127 * 1024 + 1023));
  // Without the patterns that entry asks for, the file is too short.
  dir_.Write("cut.mod", bytes.substr(0, 1084 + 127 * 1024));
  EXPECT_EQ(Load("cut.mod"), player::kPlayNotLoadable);
}

// The missing file is detected before any memory request is made.
TEST_F(LoaderTest, AMissingFileGivesOneAndTakesNoMemory) {
  EXPECT_EQ(Load("nothing.mod"), player::kPlayNotLoadable);
  EXPECT_EQ(pc::dos::MemoryCalls(), 0u);
}

// Unrecognized bytes in the four tag bytes at offset 1080 do not stop the load.
TEST_F(LoaderTest, NoSignatureTest) {
  std::string bytes = ModuleBytes().Sample(1, 4).Build();
  bytes.replace(1080, 4, "\xff\x00zz", 4);
  dir_.Write("odd.mod", bytes);
  EXPECT_EQ(Load("odd.mod"), 0);
}

TEST_F(LoaderTest, EachFailingMemoryCallGivesFourAndReleasesEverything) {
  dir_.Write("m.mod", ModuleBytes().Order(1, 2).Sample(1, 100).Sample(4, 3).Sample(30, 70).Build());
  // A clean load makes five requests: the header block, its enlargement and
  // three sample blocks.
  ASSERT_EQ(Play("m.mod"), 0);
  player::ModStop();
  uint32_t requests = pc::dos::MemoryCalls() - 4;  // ModStop freed four blocks
  ASSERT_EQ(requests, 5u);
  uint32_t free_before = pc::dos::FreeParagraphs();
  // Failing request number n, for each n in turn, must give the out-of-memory result, free every
  // block taken so far and leave Playing at 0. FailMemoryCall(0) then lets the last load succeed.
  for (uint32_t n = 1; n <= requests; ++n) {
    SCOPED_TRACE(n);
    pc::dos::FailMemoryCall(n);
    EXPECT_EQ(Play("m.mod"), player::kPlayOutOfMemory);
    EXPECT_EQ(pc::dos::FreeParagraphs(), free_before);
    EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u);
    EXPECT_EQ(player::Flags.Playing, 0);
  }
  pc::dos::FailMemoryCall(0);
  EXPECT_EQ(Play("m.mod"), 0);
}

// Seven missing bytes are not an accepted shortfall, so the read fails after four requests. The
// out-of-memory result then wins over the not-loadable one.
TEST_F(LoaderTest, AFailedReleaseAfterAShortReadGivesFour) {
  std::string bytes = ModuleBytes().Sample(1, 10).Sample(2, 10).Build();
  dir_.Write("cut.mod", bytes.substr(0, bytes.size() - 7));
  // Requests: header, enlargement, two samples; then the image free fails.
  pc::dos::FailMemoryCall(5);
  EXPECT_EQ(Play("cut.mod"), player::kPlayOutOfMemory);
  // The freeing stopped at the image: it and both sample blocks stay.
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 3u);
}

// A failed load must leave nothing behind that blocks the next one, and a success sets Playing.
TEST_F(LoaderTest, ASecondPlayAfterAFailedOneSucceeds) {
  dir_.Write("good.mod", ModuleBytes().Sample(1, 50).Build());
  std::string bytes = ModuleBytes().Sample(1, 50).Sample(2, 50).Build();
  dir_.Write("bad.mod", bytes.substr(0, bytes.size() - 10));
  EXPECT_EQ(Play("bad.mod"), player::kPlayNotLoadable);
  EXPECT_EQ(Play("good.mod"), player::kPlayStarted);
  EXPECT_EQ(player::Flags.Playing, 1);
}

// A 40000-length sample cannot get its block within 64 KB. Everything allocated before that point
// is released.
TEST_F(LoaderTest, AModuleTooLargeForMemoryGivesFour) {
  pc::dos::SetMemoryKb(64);
  pc::dos::ResetMemory();
  dir_.Write("big.mod", ModuleBytes().Sample(1, 40000).Build());
  EXPECT_EQ(Play("big.mod"), player::kPlayOutOfMemory);
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u);
}

// Length 32768 makes a block of 32 x (32768 / 16 + 1) = 65568 bytes and turns word addressing on.
// Length 32767 gives 32 x 2048 = 65536 and leaves it off, so the flag is decided anew for each
// module.
TEST_F(LoaderTest, ALongSampleTurnsWordAddressingOnForOneModule) {
  dir_.Write("long.mod", ModuleBytes().Sample(1, 4).Sample(2, 32768).Build());
  dir_.Write("short.mod", ModuleBytes().Sample(1, 32767).Build());
  ASSERT_EQ(Play("long.mod"), 0);
  EXPECT_EQ(Module.WordAddressing, 1);
  EXPECT_EQ(Module.SampleBlockBytes[1], 65568u);
  player::ModStop();
  ASSERT_EQ(Play("short.mod"), 0);
  EXPECT_EQ(Module.WordAddressing, 0);
}

// ModStop must return exactly the paragraphs that the play took.
TEST_F(LoaderTest, StopGivesBackEveryBlock) {
  dir_.Write("m.mod", ModuleBytes().Sample(1, 300).Sample(2, 5).Build());
  uint32_t free_before = pc::dos::FreeParagraphs();
  ASSERT_EQ(Play("m.mod"), 0);
  EXPECT_LT(pc::dos::FreeParagraphs(), free_before);
  player::ModStop();
  EXPECT_EQ(pc::dos::FreeParagraphs(), free_before);
}

}  // namespace
