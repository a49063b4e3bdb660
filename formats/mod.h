#pragma once
// The four-channel MOD file: a header (the title, 31 sample
// records, the song length, the order table, the tag), then the patterns of
// 64 rows of 4 cells, then the samples' data in sample order. Words are
// big-endian; lengths and loop points count words.
#include <cstdint>
#include <string_view>

namespace formats::mod {

inline constexpr uint32_t kTitleBytes = 20;
inline constexpr int kSampleCount = 31;
inline constexpr uint32_t kSampleRecordsOffset = kTitleBytes;
inline constexpr uint32_t kSampleRecordBytes = 30;

// The fields of a sample record, from its start.
inline constexpr uint32_t kSampleNameBytes = 22;
inline constexpr uint32_t kSampleLengthField = 22;      // word: length in words
inline constexpr uint32_t kSampleFinetuneField = 24;    // low nibble
inline constexpr uint32_t kSampleVolumeField = 25;      // 0..64
inline constexpr uint32_t kSampleLoopStartField = 26;   // word: in words
inline constexpr uint32_t kSampleLoopLengthField = 28;  // word: in words

// Where the record of sample `index` (0..30, sample index + 1) begins.
constexpr uint32_t SampleRecordOffset(int index) {
  return kSampleRecordsOffset + kSampleRecordBytes * static_cast<uint32_t>(index);
}

inline constexpr uint32_t kSongLengthOffset = SampleRecordOffset(kSampleCount);
inline constexpr uint32_t kRestartOffset = kSongLengthOffset + 1;
inline constexpr uint32_t kOrderTableOffset = 952;
inline constexpr uint32_t kOrderCount = 128;
inline constexpr uint32_t kTagOffset = kOrderTableOffset + kOrderCount;
inline constexpr uint32_t kTagBytes = 4;
inline constexpr uint32_t kHeaderBytes = 1084;
static_assert(kOrderTableOffset == kRestartOffset + 1 && kHeaderBytes == kTagOffset + kTagBytes);

// The patterns follow the header.
inline constexpr int kChannels = 4;
inline constexpr int kRows = 64;
inline constexpr uint32_t kCellBytes = 4;
inline constexpr uint32_t kRowBytes = kCellBytes * kChannels;
inline constexpr uint32_t kPatternBytes = kRowBytes * kRows;

// Where a cell of a pattern begins, from the file's start.
constexpr uint32_t CellOffset(uint32_t pattern, uint32_t row, uint32_t channel) {
  return kHeaderBytes + kPatternBytes * pattern + kRowBytes * row + kCellBytes * channel;
}

// The older kind with 15 samples has no tag: its song length and order table
// follow its 15th record, and its patterns follow the order table.
inline constexpr int kOldSampleCount = 15;
inline constexpr uint32_t kOldSongLengthOffset = SampleRecordOffset(kOldSampleCount);
inline constexpr uint32_t kOldOrderTableOffset = kOldSongLengthOffset + 2;
inline constexpr uint32_t kOldHeaderBytes = kOldOrderTableOffset + kOrderCount;

// The tags that mean four channels.
inline constexpr std::string_view kFourChannelTags[] = {"M.K.", "M!K!", "FLT4", "4CHN"};

}  // namespace formats::mod
