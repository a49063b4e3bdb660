/*
 * Checks the PCX loader and display::ShowPicture against hand-built files, error cases, netpbm's
 * encoder and decoder, and picture files on disk. Hand-built files are a 128-byte header whose
 * only set byte is the first, then run-length image data, then optionally a 0x0C marker with 768
 * palette bytes. LoadPcxPicture writes into a buffer of exactly 64,000 bytes prefilled with
 * kUntouched, so pixels the decoder never wrote stay visible. The palette starts as 0x2A
 * everywhere, so a palette the loader leaves alone can be told apart. Run-time errors end the run
 * and are captured by the fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "display/pages.h"
#include "display/pcx.h"
#include "page_test_support.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "tests/support/corpus.h"
#include "tests/support/ppm.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fill value that marks pixels the decoder left alone.
constexpr uint8_t kUntouched = 0xEE;

// A PCX file: a 128-byte header, the image data, and the palette tail when given.
std::string PcxFile(const Bytes& data, const Bytes* palette = nullptr) {
  std::string file(128, '\0');
  file[0] = 0x0A;
  file.append(data.begin(), data.end());
  if (palette) {
    file += '\x0C';
    file.append(palette->begin(), palette->end());
  }
  return file;
}

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs of 63 then one shorter run: `count` pixels of `value`.
Bytes Runs(size_t count, uint8_t value) {
  Bytes out;
  // Each pass emits 0xC0 | n and the value, with n at most 63: 330 pixels give five runs of 63 and
  // one of 15, twelve bytes. A count of 0 gives no bytes.
  for (; count > 0; count -= std::min<size_t>(count, 63)) {
    out.push_back(static_cast<uint8_t>(0xC0 | std::min<size_t>(count, 63)));
    out.push_back(value);
  }
  return out;
}

class PcxTest : public page_test::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    picture = std::make_unique<uint8_t[]>(display::kPictureBytes);  // exactly 64,000: overruns show
    std::fill_n(picture.get(), display::kPictureBytes, kUntouched);
    palette.fill(0x2A);
  }
  void Load(const std::string& bytes) {
    dir.Write("PIC.PCX", bytes);
    // The name is padded with spaces to 12 characters; other tests pass bare names, so both forms
    // must open the file.
    RunPage([&] { display::LoadPcxPicture(picture.get(), palette.data(), "PIC.PCX     "); });
  }
  uint8_t Pixel(size_t i) const { return picture[i]; }

  testing_support::TempDir dir;
  std::unique_ptr<uint8_t[]> picture;
  std::array<uint8_t, 768> palette{};
};

struct RunCase {
  const char* name;
  Bytes data;
  std::vector<std::pair<size_t, uint8_t>> pixels;  // position, value
};

class PcxRunTest : public PcxTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(PcxRunTest, DecodesThePixels) {
  const RunCase& c = GetParam();
  // 800 zero bytes follow each case's data, so pixels just after the data read 0 rather than
  // kUntouched.
  Load(PcxFile(c.data + Repeat(800, 0)));
  ASSERT_FALSE(ended) << exit_report;
  for (auto [position, value] : c.pixels) EXPECT_EQ(Pixel(position), value) << "pixel " << position;
}

// 0xC0 is a run of zero that still takes the next byte as its value; 0xBF is a plain pixel; 0xFF
// repeats its value 63 times even when that value is 0xC1; a run may straddle the 8,192-byte read
// block or the 320-pixel row.
INSTANTIATE_TEST_SUITE_P(
    Cases, PcxRunTest,
    ::testing::Values(
        RunCase{"ZeroRunGivesNothing", {0xC0, 0x17, 0x42}, {{0, 0x42}, {1, 0}}},
        RunCase{"RunOfFive", {0xC5, 0x09, 0x42}, {{0, 9}, {4, 9}, {5, 0x42}}},
        RunCase{"SingleByteBelowC0", {0xBF, 0x00}, {{0, 0xBF}, {1, 0}}},
        RunCase{"RunOf63", {0xFF, 0xC1, 0x01}, {{0, 0xC1}, {62, 0xC1}, {63, 1}}},
        // The run byte ends the first 8,192-byte block; its value opens the next.
        RunCase{"RunAcrossTheBlockEnd", Repeat(8191, 1) + Bytes{0xC3, 7, 2}, {{8190, 1}, {8191, 7}, {8193, 7}, {8194, 2}}},
        RunCase{"RunsCrossRows", Runs(330, 5), {{319, 5}, {320, 5}, {329, 5}, {330, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxTest, PaletteBytesBecomeSixBitValues) {
  Bytes pal(768, 0);
  pal[0] = 0xFF;
  pal[1] = 0x80;
  pal[2] = 0x03;
  pal[767] = 0xFC;
  Load(PcxFile(Runs(64000, 0), &pal));
  // Each palette byte is shifted right by 2: 0xFF gives 63, 0x80 gives 32, 0x03 gives 0 and 0xFC
  // gives 63.
  EXPECT_EQ(palette[0], 63);
  EXPECT_EQ(palette[1], 32);
  EXPECT_EQ(palette[2], 0);
  EXPECT_EQ(palette[767], 63);
}

TEST_F(PcxTest, WithoutTheMarkerThePaletteIsLeftAlone) {
  // The 769 bytes after the image are all 0x11, so no 0x0C marker starts the tail and the palette
  // keeps its 0x2A fill.
  std::string file = PcxFile(Runs(64000, 3), nullptr) + std::string(769, '\x11');
  Load(file);
  ASSERT_FALSE(ended);
  EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](uint8_t v) { return v == 0x2A; }));
  EXPECT_EQ(Pixel(63999), 3);
}

TEST_F(PcxTest, APictureEndingExactlyAtTheLastPixelLeavesTheTailAlone) {
  Bytes pal(768, 0xC5);  // would read as runs if taken for pixels
  // The last pixel comes from a plain byte, so decoding stops at exactly 64,000 and the palette
  // bytes are read as colours, 0xC5 >> 2 = 49, not as runs.
  Load(PcxFile(Runs(63999, 4) + Bytes{0x21}, &pal));
  ASSERT_FALSE(ended);
  EXPECT_EQ(Pixel(63998), 4);
  EXPECT_EQ(Pixel(63999), 0x21);
  EXPECT_EQ(palette[0], 0xC5 >> 2);
}

TEST_F(PcxTest, ARunPastTheLastPixelStopsThere) {
  // The first 0xFF run carries 63 nines, but only pixels 63,990 to 63,999 remain; the rest of it
  // and the run of eights are dropped.
  Load(PcxFile(Runs(63990, 1) + Bytes{0xFF, 9, 0xFF, 8}));
  ASSERT_FALSE(ended);
  EXPECT_EQ(Pixel(63989), 1);
  EXPECT_EQ(Pixel(63990), 9);
  EXPECT_EQ(Pixel(63999), 9);
}

TEST_F(PcxTest, AFileThatEndsEarlyLeavesTheRestOfThePicture) {
  // 900 single pixels and no tail: the file ends long before 64,000 pixels.
  Load(PcxFile(Repeat(900, 3)));
  ASSERT_FALSE(ended);
  EXPECT_EQ(Pixel(899), 3);
  EXPECT_EQ(Pixel(900), kUntouched);
  EXPECT_EQ(Pixel(63999), kUntouched);
}

TEST_F(PcxTest, ARunByteAtTheVeryEndGivesNoPixels) {
  // 350 zero-length runs, each 0xC0 taking the next 0xC0 as its value, then 0x05 as pixel 0, then
  // a run byte with nothing after it.
  Load(PcxFile(Repeat(700, 0xC0) + Bytes{0x05, 0xC4}));
  ASSERT_FALSE(ended);
  EXPECT_EQ(Pixel(0), 0x05);
  EXPECT_EQ(Pixel(1), kUntouched);
}

TEST_F(PcxTest, ZeroRunsUpToTheEndOfTheFileDoNotHang) {
  // 10,000 zero-length runs write nothing, and the loader must still reach the end of the file.
  Load(PcxFile(Repeat(20000, 0xC0)));
  ASSERT_FALSE(ended);
  EXPECT_EQ(Pixel(0), kUntouched);
}

struct ErrorCase {
  const char* name;
  size_t file_bytes;  // 0: no file at all
  bool unreadable;  // no read permission
  int error;
};

class PcxErrorTest : public PcxTest, public ::testing::WithParamInterface<ErrorCase> {};

// The errors come while the screen is in mode 13h, before any picture shows.
TEST_P(PcxErrorTest, ShowPictureStopsWithARunTimeError) {
  const ErrorCase& c = GetParam();
  if (c.file_bytes > 0) {
    // Files are filled with 0x01 bytes; a size of 0 writes no file, so Empty and NotFound both
    // give error 2.
    dir.Write("PIC.PCX", std::string(c.file_bytes, '\x01'));
    if (c.unreadable) std::filesystem::permissions(dir.path() / "PIC.PCX", std::filesystem::perms::none);
  }
  RunPage([] { display::ShowPicture("PIC.PCX     "); });
  ASSERT_TRUE(ended);
  EXPECT_EQ(exit_code, c.error);
  char prefix[32];
  // The report must start with the code in three digits, for example "Runtime error 005 at ".
  std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", c.error);
  EXPECT_EQ(exit_report.rfind(prefix, 0), 0u) << exit_report;
  // The screen is still in mode 0x13 and no key was awaited.
  EXPECT_EQ(pc::Video().mode, 0x13);
  EXPECT_TRUE(host.waits.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PcxErrorTest,
                         ::testing::Values(ErrorCase{"NotFound", 0, false, 2},
                                           ErrorCase{"Unreadable", 5000, true, 5},
                                           ErrorCase{"ShorterThanThePaletteTail", 768, false, 100},
                                           ErrorCase{"Empty", 0, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxTest, ShowPictureLoadsThePaletteAtARetraceStartThenWaitsForAKey) {
  Bytes pal(768, 0);
  // Palette byte i is i·4 mod 256, so DAC byte 22 expects 88 >> 2 = 22 and byte 767 expects 252 >>
  // 2 = 63.
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 4);
  // The top 32,000 pixels are colour 7 and the bottom 32,000 colour 200.
  Bytes data = Runs(32000, 7) + Runs(32000, 200);
  dir.Write("PIC.PCX", PcxFile(data, &pal));
  host.keys = {{'k'}};
  pc::StartPortLog();
  RunPage([] { display::ShowPicture("PIC.PCX"); });
  auto log = pc::StopPortLog();
  ASSERT_FALSE(ended) << exit_report;
  ASSERT_EQ(host.waits.size(), 1u);
  const pc::VideoState& shown = host.waits[0];
  EXPECT_EQ(shown.mode, 0x13);
  EXPECT_EQ(shown.graphics[0], 7);
  EXPECT_EQ(shown.graphics[31999], 7);
  EXPECT_EQ(shown.graphics[32000], 200);
  EXPECT_EQ(shown.dac[7 * 3 + 1], (7 * 3 + 1) * 4 % 256 >> 2);
  EXPECT_EQ(shown.dac[767], (767 * 4 % 256) >> 2);
  // Back in text mode with the standard colours.
  EXPECT_EQ(pc::Video().mode, 3);
  EXPECT_EQ(pc::Video().dac[7 * 3], 42);
  EXPECT_FALSE(pc::KeyQueued());
  // The palette: a status read in retrace after one outside it, then 3C8h and 768 data writes in a row.
  auto index = std::find_if(log.begin(), log.end(), [](const pc::PortAccess& a) { return a.is_out; });
  ASSERT_NE(index, log.end());
  ASSERT_GE(index - log.begin(), 2);
  EXPECT_EQ(*index, (pc::PortAccess{true, 0x3C8, 0}));
  EXPECT_EQ(*(index - 1), (pc::PortAccess{false, 0x3DA, 0x09}));
  EXPECT_EQ(*(index - 2), (pc::PortAccess{false, 0x3DA, 0x00}));
  ASSERT_EQ(log.end() - index, 769);
  for (auto it = index + 1; it != log.end(); ++it) ASSERT_EQ(it->port, 0x3C9);
}

TEST_F(PcxTest, CopyBytesHandlesOddCounts) {
  const uint8_t source[5] = {1, 2, 3, 4, 5};
  uint8_t destination[6] = {};
  display::CopyBytes(source, destination, 5);
  // Five bytes are copied and the sixth destination byte stays 0.
  EXPECT_EQ(std::vector<uint8_t>(destination, destination + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0}));
}

// ---- against netpbm, an independent encoder and decoder ----

using testing_support::Ppm;
using testing_support::ReadPpm;

// Both netpbm tools must be found by the shell.
bool HaveNetpbm() { return std::system("command -v ppmtopcx >/dev/null 2>&1 && command -v pcxtoppm >/dev/null 2>&1") == 0; }

// Every pixel shown through the decoded palette matches the peer's colours in 6 bits.
void ExpectSameAsPeer(const uint8_t* picture, const std::array<uint8_t, 768>& palette, const Ppm& peer) {
  ASSERT_EQ(peer.width, 320);
  ASSERT_GE(peer.height, 200);
  int mismatches = 0;
  for (size_t i = 0; i < display::kPictureBytes; ++i) {
    for (int c = 0; c < 3; ++c) {
      // The colour our palette gives each pixel is compared with the peer's 8-bit value shifted
      // down to 6 bits.
      if (palette[picture[i] * 3 + c] != peer.rgb[i * 3 + c] >> 2) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(PcxTest, APictureFromPpmtopcxDecodesAsPcxtoppmDecodesIt) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
  std::string ppm = "P6\n320 200\n255\n";
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // 240 colours, long runs and short ones.
      int band = (x / 40 + y / 25 * 8) % 64;
      uint8_t noise = static_cast<uint8_t>((x * 7 + y * 13) % 4);
      ppm += static_cast<char>(band * 4);
      ppm += static_cast<char>(noise * 64);
      ppm += static_cast<char>(x < 160 ? 255 : 0);
    }
  }
  dir.Write("in.ppm", ppm);
  // The commands use names relative to the working directory, which must be dir's, since in.ppm
  // was written there and out.ppm is read from there.
  ASSERT_EQ(std::system("ppmtopcx -8bit in.ppm > PIC.PCX 2>/dev/null"), 0);
  ASSERT_EQ(std::system("pcxtoppm PIC.PCX > out.ppm 2>/dev/null"), 0);
  RunPage([&] { display::LoadPcxPicture(picture.get(), palette.data(), "PIC.PCX"); });
  ASSERT_FALSE(ended) << exit_report;
  ExpectSameAsPeer(picture.get(), palette, ReadPpm(dir.path() / "out.ppm"));
}

std::filesystem::path CorpusDir() { return testing_support::CorpusPath("pcx"); }

TEST_F(PcxTest, RealPicturesDecodeAsPcxtoppmDecodesThem) {
  VELMORA_NEED_CORPUS("pcx");
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
  for (const char* file : {"BG.PCX", "BG1.PCX", "BG2.PCX", "BG3.PCX", "DESIGN7.pcx"}) {
    SCOPED_TRACE(file);
    std::filesystem::path source = CorpusDir() / file;
    ASSERT_EQ(std::system(("pcxtoppm '" + source.string() + "' > peer.ppm 2>/dev/null").c_str()), 0);
    std::filesystem::copy_file(source, dir.path() / file, std::filesystem::copy_options::overwrite_existing);
    // Mode 0644 makes the copy readable whatever permissions the corpus file had.
    std::filesystem::permissions(dir.path() / file, std::filesystem::perms(0644));
    RunPage([&] { display::LoadPcxPicture(picture.get(), palette.data(), file); });
    ASSERT_FALSE(ended) << exit_report;
    ExpectSameAsPeer(picture.get(), palette, ReadPpm(dir.path() / "peer.ppm"));
  }
}

// Other kinds of picture: shown as whatever their bytes give, never outside the buffer.
TEST_F(PcxTest, OtherKindsOfPictureAreSurvived) {
  VELMORA_NEED_CORPUS("pcx");
  int files = 0;
  // Every file in the corpus directory is loaded, whatever its kind, and none may end in a
  // run-time error.
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir())) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::filesystem::copy_file(entry.path(), dir.path() / name, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(dir.path() / name, std::filesystem::perms(0644));
    RunPage([&] { display::LoadPcxPicture(picture.get(), palette.data(), name); });
    ASSERT_FALSE(ended) << exit_report;
    ++files;
  }
  // At least six files must have been tried.
  EXPECT_GT(files, 5);
}

}  // namespace
