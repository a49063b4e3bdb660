#pragma once
// What a file under a module's name is: a four-channel MOD the player plays
// (31 sample records, or the old 15), or something it refuses, and why: the
// one rule, used by the loader, the collection maker and modrender alike. The
// layout's facts are formats/mod.h's.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/mod.h"

namespace player {

// The layouts' facts, from formats/mod.h under the names the player uses.
inline constexpr size_t kModTitleBytes = formats::mod::kTitleBytes;
inline constexpr size_t kModSampleRecordBytes = formats::mod::kSampleRecordBytes;
inline constexpr size_t kModSampleLengthField = formats::mod::kSampleLengthField;  // within a record
inline constexpr size_t kModSampleVolumeField = formats::mod::kSampleVolumeField;
inline constexpr size_t kModSongLengthOffset = formats::mod::kSongLengthOffset;
inline constexpr size_t kModOrderTableOffset = formats::mod::kOrderTableOffset;
inline constexpr size_t kModOrderEntries = formats::mod::kOrderCount;
inline constexpr size_t kModTagOffset = formats::mod::kTagOffset;
inline constexpr size_t kModHeaderBytes = formats::mod::kHeaderBytes;
inline constexpr size_t kModPatternBytes = formats::mod::kPatternBytes;
inline constexpr int kModSamples = formats::mod::kSampleCount;

// The older layout of 15 sample records with no tag.
inline constexpr int kOldModSamples = formats::mod::kOldSampleCount;
inline constexpr size_t kOldModSongLengthOffset = formats::mod::kOldSongLengthOffset;
inline constexpr size_t kOldModOrderTableOffset = formats::mod::kOldOrderTableOffset;
inline constexpr size_t kOldModHeaderBytes = formats::mod::kOldHeaderBytes;

// The file's first bytes the decision needs.
inline constexpr size_t kModKindHeadBytes = kModHeaderBytes;

enum class ModuleKind {
  kFourChannel,    // the 31-sample layout, any tag but another format's
  kFifteenSample,  // no tag, 15 sample records: widened before loading
  kOtherChannels,  // a tag that counts other than four channels
  kExtended,       // XM
  kScreamTracker,  // S3M
  kImpulse,        // IT
};

struct ModuleVerdict {
  ModuleKind kind = ModuleKind::kFourChannel;
  int channels = 4;
};

// The channels the 4-byte tag at kModTagOffset counts ("M.K.", "M!K!",
// "FLT4", "4CHN": 4; "8CHN", "FLT8", "CD81", "OKTA", "OCTA", "xxCH": theirs);
// 0 for a tag that counts none.
int TagChannels(std::span<const uint8_t> tag);

// Decides from the file's first bytes (up to kModKindHeadBytes; fewer when
// the file is shorter) and its size. A file with no known tag is a 15-sample
// module only when that layout fits the size and the 31-sample one does not,
// so every file the 31-sample layout loads stays one.
ModuleVerdict ClassifyModule(std::span<const uint8_t> head, uint64_t file_size);

// Why the player refuses a file of this verdict ("an 8-channel module; the
// player plays four channels"); empty for the two it plays.
std::string ModuleRefusal(const ModuleVerdict& verdict);

// How many bytes the file lacks of what this layout announces (header,
// patterns up to the highest order entry, sample data); 0 when it is all
// there, or exactly 4 bytes short, which the loader's last read allows. `head` must
// hold that layout's header.
uint64_t BytesShort(std::span<const uint8_t> head, uint64_t file_size, bool fifteen_samples);

// The 31-sample header a 15-sample one stands for: its title and sample
// records, 16 empty records, its song length and order table, the tag "M.K.".
// `old_header` holds kOldModHeaderBytes, `header` (elsewhere) receives
// kModHeaderBytes.
void WidenFifteenSampleHeader(const uint8_t* old_header, uint8_t* header);

}  // namespace player
