// Every module of the shared corpus through the loader: the result follows
// from the file's own fields, the blocks hold the file's bytes, and memory
// comes back whether the load failed or the module was stopped.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pc/dos_memory.h"
#include "player/player.h"
#include "player/state.h"
#include "tests/player/module_fixture.h"
#include "tests/support/corpus.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The reads a load makes, in order, from the file's fields.
std::vector<size_t> ReadSizes(const std::vector<uint8_t>& bytes) {
  int highest = 0;
  for (int i = 0; i < 128; ++i) highest = std::max<int>(highest, bytes[952 + i]);
  std::vector<size_t> reads = {1084, 1024u * (highest + 1)};
  for (int s = 0; s < 31; ++s) {
    if (uint16_t words = WordAt(bytes, 20 + 30 * s + 22)) reads.push_back(2u * words);
  }
  return reads;
}

// Whether reads of those sizes, one after another, all get their count or
// exactly four bytes fewer.
bool ReadsSucceed(const std::vector<size_t>& reads, size_t file_size) {
  size_t left = file_size;
  for (size_t count : reads) {
    size_t got = std::min(count, left);
    if (got != count && got + 4 != count) return false;
    left -= got;
  }
  return true;
}

class CorpusLoadTest : public player_testing::PlayerTest {};

TEST_F(CorpusLoadTest, EveryModuleLoadsOrFailsAsItsFieldsSay) {
  VELMORA_NEED_CORPUS("mod");
  fs::path folder = testing_support::CorpusPath("mod");
  const uint32_t free_before = pc::dos::FreeParagraphs();
  int loaded = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::vector<uint8_t> bytes = ReadBytes(entry.path());
    dir_.Write("m.mod", std::string(bytes.begin(), bytes.end()));
    uint16_t result = 99;
    player::ModPlayZ(result, 0, 16000, 0, 4, "m.mod");
    bool readable = bytes.size() >= 1080 && ReadsSucceed(ReadSizes(bytes), bytes.size());
    if (bytes.size() < 1084) bytes.resize(1084, 0);
    EXPECT_EQ(result, readable ? player::kPlayStarted : player::kPlayNotLoadable);
    if (result == player::kPlayStarted) {
      ++loaded;
      EXPECT_EQ(std::memcmp(player::Module.ModuleImage, bytes.data(), 1084), 0);
      size_t at = 1084 + 1024u * player::Module.PatternCount;
      for (int s = 0; s < 31; ++s) {
        size_t length = 2u * WordAt(bytes, 20 + 30 * s + 22);
        size_t present = std::min(length, bytes.size() - std::min(at, bytes.size()));
        if (length) {
          EXPECT_EQ(std::memcmp(player::Module.SampleTable[s], bytes.data() + at, present), 0) << s;
        }
        at += length;
      }
      player::ModStop();
    }
    EXPECT_EQ(pc::dos::FreeParagraphs(), free_before);
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
