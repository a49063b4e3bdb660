// The modrender tool, run as a program on modules written by the tests.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sequencer_fixture.h"
#include "tests/player/module_fixture.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_dir.h"

#ifdef VELMORA_HAVE_LIBXMP
#include <xmp.h>
#endif

// Under the sanitizers a full song takes minutes: the peer comparison is left
// to the plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_SANITIZED 1
#endif
#endif

namespace sequencer_test {
namespace {

// status holds the tool's exit code, or -1 when it did not exit normally. out and err hold what it
// wrote to stdout and stderr.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as binary; a file that does not exist gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Little-endian read of four bytes at `at`. Each char is cast to uint8_t first so that bytes with
// the top bit set do not sign-extend, and the top byte goes through uint32_t so that the shift
// into bit 31 stays unsigned.
uint32_t Le32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

class ModrenderTest : public ::testing::Test {
 protected:
  // Runs the tool through the shell, with stdout and stderr redirected to files in the temporary
  // directory, then reads both files back. Arguments are pasted in unquoted, so a path with spaces
  // would split into several arguments.
  ToolRun Modrender(const std::string& arguments) {
    const std::string command =
        std::string(MODRENDER_PATH) + " " + arguments + " >" + (dir_.path() / "out").string() + " 2>" +
        (dir_.path() / "err").string();
    ToolRun run;
    const int raw = std::system(command.c_str());
    // A run ended by a signal is not WIFEXITED and reports -1, so a crash never passes as exit 0,
    // 1 or 2.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(dir_.path() / "out");
    run.err = ReadFile(dir_.path() / "err");
    return run;
  }
  // The module as a file: header, patterns, then each sample's data.
  std::string Write(const std::string& name, TestModule& module) {
    // The image's last 20 bytes are not part of the file and are dropped. Sample records are 30
    // bytes each starting at offset 20, and bytes 22 and 23 hold the length in words, big-endian,
    // which is doubled to get bytes. A zero length appends nothing.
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
    // Channel 0 gets period 214 with sample 1 on row 0, and channel 1 gets effect F with parameter
    // 3.
    TestModule module;
    module.Sample(1, 400, 0, 64, 0, 400);
    module.Cell(0, 0, 0, {214, 1, 0, 0});
    module.Cell(0, 0, 1, {0, 0, 0xF, 0x03});
    return Write("SONG.MOD", module);
  }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

  testing_support::TempDir dir_;
};

// Each parameter is a bad argument list, and "-" means running with no arguments at all.
class BadArgumentsTest : public ModrenderTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BadArgumentsTest, ExitTwoWithUsage) {
  // A valid module follows the bad arguments, so the refusal can only come from the arguments
  // themselves.
  const ToolRun run = Modrender(GetParam() == "-" ? "" : GetParam() + " " + SmallSong());
  EXPECT_EQ(run.status, 2) << GetParam();
  EXPECT_NE(run.err.find("usage: modrender"), std::string::npos);
  EXPECT_TRUE(run.out.empty());
}

// The rejected inputs are: a non-numeric rate and rates of 4000 and 70000; volume lists with three
// entries, a 256 or a trailing comma; zero or non-numeric seconds; end mode 256; an unknown
// option; a second module; and --wav with no file.
INSTANTIATE_TEST_SUITE_P(Cases, BadArgumentsTest,
                         ::testing::Values("-", "--rate abc", "--rate 4000", "--rate 70000", "--volumes 1,2,3",
                                           "--volumes 1,2,3,256", "--volumes 1,2,3,4,", "--seconds 0",
                                           "--seconds x", "--end-mode 256", "--bogus", "extra.mod", "--wav"));

// Both a missing file and a 1000-byte file exit 1. For the missing one, stderr carries PlayResult
// 1.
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
  // The RIFF size field is the file length minus the 8 bytes of the RIFF tag and the size field
  // itself.
  EXPECT_EQ(Le32(mono, 4), mono.size() - 8);

  ASSERT_EQ(Modrender("--rate 10000 --stereo --end-mode 4 --seconds 2 --wav " + Path("b.wav") + " " + song).status,
            0);
  const std::string stereo = ReadFile(Path("b.wav"));
  EXPECT_EQ(Le32(stereo, 24), 10027u);  // 1193182 / 119, rounded
  EXPECT_EQ(stereo[22], 2);
  EXPECT_EQ(Le32(stereo, 40), 2u * 20053);  // 2 x 10026.74, rounded
}

// The same command run twice must write identical files.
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
  // Each trace line is order, pattern, row and the running interrupt count, with forwarded
  // interrupts included. For example, 3531 = 2354 + 3 x 392 + 1.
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

// The note plays only on channel 0. The first volume of 0 leaves every data byte at 80h, the 8-bit
// unsigned silence level, while 255 there lets the note sound.
TEST_F(ModrenderTest, TrackVolumesApplyAfterTheLoad) {
  const std::string song = SmallSong();
  ASSERT_EQ(Modrender("--seconds 1 --volumes 0,255,255,255 --wav " + Path("quiet.wav") + " " + song).status, 0);
  const std::string quiet = ReadFile(Path("quiet.wav"));
  ASSERT_EQ(quiet.size() % 2, 0u);  // an odd data chunk is padded
  // The data chunk starts at byte 44, and its length is read from byte 40.
  EXPECT_EQ(quiet.substr(44, Le32(quiet, 40)).find_first_not_of('\x80'), std::string::npos);
  ASSERT_EQ(Modrender("--seconds 1 --volumes 255,0,0,0 --wav " + Path("loud.wav") + " " + song).status, 0);
  EXPECT_NE(ReadFile(Path("loud.wav")).find_first_not_of('\x80', 44), std::string::npos);
}

// Three samples on three channels over two patterns, with a loop, a volume
// change and a portamento, as a 31-sample file with `tag`.
std::string MusicalModuleBytes(const std::string& tag) {
  // Channel 2's notes go to pattern row / 32, which puts rows 2, 10, 18 and 26 in pattern 0 and
  // rows 34, 42, 50 and 58 in pattern 1.
  TestModule module(2, 2);
  module.Sample(1, 300, 0, 64, 40, 200);
  module.Sample(2, 120, 0, 48);
  module.Sample(15, 64, 0, 64, 0, 64);
  for (int row = 0; row < 64; row += 8) {
    module.Cell(0, row, 0, {428, 1, 0, 0});
    module.Cell(1, row + 4, 1, {320, 2, 0xC, 0x20});
    module.Cell(row / 32, row + 2, 2, {254, 15, 0x3, 0x08});
  }
  std::string bytes(module.image().begin(), module.image().end() - 20);
  // Every tag used here is four characters long, so the replacement keeps the file length. Only
  // samples 1, 2 and 15 have data, and it is appended in sample order.
  bytes.replace(1080, 4, tag);
  for (int n : {1, 2, 15}) {
    const uint8_t* record = module.image().data() + 20 + 30 * (n - 1);
    bytes.append(reinterpret_cast<const char*>(module.sample(n)), 2u * (record[22] << 8 | record[23]));
  }
  return bytes;
}

// The 15-sample form of the same module must render to identical bytes. The size and non-silence
// checks keep two empty or silent renders from matching.
TEST_F(ModrenderTest, FifteenSampleModuleRendersAsItsThirtyOneSampleForm) {
  const std::string wide = MusicalModuleBytes("M.K.");
  dir_.Write("WIDE.MOD", wide);
  dir_.Write("OLD.MOD", player_testing::NarrowToFifteenSamples(wide));
  ASSERT_EQ(Modrender("--wav " + Path("wide.wav") + " " + Path("WIDE.MOD")).status, 0);
  const ToolRun old = Modrender("--wav " + Path("old.wav") + " " + Path("OLD.MOD"));
  ASSERT_EQ(old.status, 0) << old.err;
  const std::string expected = ReadFile(Path("wide.wav"));
  ASSERT_GT(expected.size(), 20000u);
  EXPECT_NE(expected.find_first_not_of('\x80', 44), std::string::npos);
  EXPECT_EQ(ReadFile(Path("old.wav")), expected);
}

// M!K!, FLT4, 4CHN and the unrecognized WXYZ must each render the same bytes as M.K.
TEST_F(ModrenderTest, FourChannelTagsAndUnknownOnesRenderAlike) {
  dir_.Write("MK.MOD", MusicalModuleBytes("M.K."));
  ASSERT_EQ(Modrender("--wav " + Path("mk.wav") + " " + Path("MK.MOD")).status, 0);
  const std::string expected = ReadFile(Path("mk.wav"));
  ASSERT_GT(expected.size(), 20000u);
  for (const std::string tag : {"M!K!", "FLT4", "4CHN", "WXYZ"}) {
    dir_.Write("TAG.MOD", MusicalModuleBytes(tag));
    const ToolRun run = Modrender("--wav " + Path("tag.wav") + " " + Path("TAG.MOD"));
    ASSERT_EQ(run.status, 0) << tag << ": " << run.err;
    EXPECT_EQ(ReadFile(Path("tag.wav")), expected) << tag;
  }
}

// The XM, S3M and IT inputs are bare headers padded with zeros: XM text at the start in 336 bytes,
// SCRM at offset 44 in 96 bytes, IMPM at the start in 192 bytes. stderr must be exactly the tool
// name, the path and the reason.
TEST_F(ModrenderTest, OtherChannelCountsAndFormatsAreRefusedWithTheirReason) {
  std::string xm = "Extended Module: song";
  xm.resize(336, '\0');
  std::string s3m(96, '\0');
  s3m.replace(44, 4, "SCRM");
  std::string it = "IMPMsong";
  it.resize(192, '\0');
  const std::pair<std::string, std::string> cases[] = {
      {MusicalModuleBytes("6CHN"), "a 6-channel module; the player plays four channels"},
      {MusicalModuleBytes("8CHN"), "an 8-channel module; the player plays four channels"},
      {MusicalModuleBytes("FLT8"), "an 8-channel module; the player plays four channels"},
      {xm, "an Extended Module (XM), not a four-channel MOD"},
      {s3m, "a Scream Tracker 3 module (S3M), not a four-channel MOD"},
      {it, "an Impulse Tracker module (IT), not a four-channel MOD"},
  };
  for (const auto& [bytes, reason] : cases) {
    dir_.Write("OTHER.MOD", bytes);
    const ToolRun run = Modrender(Path("OTHER.MOD"));
    EXPECT_EQ(run.status, 1) << reason;
    EXPECT_EQ(run.err, "modrender: " + Path("OTHER.MOD") + ": " + reason + "\n");
  }
}

// Modules from outside the project: each renders (or is refused with 1)
// without a crash.
TEST_F(ModrenderTest, CorpusModulesRenderOrAreRefused) {
  VELMORA_NEED_CORPUS("mod");
  const std::filesystem::path corpus = testing_support::CorpusPath("mod");
  int rendered = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    // Five seconds per module keeps the run short. Exit 0 or 1 are both accepted, while any other
    // code, or -1 from a signal, fails.
    const ToolRun run = Modrender("--seconds 5 --end-mode 4 " + entry.path().string());
    EXPECT_TRUE(run.status == 0 || run.status == 1) << entry.path() << ": " << run.err;
    rendered += run.status == 0;
  }
  // More than 20 renders guard against a corpus that is refused almost entirely.
  EXPECT_GT(rendered, 20);
}

// "ORDER PATTERN ROW" of each row libxmp starts, until it detects the song's
// end or loop.
std::vector<std::string> PeerRows(const std::string& path) {
  std::vector<std::string> rows;
#ifdef VELMORA_HAVE_LIBXMP
  xmp_context context = xmp_create_context();
  if (xmp_load_module(context, const_cast<char*>(path.c_str())) == 0) {
    // The mono output at 20000 Hz is only used to step through frames; nothing rendered is kept.
    xmp_start_player(context, 20000, XMP_FORMAT_MONO);
    xmp_frame_info info;
    while (rows.size() < 20000 && xmp_play_frame(context) == 0) {
      xmp_get_frame_info(context, &info);
      // Stops at the first loop back, so both sides cover one pass of the song. The limit of 20000
      // rows ends songs that never loop.
      if (info.loop_count > 0) break;
      // Frame 0 of a row is where libxmp starts that row.
      if (info.frame == 0) {
        rows.push_back(std::to_string(info.pos) + " " + std::to_string(info.pattern) + " " + std::to_string(info.row));
      }
    }
    xmp_end_player(context);
    xmp_release_module(context);
  }
  xmp_free_context(context);
#else
  (void)path;
#endif
  return rows;
}

// The first `rows` rows of modrender's trace, without the interrupt counts.
// Reading stops there; the tool then ends on its next write.
std::vector<std::string> TraceRows(const std::string& module, size_t rows) {
  // --seconds 86400 makes the render outlast the reading, so the row count ends it rather than the
  // tool. stderr is discarded.
  const std::string command = std::string(MODRENDER_PATH) + " --trace --seconds 86400 " + module + " 2>/dev/null";
  std::vector<std::string> out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[128];
  while (out.size() < rows && std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    // Cutting at the last space drops the interrupt count and the newline that fgets keeps,
    // leaving "ORDER PATTERN ROW".
    out.push_back(text.substr(0, text.rfind(' ')));
  }
  ::pclose(pipe);
  return out;
}

// Where the rows visited part from libxmp's on purpose (docs/modrender.md):
// a pattern delay on a break's row skips the break's target row.
struct Divergence {
  std::string module;
  std::string peer_row;
  std::string our_row;
};
const Divergence kDivergences[] = {{"condom_corruption.mod", "28 14 31", "28 14 32"}};

TEST_F(ModrenderTest, VisitsTheRowsLibxmpVisits) {
#ifndef VELMORA_HAVE_LIBXMP
  GTEST_SKIP() << "libxmp not installed";
#endif
#ifdef VELMORA_SANITIZED
  GTEST_SKIP() << "too slow under the sanitizers";
#endif
  VELMORA_NEED_CORPUS("mod");
  const std::filesystem::path corpus = testing_support::CorpusPath("mod");
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (name == "play_mod_bad_invloop.mod") continue;  // a fuzz case that libxmp itself does not survive
    const std::vector<std::string> peer = PeerRows(entry.path().string());
    // A module that libxmp cannot load gives no rows and is not compared.
    if (peer.empty()) continue;
    // Only as many trace rows as libxmp produced are read.
    const std::vector<std::string> trace = TraceRows(entry.path().string(), peer.size());
    size_t i = 0;
    bool parted = false;
    // Rows are compared up to the first difference, which must match a listed divergence.
    // Comparison stops there, because after it the two paths no longer align.
    for (; i < peer.size() && i < trace.size(); ++i) {
      const std::string& ours = trace[i];
      if (ours == peer[i]) continue;
      parted = true;
      const bool expected = std::any_of(std::begin(kDivergences), std::end(kDivergences), [&](const Divergence& d) {
        return d.module == name && d.peer_row == peer[i] && d.our_row == ours;
      });
      EXPECT_TRUE(expected) << name << " row " << i << ": libxmp " << peer[i] << ", modrender " << ours;
      break;
    }
    // Without a parting, modrender must have produced every row that libxmp did.
    if (!parted) {
      EXPECT_EQ(i, peer.size()) << name << ": modrender stopped early";
    }
    ++compared;
  }
  // More than 25 compared modules show that the corpus was actually exercised rather than skipped.
  EXPECT_GT(compared, 25);
}

}  // namespace
}  // namespace sequencer_test
