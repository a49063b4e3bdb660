#pragma once
// Module files built in code, and a clean player and memory pool per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/dos_memory.h"
#include "player/memory.h"
#include "player/state.h"
#include "tests/support/temp_dir.h"

namespace player_testing {

// The byte that sample `number` holds at `offset` in a built module.
inline uint8_t SampleByte(int number, uint32_t offset) { return static_cast<uint8_t>(number * 37 + offset * 7); }
// The byte at `offset` of the pattern data.
inline uint8_t PatternByte(uint32_t offset) { return static_cast<uint8_t>(offset * 13 + 5); }

class ModuleBytes {
 public:
  ModuleBytes() : header_(1084, 0) {
    header_[950] = 1;
    header_.replace(1080, 4, "M.K.");
  }
  ModuleBytes& Order(int position, uint8_t pattern) {
    header_[952 + position] = static_cast<char>(pattern);
    return *this;
  }
  ModuleBytes& SongLength(uint8_t length) {
    header_[950] = static_cast<char>(length);
    return *this;
  }
  ModuleBytes& Sample(int number, uint16_t words, const std::string& name = "", uint8_t volume = 64) {
    size_t record = 20 + 30 * (number - 1);
    header_.replace(record, name.size(), name);
    header_[record + 22] = static_cast<char>(words >> 8);
    header_[record + 23] = static_cast<char>(words);
    header_[record + 25] = static_cast<char>(volume);
    return *this;
  }
  int Patterns() const {
    int highest = 0;
    for (int i = 0; i < 128; ++i) highest = std::max(highest, static_cast<uint8_t>(header_[952 + i]) + 0);
    return highest + 1;
  }
  uint16_t Words(int number) const {
    size_t record = 20 + 30 * (number - 1);
    return static_cast<uint16_t>(static_cast<uint8_t>(header_[record + 22]) << 8 |
                                 static_cast<uint8_t>(header_[record + 23]));
  }
  std::string Build() const {
    std::string bytes = header_;
    for (uint32_t i = 0; i < 1024u * Patterns(); ++i) bytes += static_cast<char>(PatternByte(i));
    for (int n = 1; n <= 31; ++n) {
      for (uint32_t k = 0; k < 2u * Words(n); ++k) bytes += static_cast<char>(SampleByte(n, k));
    }
    return bytes;
  }

 private:
  std::string header_;
};

// The same module in the old layout of 15 sample records and no tag: the
// title and first 15 records, the song length, a byte nobody reads, the order
// table, then the patterns and samples as they were. Samples 16..31 must be
// empty.
inline std::string NarrowToFifteenSamples(const std::string& bytes) {
  return bytes.substr(0, 470) + bytes[950] + '\x78' + bytes.substr(952, 128) + bytes.substr(1084);
}

// A temporary current directory, an empty pool of the default size and a
// player as at program start.
class PlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    pc::dos::SetMemoryKb(pc::dos::kDefaultMemoryKb);
    pc::dos::ResetMemory();
    player::ResetPlayerState();
    player::FinishedSoundBlock = nullptr;
  }
  void TearDown() override { player::ResetPlayerState(); }

  testing_support::TempDir dir_;
};

}  // namespace player_testing
