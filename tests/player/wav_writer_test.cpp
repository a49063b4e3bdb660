// The WAV files that modrender and the VELMORA_WAV recorder write.
#include "player/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads `bytes` bytes little-endian, from the last byte down: {0x24, 0, 0, 0} gives 36.
uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Reads the file from disk each time, so a check sees what the writer has put into the file so
// far.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct HeaderCase {
  uint32_t rate_hz;
  uint16_t channels;
  uint32_t data_bytes;
  uint32_t riff_bytes;  // what follows the RIFF chunk's size field
  // Rate times channels, as each sample is one byte: 10027 x 2 = 20054.
  uint32_t byte_rate;
};

class WavHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// Checks the 44-byte header field by field at its fixed offsets.
TEST_P(WavHeaderTest, SaysTheFormatAndTheSizes) {
  const HeaderCase& c = GetParam();
  const auto h = player::WavHeader(c.rate_hz, c.channels, c.data_bytes);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  EXPECT_EQ(Le(&h[4], 4), c.riff_bytes);
  EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le(&h[16], 4), 16u);  // the format chunk's size
  EXPECT_EQ(Le(&h[20], 2), 1u);   // PCM
  EXPECT_EQ(Le(&h[22], 2), c.channels);
  EXPECT_EQ(Le(&h[24], 4), c.rate_hz);
  EXPECT_EQ(Le(&h[28], 4), c.byte_rate);
  EXPECT_EQ(Le(&h[32], 2), c.channels);  // one byte a sample
  EXPECT_EQ(Le(&h[34], 2), 8u);
  EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
  EXPECT_EQ(Le(&h[40], 4), c.data_bytes);
}

// riff_bytes is 36 plus the data size rounded up to even: 7 data bytes give 36 + 8 = 44. The last
// case sits near the 32-bit limit: 0xFFFFFFFE - 44 + 36 = 0xFFFFFFFE - 8.
INSTANTIATE_TEST_SUITE_P(Cases, WavHeaderTest,
                         ::testing::Values(HeaderCase{20223, 1, 0, 36, 20223},
                                           HeaderCase{10027, 2, 40106, 36 + 40106, 20054},
                                           // an odd data chunk is followed by a pad byte
                                           HeaderCase{44100, 1, 7, 36 + 8, 44100},
                                           HeaderCase{65535, 2, 0xFFFFFFFEu - 44, 0xFFFFFFFEu - 8, 131070}),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) {
                           const HeaderCase& c = info.param;
                           // Names use only letters and digits, as gtest needs, and differ for
                           // each case.
                           return std::to_string(c.rate_hz) + "Hz" + std::to_string(c.channels) + "Channels" +
                                  std::to_string(c.data_bytes) + "Bytes";
                         });

TEST(WavWriter, TheFileIsCompleteAfterEachUpdateAndAtTheClose) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "out.wav";
  player::WavWriter wav;
  ASSERT_TRUE(wav.Open(path.string()));
  wav.Begin(8000, 1);
  // After Begin the file holds only the header, saying zero data bytes.
  EXPECT_EQ(ReadFile(path).size(), player::kWavHeaderBytes);

  ASSERT_TRUE(wav.Append(Bytes{1, 2, 3}));
  wav.UpdateHeader();
  Bytes file = ReadFile(path);
  ASSERT_EQ(file.size(), player::kWavHeaderBytes + 4);  // the pad byte after an odd chunk
  EXPECT_EQ(Le(&file[40], 4), 3u);
  // The data chunk says 3 bytes while the file holds a fourth, zero pad byte.
  EXPECT_EQ(file.back(), 0);

  ASSERT_TRUE(wav.Append(Bytes{4, 5, 6}));  // over the pad byte
  ASSERT_TRUE(wav.Close());
  file = ReadFile(path);
  // At the close the header says 6 bytes, and an even chunk has no pad byte.
  const auto expected = player::WavHeader(8000, 1, 6);
  ASSERT_EQ(file.size(), player::kWavHeaderBytes + 6);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin()));
  EXPECT_EQ(Bytes(file.begin() + player::kWavHeaderBytes, file.end()), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(WavWriter, OpenFailsWhereTheFileCannotBeMade) {
  testing_support::TempDir dir;
  player::WavWriter wav;
  // The folder does not exist, so the file cannot be created and the writer stays closed.
  EXPECT_FALSE(wav.Open((dir.path() / "no-such-folder" / "out.wav").string()));
  EXPECT_FALSE(wav.IsOpen());
}

}  // namespace
