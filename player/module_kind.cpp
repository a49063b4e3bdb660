/*
 * Sorts a file into a four-channel MOD, the older 15-sample layout, or a refused format.
 * ClassifyModule checks other formats' signatures, then the tag's channel count, and weighs the
 * 15-sample layout only for an untagged file; ModuleRefusal phrases a verdict and
 * WidenFifteenSampleHeader rewrites an accepted 15-sample header.
 */
#include "player/module_kind.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace player {
namespace {

constexpr std::string_view kExtendedSignature = "Extended Module:";  // at 0
constexpr std::string_view kScreamTrackerSignature = "SCRM";
constexpr size_t kScreamTrackerSignatureOffset = 44;
constexpr std::string_view kImpulseSignature = "IMPM";  // at 0
constexpr size_t kOldModLongestSong = 128;
constexpr size_t kOldModHighestPattern = 127;
constexpr uint8_t kLoudest = 64;

// False when head ends before offset plus the text, so a short file never reads past its span.
bool HasAt(std::span<const uint8_t> head, size_t offset, std::string_view text) {
  return head.size() >= offset + text.size() && std::memcmp(head.data() + offset, text.data(), text.size()) == 0;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Big-endian 16 bits: bytes 01h 2Ch give 012Ch.
uint16_t BigWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// What the old layout's fields must hold for it to be one.
bool OldFieldsPlausible(std::span<const uint8_t> head) {
  const uint8_t length = head[kOldModSongLengthOffset];
  // The old layout needs a song of 1 to 128 orders, every order entry a pattern up to 127, and
  // each of the 15 volumes at most 64.
  if (length == 0 || length > kOldModLongestSong) return false;
  const uint8_t* order = head.data() + kOldModOrderTableOffset;
  if (*std::max_element(order, order + kModOrderEntries) > kOldModHighestPattern) return false;
  for (int i = 0; i < kOldModSamples; ++i) {
    if (head[kModTitleBytes + kModSampleRecordBytes * i + kModSampleVolumeField] > kLoudest) return false;
  }
  return true;
}

}  // namespace

int TagChannels(std::span<const uint8_t> tag) {
  if (tag.size() < 4) return 0;
  // The whole span is compared, so only a 4-byte tag can match.
  const std::string_view text(reinterpret_cast<const char*>(tag.data()), tag.size());
  if (text == "M.K." || text == "M!K!" || text == "FLT4" || text == "4CHN") return 4;
  if (text == "FLT8" || text == "CD81" || text == "OKTA" || text == "OCTA") return 8;
  // A digit then CHN counts that digit ("6CHN" gives 6); two digits then CH count both ("12CH"
  // gives 12); "0CHN" yields 0, the same as no tag.
  if (IsDigit(tag[0]) && text.substr(1) == "CHN") return tag[0] - '0';
  if (IsDigit(tag[0]) && IsDigit(tag[1]) && text.substr(2) == "CH") return 10 * (tag[0] - '0') + (tag[1] - '0');
  return 0;
}

uint64_t BytesShort(std::span<const uint8_t> head, uint64_t file_size, bool fifteen_samples) {
  const size_t order_offset = fifteen_samples ? kOldModOrderTableOffset : kModOrderTableOffset;
  const uint8_t* order = head.data() + order_offset;
  // Patterns 0 up to the highest order entry are stored, so order entries whose maximum is 3
  // announce four patterns.
  const uint64_t pattern_bytes = kModPatternBytes * (1ull + *std::max_element(order, order + kModOrderEntries));
  uint64_t announced = (fifteen_samples ? kOldModHeaderBytes : kModHeaderBytes) + pattern_bytes;
  // last_read ends as the length of the last sample with data, or the pattern bytes when no sample
  // has any.
  uint64_t last_read = pattern_bytes;
  for (int i = 0; i < (fifteen_samples ? kOldModSamples : kModSamples); ++i) {
    // Lengths are stored in words: a field of 0100h is 512 bytes.
    const uint64_t bytes =
        2ull * BigWord(head.data() + kModTitleBytes + kModSampleRecordBytes * i + kModSampleLengthField);
    announced += bytes;
    if (bytes != 0) last_read = bytes;
  }
  // The last read may deliver exactly four bytes fewer.
  if (file_size >= announced || (last_read >= 4 && file_size + 4 == announced)) return 0;
  return announced - file_size;
}

ModuleVerdict ClassifyModule(std::span<const uint8_t> head, uint64_t file_size) {
  if (HasAt(head, 0, kExtendedSignature)) return {ModuleKind::kExtended, 0};
  if (HasAt(head, 0, kImpulseSignature)) return {ModuleKind::kImpulse, 0};
  if (HasAt(head, kScreamTrackerSignatureOffset, kScreamTrackerSignature)) return {ModuleKind::kScreamTracker, 0};
  if (head.size() < kModHeaderBytes) return {};  // the loader's short read decides
  const int channels = TagChannels(head.subspan(kModTagOffset, 4));
  // A four-channel tag keeps the default verdict {kFourChannel, 4}.
  if (channels == 4) return {};
  if (channels != 0) return {ModuleKind::kOtherChannels, channels};
  // Untagged: 15 samples only when the old fields are plausible, that layout is complete and the
  // 31-sample one is short; otherwise it stays a four-channel file.
  if (OldFieldsPlausible(head) && BytesShort(head, file_size, true) == 0 && BytesShort(head, file_size, false) != 0) {
    return {ModuleKind::kFifteenSample, 4};
  }
  return {};
}

std::string ModuleRefusal(const ModuleVerdict& verdict) {
  switch (verdict.kind) {
    case ModuleKind::kFourChannel:
    case ModuleKind::kFifteenSample: return "";
    case ModuleKind::kOtherChannels: {
      const std::string count = std::to_string(verdict.channels);
      // "an 8-", "an 11-", "an 18-", "an 80-": said with a vowel first.
      const bool vowel = count[0] == '8' || count == "11" || count == "18";
      return std::string(vowel ? "an " : "a ") + count + "-channel module; the player plays four channels";
    }
    case ModuleKind::kExtended: return "an Extended Module (XM), not a four-channel MOD";
    case ModuleKind::kScreamTracker: return "a Scream Tracker 3 module (S3M), not a four-channel MOD";
    case ModuleKind::kImpulse: return "an Impulse Tracker module (IT), not a four-channel MOD";
  }
  return "";
}

void WidenFifteenSampleHeader(const uint8_t* old_header, uint8_t* header) {
  const size_t records_end = kModTitleBytes + kModSampleRecordBytes * kOldModSamples;
  // The title and 15 records are copied as they stand; the bytes up to the song length, where
  // records 16 to 31 go, become zero.
  std::memcpy(header, old_header, records_end);
  std::memset(header + records_end, 0, kModSongLengthOffset - records_end);
  header[kModSongLengthOffset] = old_header[kOldModSongLengthOffset];
  header[kModSongLengthOffset + 1] = 0;  // the restart byte: read by nobody
  std::memcpy(header + kModOrderTableOffset, old_header + kOldModOrderTableOffset, kModOrderEntries);
  std::memcpy(header + kModTagOffset, "M.K.", 4);
}

}  // namespace player
