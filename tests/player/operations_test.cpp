/*
 * Tests the player's public operations: playing and stopping modules, status, level and sample
 * queries, refused arguments, sample playback on the fifth voice and on track voices, sound files,
 * and modules the caller supplies through ModUseModule. Each test starts from PlayerTest's fresh
 * pool and player state, and OperationsTest writes "song.mod" into the temporary directory first.
 * Many checks count the pool's allocated blocks or its memory calls to show which blocks an
 * operation frees and which it only forgets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pc/dos_memory.h"
#include "player/mixer.h"
#include "player/player.h"
#include "player/state.h"
#include "tests/player/module_fixture.h"

namespace {

using player::Flags;
using player::FifthVoice;
using player_testing::ModuleBytes;

// ModPlay takes its name in this form: one length byte, then the characters. For example,
// "song.mod" becomes the byte 8 followed by its eight letters.
std::basic_string<uint8_t> Prefixed(const std::string& text) {
  std::basic_string<uint8_t> out(1, static_cast<uint8_t>(text.size()));
  out.append(text.begin(), text.end());
  return out;
}

class OperationsTest : public player_testing::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // Sample 1 is 40 words (80 bytes) and sample 2 is 0x0102 words (516 bytes), each with a name.
    // The order table is all zeros, so the file holds a single pattern.
    dir_.Write("song.mod", ModuleBytes().Sample(1, 40, "Bass drum").Sample(2, 0x0102, "Snare").Build());
  }
  // The result starts at 99, so each check shows that ModPlay wrote a code of its own. Only the
  // volume-slide argument varies between calls.
  uint16_t Play(const std::string& name = "song.mod", uint16_t volume_slide_off = 0) {
    uint16_t result = 99;
    player::ModPlay(result, 0, 11000, volume_slide_off, 4, Prefixed(name).c_str());
    return result;
  }
  // The result codes the tests check are 0 when playback starts, 1 for a missing file and 2 when
  // memory can't be had.
  uint16_t PlayFile(const char* name) {
    uint16_t result = 99;
    player::ModPlayFileZ(result, 428, name);
    return result;
  }
};

// After a fresh start the sequencer is not halted and runs at speed 6. A refused second play still
// updates Settings.VolumeSlideOff.
TEST_F(OperationsTest, PlayStopCycle) {
  ASSERT_EQ(Play(), player::kPlayStarted);
  uint16_t halted, speed, order, row;
  player::ModGetStatus(halted, speed, order, row);
  EXPECT_EQ(halted, 0);
  EXPECT_EQ(speed, 6);
  // Running: a second play is refused, but its slide setting takes effect.
  EXPECT_EQ(Play("song.mod", 1), player::kPlayAlreadyPlaying);
  EXPECT_EQ(player::Settings.VolumeSlideOff, 1);
  EXPECT_EQ(Flags.Playing, 1);
  // Ended is still playing.
  player::Sequencer.SequencerHalted = 1;
  EXPECT_EQ(Play(), player::kPlayAlreadyPlaying);
  player::ModStop();
  EXPECT_EQ(Flags.Playing, 0);
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u);
  // Stopping an already stopped player makes no DOS memory calls at all.
  uint32_t calls = pc::dos::MemoryCalls();
  player::ModStop();
  EXPECT_EQ(pc::dos::MemoryCalls(), calls);
  EXPECT_EQ(Play(), player::kPlayStarted);
}

// The first load after ResetPlayerState leaves every TrackVolume at 0. ModSetVolumes assigns its
// arguments in reverse, so 40 lands on channel 3 and 10 on channel 0. The next load then sets all
// four to 255, not to the values just set.
TEST_F(OperationsTest, TrackVolumesFollowTheDefaultAtEachLoad) {
  ASSERT_EQ(Play(), 0);
  for (auto& channel : player::Channels) EXPECT_EQ(channel.TrackVolume, 0);
  player::ModStop();
  player::ModSetVolumes(40, 30, 20, 10);
  EXPECT_EQ(player::Channels[0].TrackVolume, 10);
  EXPECT_EQ(player::Channels[3].TrackVolume, 40);
  ASSERT_EQ(Play(), 0);
  for (auto& channel : player::Channels) EXPECT_EQ(channel.TrackVolume, 255);
}

// ModGetLevels also reports in reverse: t1 is voice 0 and t4 is voice 3. 64 is still a valid
// level, but 0xFE reads as 0 and is cleared in the voice. Voice 2 was never set, so it reads 0
// from the reset.
TEST_F(OperationsTest, LevelsAboveSixtyFourReadAsZeroAndAreCleared) {
  player::Voices[0].Level = 64;
  player::Voices[1].Level = 0xFE;
  player::Voices[3].Level = 7;
  uint16_t t4, t3, t2, t1;
  player::ModGetLevels(t4, t3, t2, t1);
  EXPECT_EQ(t1, 64);
  EXPECT_EQ(t2, 0);
  EXPECT_EQ(t3, 0);
  EXPECT_EQ(t4, 7);
  EXPECT_EQ(player::Voices[1].Level, 0);
}

// ModGetSample returns a name with a leading length byte, while ModGetSampleZ returns a
// zero-terminated one. Both report the length with its bytes swapped: 0x0102 comes out as 0x0201
// and 40 as 40 << 8 = 10240. Sample 3 has an empty record, so it gives length 0 and an empty name.
// 23 bytes hold a 22-character name plus the length byte or terminator.
TEST_F(OperationsTest, SampleNamesAndRawLengths) {
  ASSERT_EQ(Play(), 0);
  uint8_t name[23];
  uint16_t length = 0;
  player::ModGetSample(2, name, length);
  EXPECT_EQ(length, 0x0201);  // the file's high byte comes out low
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Snare");
  char zname[23];
  player::ModGetSampleZ(1, zname, length);
  EXPECT_STREQ(zname, "Bass drum");
  EXPECT_EQ(length, 40 << 8);
  player::ModGetSampleZ(3, zname, length);
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(zname, "");
}

TEST_F(OperationsTest, RefusedArgumentsTouchNothing) {
  uint8_t name[23];
  std::memset(name, 0xAA, sizeof name);
  uint16_t length = 77;
  // With no module loaded the call still writes an empty name and a zero length.
  player::ModGetSample(1, name, length);  // no module
  EXPECT_EQ(length, 0);
  EXPECT_EQ(name[0], 0);
  ASSERT_EQ(Play(), 0);
  // Valid sample numbers are 1 to 31. These three values lie outside that range, and each leaves
  // length at 0.
  for (uint16_t number : {0, 32, 0x120}) {
    player::ModGetSample(number, name, length);
    EXPECT_EQ(length, 0) << number;
  }
  // Order position 128 is refused and the position stays at 0. Position 127 is accepted.
  player::ModSetPosition(0x123, 128);
  EXPECT_EQ(player::Sequencer.OrderPosition, 0);
  player::ModSetPosition(0xFFFF, 127);
  EXPECT_EQ(player::Sequencer.OrderPosition, 127);
  // The row argument 0xFFFF comes out as row 63, and each row is 16 bytes (1024 bytes per pattern
  // / 64 rows), so 63 × 16 = 0x3F0.
  EXPECT_EQ(player::Sequencer.RowOffset, 0x3F0);
  player::ModStop();
  // The same 53-character limit that refuses ModLoadZ's long name in the failed-load test also
  // refuses this one.
  EXPECT_EQ(Play(std::string(53, 'a')), player::kPlayNotLoadable);
  uint16_t result = 0;
  // The first value, 16, doesn't change OutputDevice, but the sample rate is still taken.
  player::ModConfigure(16, 12000, 0, 4);
  EXPECT_EQ(player::Settings.OutputDevice, 0);
  EXPECT_EQ(player::Settings.SampleRate, 12000);
  player::ModPlaySampleOn(5, 1, 428);
  // ModLoadZ only loads, returning 0. Once ModStart is running, a further load is refused as
  // already playing.
  player::ModLoadZ(result, "song.mod");
  EXPECT_EQ(result, 0);
  player::ModStart();
  player::ModLoadZ(result, "song.mod");
  EXPECT_EQ(result, player::kPlayAlreadyPlaying);
}

// The fifth voice's End is the sample's byte length minus 3: 2 × 40 − 3 = 77. Its step comes from
// ComputeStep with the given value.
TEST_F(OperationsTest, SampleOperationsPrepareTheVoice) {
  ASSERT_EQ(Play(), 0);
  player::ModPlaySample(1, 428);
  EXPECT_EQ(FifthVoice.Data.Load(), player::Module.SampleTable[0]);
  EXPECT_EQ(FifthVoice.End, 2 * 40 - 3);
  EXPECT_EQ(FifthVoice.Step, player::ComputeStep(428));
  player::ModPlaySampleOn(2, 2, 214);
  // ModPlaySampleOn puts sample 2's block on track voice 2. Sample 2 has no loop, so LoopEnd is 0.
  EXPECT_EQ(player::Voices[2].Data.Load(), player::Module.SampleTable[1]);
  EXPECT_EQ(player::Voices[2].LoopEnd, 0);
  // Stopping frees the module: no voice keeps playing its blocks.
  player::ModStop();
  EXPECT_EQ(FifthVoice.Data.Load(), nullptr);
  EXPECT_EQ(player::Voices[2].Data.Load(), nullptr);
}

// While long.mod is loaded, its second sample is 40000 words (80000 bytes) and End counts words:
// 40 − 3 = 37. After song.mod is loaded again, End counts bytes once more.
TEST_F(OperationsTest, WordAddressingCountsSoundEndsInWords) {
  dir_.Write("long.mod", ModuleBytes().Sample(1, 40).Sample(2, 40000).Build());
  ASSERT_EQ(Play("long.mod"), 0);
  player::ModPlaySample(1, 428);
  EXPECT_EQ(FifthVoice.End, 40 - 3);
  std::vector<int8_t> buffer(22);
  player::ModPlayBuffer(buffer.data(), 10, 428);
  // A buffer of 10 words gives End = 10, and words 0..10 end at byte 21, which is why the buffer
  // holds 22 bytes.
  EXPECT_EQ(FifthVoice.End, 10);
  EXPECT_EQ(FifthVoice.DataLast, 21u);  // words 0..10 are bytes 0..21
  player::ModStop();
  ASSERT_EQ(Play(), 0);
  player::ModPlaySample(1, 428);
  EXPECT_EQ(FifthVoice.End, 2 * 40 - 3);
}

TEST_F(OperationsTest, SoundFilesKeepOneBlockAndAFinishedOneIsFreedByTheProgram) {
  dir_.Write("beep.raw", std::string(100, '\x20'));
  // Playing a second sound file leaves exactly one block allocated, and End is the file's length
  // in bytes, 100.
  ASSERT_EQ(PlayFile("beep.raw"), 0);
  ASSERT_EQ(PlayFile("beep.raw"), 0);
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 1u);
  EXPECT_EQ(FifthVoice.End, 100);
  FifthVoice.Step = 0x4000;
  // Three mono, byte-addressed mixer passes run the fifth voice past its end.
  for (int i = 0; i < 3; ++i) {
    player::MixOutput out;
    player::FifthVoiceStage<player::Layout::kMono, player::Addressing::kByte>(out);
  }
  // The mixer handed the block over without freeing it itself.
  EXPECT_EQ(FifthVoice.Data.Load(), nullptr);
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 1u);
  uint16_t t4, t3, t2, t1;
  player::ModGetLevels(t4, t3, t2, t1);
  // The finished block is freed only when the program next calls ModGetLevels.
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u);
}

TEST_F(OperationsTest, SoundFileFailures) {
  EXPECT_EQ(PlayFile("none.raw"), 1);
  dir_.Write("beep.raw", "abc");
  // With a DOS memory call made to fail, the result is 2, Flags.ResultCode stays 0 and no block is
  // left behind.
  pc::dos::FailMemoryCall(1);
  EXPECT_EQ(PlayFile("beep.raw"), 2);
  EXPECT_EQ(Flags.ResultCode, 0);
  EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u);
}

TEST_F(OperationsTest, AModuleOfTheCallerIsNeverFreed) {
  std::string bytes = ModuleBytes().Sample(3, 16).Build();
  // The caller's image is a header, one pattern and 20 more bytes. ModUseModule's sample array
  // runs in reverse order, so samples[31 − 3] becomes SampleTable[2], which is sample 3.
  std::vector<uint8_t> image(bytes.begin(), bytes.begin() + 1084 + 1024 + 20);
  std::vector<uint8_t> sample(32, 1);
  uint8_t* samples[31] = {};
  samples[31 - 3] = sample.data();
  player::ModUseModule(samples, image.data());
  EXPECT_EQ(player::Module.SampleTable[2], sample.data());
  player::ModStart();
  EXPECT_EQ(Flags.Playing, 1);
  player::ModStop();
  // Zero memory calls across start and stop means nothing of the caller's was freed. Sample 3 can
  // still be played after the stop.
  EXPECT_EQ(pc::dos::MemoryCalls(), 0u);
  player::ModPlaySample(3, 428);
  EXPECT_EQ(FifthVoice.Data.Load(), sample.data());
}

// A failed load after ModUseModule forgets the caller's blocks without
// freeing them, so the next load takes memory of its own.
TEST_F(OperationsTest, AFailedLoadForgetsTheCallersModuleWithoutFreeingIt) {
  // 500 bytes is shorter than either header layout, a 600-byte 15-sample one or a 1084-byte
  // 31-sample one.
  dir_.Write("short.mod", std::string(500, 'x'));
  const std::pair<const char*, std::function<uint16_t()>> failures[] = {
      {"ModLoad of a missing file",
       [] {
         uint16_t result = 9;
         player::ModLoadZ(result, "none.mod");
         return result;
       }},
      {"ModPlay of a missing file", [this] { return Play("none.mod"); }},
      {"ModPlay of a short file", [this] { return Play("short.mod"); }},
      {"ModLoad of a name too long",
       [] {
         uint16_t result = 9;
         player::ModLoadZ(result, std::string(53, 'a').c_str());
         return result;
       }},
  };
  // 1084 + 1024 + 20 = 2128 bytes. AllocateMemory counts 16-byte units, so the image takes 133
  // units and the 32-byte sample takes 2.
  constexpr uint32_t kImageBytes = 1084 + 1024 + 20;
  const std::string module = ModuleBytes().Sample(3, 16).Build();
  for (const auto& [what, fail] : failures) {
    // Each case starts with an empty pool and a reset player, then hands over blocks the test
    // allocated itself.
    pc::dos::ResetMemory();
    player::ResetPlayerState();
    uint8_t* image = nullptr;
    uint8_t* sample = nullptr;
    ASSERT_EQ(pc::dos::AllocateMemory(kImageBytes / 16, image), 0);
    ASSERT_EQ(pc::dos::AllocateMemory(2, sample), 0);
    std::memcpy(image, module.data(), kImageBytes);
    std::memset(sample, 0x11, 32);
    const std::vector<uint8_t> image_before(image, image + kImageBytes);
    const std::vector<uint8_t> sample_before(sample, sample + 32);
    uint8_t* samples[31] = {};
    samples[31 - 3] = sample;
    player::ModUseModule(samples, image);

    // After the failure no module is loaded, so ModStart does nothing. A normal Play must then
    // succeed on memory of its own, and ModStop frees only that memory.
    EXPECT_NE(fail(), player::kPlayStarted) << what;
    EXPECT_EQ(player::Module.Loaded, 0) << what;
    player::ModStart();
    EXPECT_EQ(Flags.Playing, 0) << what;
    ASSERT_EQ(Play(), player::kPlayStarted) << what;
    player::ModStop();

    // The caller's bytes are unchanged and both blocks are still allocated. Freeing them succeeds
    // and leaves the pool empty, which shows the player freed exactly its own blocks.
    EXPECT_EQ(std::vector<uint8_t>(image, image + kImageBytes), image_before) << what;
    EXPECT_EQ(std::vector<uint8_t>(sample, sample + 32), sample_before) << what;
    // Still allocated: they free now, and nothing else is left.
    EXPECT_EQ(pc::dos::FreeMemory(image), 0) << what;
    EXPECT_EQ(pc::dos::FreeMemory(sample), 0) << what;
    EXPECT_EQ(pc::dos::AllocatedBlocks(), 0u) << what;
  }
}

}  // namespace
