/*
 * Builds a four-channel module image in memory and hooks it into the player's global records
 * without any file load. TestModule writes header fields, order entries and packed pattern cells
 * into one byte vector and keeps each sample's data in its own vector. Install then stores
 * pointers to these buffers in player::Module, so the TestModule must outlive every tick that
 * reads them, and its vectors must not be resized afterwards. SequencerTest resets player state
 * around each test and drives SequencerTick, watching LastRowRead.Count to tell when a row has
 * been read.
 */
#pragma once
// Small modules built in code and installed straight into the player's
// records, for the sequencer, effect and interrupt tests.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "player/mixer.h"
#include "player/sequencer.h"
#include "player/state.h"

namespace sequencer_test {

struct Note {
  uint16_t period = 0;
  uint8_t sample = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

class TestModule {
 public:
  // Orders cycle through the patterns, so TestModule(2, 8) gives 0,1,0,1,...; the image is
  // zero-filled, so every cell is empty and every sample record has length 0 until it is set.
  explicit TestModule(int patterns = 1, uint8_t song_length = 1) : image_(1104 + 1024 * patterns, 0) {
    image_[950] = song_length;
    for (int i = 0; i < song_length && i < 128; ++i) image_[952 + i] = static_cast<uint8_t>(i % patterns);
  }

  // Changes only the order byte, not the song length, and may name a pattern the image does not
  // hold.
  void Order(int position, uint8_t pattern) { image_[952 + position] = pattern; }

  // A sample of `words` words whose bytes are 1, 2, 3, ... (wrapping).
  void Sample(int n, uint16_t words, uint8_t finetune = 0, uint8_t volume = 64, uint16_t repeat_start = 0,
              uint16_t repeat_length = 0) {
    // Record n sits at 20 + 30 (n - 1); its length, repeat start and repeat length are big-endian
    // word counts.
    uint8_t* record = &image_[20 + 30 * (n - 1)];
    PutWord(record + 22, words);
    record[24] = finetune;
    record[25] = volume;
    PutWord(record + 26, repeat_start);
    PutWord(record + 28, repeat_length);
    std::vector<uint8_t>& block = samples_[n - 1];
    // Rounds the block up past the data: 100 words (200 bytes) give 32 * 7 = 224 bytes. Zero words
    // leave it empty, which Install turns into a null table entry.
    block.assign(words ? 32 * (words / 16 + 1) : 0, 0);
    for (uint32_t i = 0; i < 2u * words; ++i) block[i] = static_cast<uint8_t>(i + 1);
  }

  void Cell(int pattern, int row, int channel, Note note) {
    uint8_t* cell = &image_[1084 + 1024 * pattern + 16 * row + 4 * channel];
    // Bit 4 of the sample number goes into the top nibble of byte 0 and its low four bits into the
    // top nibble of byte 2; period 428 = 0x1AC with sample 1 packs as 01 AC 1e, where e is the
    // effect.
    cell[0] = static_cast<uint8_t>((note.sample & 0x10) | ((note.period >> 8) & 15));
    cell[1] = static_cast<uint8_t>(note.period);
    cell[2] = static_cast<uint8_t>((note.sample & 15) << 4 | (note.effect & 15));
    cell[3] = note.parameter;
  }

  // Into the player's records as a load leaves them, output running.
  void Install(uint16_t rate = 20000, uint8_t end_mode = 0) {
    // Resetting first drops pointers and flags left by a previous Install.
    player::Module = player::ModuleBlocks{};
    player::Module.ModuleImage = image_.data();
    player::Module.ModuleImageBytes = static_cast<uint32_t>(image_.size());
    player::Module.PatternCount = static_cast<uint16_t>((image_.size() - 1104) / 1024);
    for (int i = 0; i < 31; ++i) {
      player::Module.SampleTable[i] = samples_[i].empty() ? nullptr : samples_[i].data();
      player::Module.SampleBlockBytes[i] = static_cast<uint32_t>(samples_[i].size());
      // Word addressing is turned on once any block reaches 64 KiB.
      if (samples_[i].size() >= 65536) player::Module.WordAddressing = 1;
    }
    player::Module.Loaded = 1;
    player::Settings.SampleRate = rate;
    player::Settings.SongEndMode = end_mode;
    player::Sequencer.Speed = 6;
    player::ResetSequencer();
    for (player::ChannelState& channel : player::Channels) channel.TrackVolume = 255;
    // Cleared last, so that the first SequencerTick advances.
    player::Sequencer.SequencerHalted = 0;
  }

  std::vector<uint8_t>& image() { return image_; }
  uint8_t* sample(int n) { return samples_[n - 1].data(); }

 private:
  static void PutWord(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
  }

  std::vector<uint8_t> image_;
  std::array<std::vector<uint8_t>, 31> samples_;
};

// Every test starts from the player's state at program start.
class SequencerTest : public ::testing::Test {
 protected:
  void SetUp() override { player::ResetPlayerState(); }
  void TearDown() override { player::ResetPlayerState(); }

  // Ticks until the next row has been read (the row tick included).
  static void NextRow() {
    // The 1000-tick cap and the halt check end the loop when no row will come.
    const uint32_t count = player::LastRowRead.Count;
    for (int i = 0; i < 1000 && player::LastRowRead.Count == count && !player::Sequencer.SequencerHalted; ++i) {
      player::SequencerTick();
    }
  }
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) player::SequencerTick();
  }
  // "order:row" of the rows read over `rows` row reads.
  static std::string Visits(int rows) {
    std::string out;
    for (int i = 0; i < rows; ++i) {
      const uint32_t before = player::LastRowRead.Count;
      NextRow();
      // No new row means the sequencer halted or the cap ran out, so the string ends there.
      if (player::LastRowRead.Count == before) break;
      out += std::to_string(player::LastRowRead.Order) + ":" + std::to_string(player::LastRowRead.Row) + " ";
    }
    return out;
  }
  static uint16_t StepOf(uint16_t period) { return player::ComputeStep(period); }
};

}  // namespace sequencer_test
