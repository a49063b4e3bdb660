#pragma once
// Four-channel, 31-sample "M.K." modules written from data built in code.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mod.h"

namespace tools {

struct ModSample {
  std::string name;           // at most 22 characters are kept
  std::vector<int8_t> data;   // an even number of bytes
  uint8_t finetune = 0;
  uint8_t volume = 64;
  uint32_t loop_start = 0;    // bytes
  uint32_t loop_length = 0;   // bytes; below 8 means no loop
};

struct ModCell {
  uint8_t sample = 0;   // 1..31, 0 none
  uint16_t period = 0;  // 0 no note
  uint8_t effect = 0;
  uint8_t param = 0;
};

constexpr int kModChannels = formats::mod::kChannels;
constexpr int kModRows = formats::mod::kRows;
constexpr int kModHeaderBytes = formats::mod::kHeaderBytes;
constexpr int kModPatternBytes = formats::mod::kPatternBytes;

using ModPattern = std::array<ModCell, kModRows * kModChannels>;

struct ModModule {
  std::string title;
  std::array<ModSample, 31> samples;
  std::vector<uint8_t> orders;  // 1..128 entries
  std::vector<ModPattern> patterns;

  ModCell& Cell(int pattern, int row, int channel) { return patterns.at(pattern)[row * kModChannels + channel]; }
};

// The period of a note named like "C-2", "F#3" (octaves 1..3, finetune 0);
// 0 for anything else.
uint16_t NotePeriod(std::string_view name);
// The period `semitones` above (or below) octave 1's C, clamped to the table.
uint16_t PeriodOfSemitone(int semitones);

// The module file; throws std::invalid_argument for a module that the format
// cannot hold (no orders, more than 128, an order naming a missing pattern, odd
// or overlong sample data).
std::vector<uint8_t> EncodeMod(const ModModule& module);

}  // namespace tools
