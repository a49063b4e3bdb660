// The modrender tool, run as a program on modules written by the tests.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sequencer_fixture.h"
#include "tests/support/temp_dir.h"

namespace sequencer_test {
namespace {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t Le32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

class ModrenderTest : public ::testing::Test {
 protected:
  ToolRun Modrender(const std::string& arguments) {
    const std::string command =
        std::string(MODRENDER_PATH) + " " + arguments + " >" + (dir_.path() / "out").string() + " 2>" +
        (dir_.path() / "err").string();
    ToolRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(dir_.path() / "out");
    run.err = ReadFile(dir_.path() / "err");
    return run;
  }
  // The module as a file: header, patterns, then each sample's data.
  std::string Write(const std::string& name, TestModule& module) {
    std::string bytes(module.image().begin(), module.image().end() - 20);
    for (int n = 1; n <= 31; ++n) {
      const uint8_t* record = module.image().data() + 20 + 30 * (n - 1);
      const size_t length = 2u * (record[22] << 8 | record[23]);
      if (length) bytes.append(reinterpret_cast<const char*>(module.sample(n)), length);
    }
    dir_.Write(name, bytes);
    return (dir_.path() / name).string();
  }
  // One pattern: a looping note on channel 0 and a speed-3 row.
  std::string SmallSong() {
    TestModule module;
    module.Sample(1, 400, 0, 64, 0, 400);
    module.Cell(0, 0, 0, {214, 1, 0, 0});
    module.Cell(0, 0, 1, {0, 0, 0xF, 0x03});
    return Write("SONG.MOD", module);
  }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

  testing_support::TempDir dir_;
};

class BadArgumentsTest : public ModrenderTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BadArgumentsTest, ExitTwoWithUsage) {
  const ToolRun run = Modrender(GetParam() == "-" ? "" : GetParam() + " " + SmallSong());
  EXPECT_EQ(run.status, 2) << GetParam();
  EXPECT_NE(run.err.find("usage: modrender"), std::string::npos);
  EXPECT_TRUE(run.out.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadArgumentsTest,
                         ::testing::Values("-", "--rate abc", "--rate 4000", "--rate 70000", "--volumes 1,2,3",
                                           "--volumes 1,2,3,256", "--volumes 1,2,3,4,", "--seconds 0",
                                           "--seconds x", "--end-mode 256", "--bogus", "extra.mod", "--wav"));

TEST_F(ModrenderTest, UnloadableModuleExitsOneWithThePlayResult) {
  const ToolRun missing = Modrender(Path("NONE.MOD"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("PlayResult 1"), std::string::npos);
  dir_.Write("SHORT.MOD", std::string(1000, '\0'));
  EXPECT_EQ(Modrender(Path("SHORT.MOD")).status, 1);
}

TEST_F(ModrenderTest, WavHeaderRateAndLength) {
  const std::string song = SmallSong();
  ASSERT_EQ(Modrender("--end-mode 4 --seconds 1 --wav " + Path("a.wav") + " " + song).status, 0);
  const std::string mono = ReadFile(Path("a.wav"));
  ASSERT_GE(mono.size(), 44u);
  EXPECT_EQ(mono.substr(0, 4), "RIFF");
  EXPECT_EQ(mono.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(mono, 24), 20223u);  // 1193182 / 59, rounded
  EXPECT_EQ(mono[22], 1);             // channels
  EXPECT_EQ(mono[34], 8);             // bits
  EXPECT_EQ(Le32(mono, 40), 20223u);  // one second of interrupts
  EXPECT_EQ(Le32(mono, 4), mono.size() - 8);

  ASSERT_EQ(Modrender("--rate 10000 --stereo --end-mode 4 --seconds 2 --wav " + Path("b.wav") + " " + song).status,
            0);
  const std::string stereo = ReadFile(Path("b.wav"));
  EXPECT_EQ(Le32(stereo, 24), 10027u);  // 1193182 / 119, rounded
  EXPECT_EQ(stereo[22], 2);
  EXPECT_EQ(Le32(stereo, 40), 2u * 20053);  // 2 x 10026.74, rounded
}

TEST_F(ModrenderTest, RendersAreTheSameBytesEveryRun) {
  const std::string song = SmallSong();
  ASSERT_EQ(Modrender("--stereo --wav " + Path("a.wav") + " " + song).status, 0);
  ASSERT_EQ(Modrender("--stereo --wav " + Path("b.wav") + " " + song).status, 0);
  const std::string a = ReadFile(Path("a.wav"));
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, ReadFile(Path("b.wav")));
}

TEST_F(ModrenderTest, TraceCountsInterruptsIncludingForwardedOnes) {
  const ToolRun run = Modrender("--trace " + SmallSong());
  ASSERT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::vector<std::string> trace;
  for (std::string line; std::getline(lines, line);) trace.push_back(line);
  ASSERT_EQ(trace.size(), 64u);  // one pattern, then the song ends
  // Row 0 on the sixth tick: 6 x 392 counted interrupts and two forwarded
  // to the clock (at 1098 and 2196). Then speed 3: 3 x 392 counted, one
  // more forwarded (at 3294).
  EXPECT_EQ(trace[0], "0 0 0 2354");
  EXPECT_EQ(trace[1], "0 0 1 3531");
  EXPECT_EQ(trace[63].substr(0, 7), "0 0 63 ");
}

TEST_F(ModrenderTest, TrackVolumesApplyAfterTheLoad) {
  const std::string song = SmallSong();
  ASSERT_EQ(Modrender("--seconds 1 --volumes 0,255,255,255 --wav " + Path("quiet.wav") + " " + song).status, 0);
  const std::string quiet = ReadFile(Path("quiet.wav"));
  ASSERT_EQ(quiet.size() % 2, 0u);  // an odd data chunk is padded
  EXPECT_EQ(quiet.substr(44, Le32(quiet, 40)).find_first_not_of('\x80'), std::string::npos);
  ASSERT_EQ(Modrender("--seconds 1 --volumes 255,0,0,0 --wav " + Path("loud.wav") + " " + song).status, 0);
  EXPECT_NE(ReadFile(Path("loud.wav")).find_first_not_of('\x80', 44), std::string::npos);
}

// Modules from outside the project: each renders (or is refused with 1)
// without a crash.
TEST_F(ModrenderTest, CorpusModulesRenderOrAreRefused) {
  const std::filesystem::path corpus = std::filesystem::path(VELMORA_SOURCE_DIR) / "../shared/corpus/mod";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus";
  int rendered = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const ToolRun run = Modrender("--seconds 20 --end-mode 4 " + entry.path().string());
    EXPECT_TRUE(run.status == 0 || run.status == 1) << entry.path() << ": " << run.err;
    rendered += run.status == 0;
  }
  EXPECT_GT(rendered, 20);
}

}  // namespace
}  // namespace sequencer_test
