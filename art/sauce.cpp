// The SAUCE record's layout: fixed offsets in 128 bytes, little-endian words.
#include "art/sauce.h"

#include <array>

namespace art {
namespace {

// The record opens with this 7-byte id; ReadSauce compares only these bytes, and every field
// offset it reads is counted from the record's start.
constexpr std::string_view kSauceId = "SAUCE00";
constexpr std::string_view kCommentId = "COMNT";
// Each comment line takes this many bytes, so a block is the 5-byte id plus lines × 64; for 2
// lines that is 5 + 128 = 133 bytes.
constexpr size_t kCommentLine = 64;
constexpr char kEndOfFile = 0x1A;

// Little-endian: the byte at `at` is the low half, so bytes 0x34, 0x12 give 0x1234.
uint16_t Word(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

uint32_t DoubleWord(std::string_view bytes, size_t at) {
  return Word(bytes, at) | static_cast<uint32_t>(Word(bytes, at + 2)) << 16;
}

std::string Field(std::string_view record, size_t at, size_t length) {
  std::string_view field = record.substr(at, length);
  // The two-byte view is needed because a plain " \0" literal would end at the NUL and trim only
  // spaces; a field of nothing but blanks and NULs gives an empty string.
  size_t end = field.find_last_not_of(std::string_view(" \0", 2));
  return end == std::string_view::npos ? "" : std::string(field.substr(0, end + 1));
}

// The size of the comment block before a record of `at` bytes in, or 0.
size_t CommentBlockSize(std::string_view file, size_t at, uint8_t lines) {
  if (lines == 0) return 0;
  size_t size = kCommentId.size() + lines * kCommentLine;
  // `size > at` keeps the subtraction from wrapping. When "COMNT" is not where the line count puts
  // it, no block is taken, and those bytes stay in the content.
  if (size > at || file.substr(at - size, kCommentId.size()) != kCommentId) return 0;
  return size;
}

}  // namespace

int Sauce::LetterSpacing() const {
  // Bits 1-2 of the flags: 0x04 gives (0x04 >> 1) & 3 = 2, so 9 pixels; 0 and 3 both give 0.
  switch ((flags >> 1) & 0x03) {
    case 1: return 8;
    case 2: return 9;
    default: return 0;
  }
}

std::optional<Sauce> ReadSauce(std::string_view file) {
  if (file.size() < kSauceSize) return std::nullopt;
  size_t at = file.size() - kSauceSize;
  std::string_view record = file.substr(at);
  if (record.substr(0, kSauceId.size()) != kSauceId) return std::nullopt;
  Sauce sauce;
  sauce.title = Field(record, 7, 35);
  sauce.author = Field(record, 42, 20);
  sauce.group = Field(record, 62, 20);
  sauce.date = Field(record, 82, 8);
  sauce.file_size = DoubleWord(record, 90);
  sauce.data_type = static_cast<uint8_t>(record[94]);
  sauce.file_type = static_cast<uint8_t>(record[95]);
  sauce.tinfo1 = Word(record, 96);
  sauce.tinfo2 = Word(record, 98);
  sauce.tinfo3 = Word(record, 100);
  sauce.tinfo4 = Word(record, 102);
  sauce.comment_lines = static_cast<uint8_t>(record[104]);
  sauce.flags = static_cast<uint8_t>(record[105]);
  sauce.font_name = Field(record, 106, 22);
  // From the record's start, step back over the comment block and then over a single end-of-file
  // mark. For a 1000-byte file, the record starts at 872; with 1 comment line, the 69-byte block
  // gives 803, and a 0x1A at 802 gives 802.
  at -= CommentBlockSize(file, at, sauce.comment_lines);
  if (at > 0 && file[at - 1] == kEndOfFile) --at;
  sauce.content_size = at;
  return sauce;
}

std::optional<FontCell> FontCellOfName(std::string_view font_name) {
  struct Known {
    std::string_view name;
    FontCell cell;
  };
  static constexpr std::array<Known, 4> kKnown{{
      {"IBM VGA", {9, 16, 25}},
      {"IBM VGA50", {8, 8, 50}},
      {"IBM EGA", {8, 14, 25}},
      {"IBM EGA43", {8, 8, 43}},
  }};
  // A code page may follow the name ("IBM VGA 437"); the cell is the same.
  for (const Known& known : kKnown) {
    // A name matches exactly or as a prefix followed by a space, so "IBM VGA50 437" passes over
    // "IBM VGA" (its next byte is '5') and matches "IBM VGA50".
    if (font_name == known.name) return known.cell;
    if (font_name.size() > known.name.size() && font_name.substr(0, known.name.size()) == known.name &&
        font_name[known.name.size()] == ' ') {
      return known.cell;
    }
  }
  return std::nullopt;
}

}  // namespace art
