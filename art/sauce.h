#pragma once
// SAUCE: the 128-byte record art tools put at the end of a file (after an
// end-of-file mark and an optional block of comment lines), saying what the
// file is and how it wants to be shown.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace art {

constexpr size_t kSauceSize = 128;

// SAUCE's data types.
enum SauceDataType : uint8_t {
  kSauceNone = 0,
  // File types: 0 ASCII, 1 ANSi, 2 ANSiMation, 3 RIP, 4 PCBoard, 5 Avatar, 6 HTML, 7 source, 8 TundraDraw.
  kSauceCharacter = 1,
  kSauceBitmap = 2,
  kSauceVector = 3,
  kSauceAudio = 4,
  kSauceBinaryText = 5,  // the file type is the width in columns halved
  kSauceXBin = 6,
  kSauceArchive = 7,
  kSauceExecutable = 8,
};

struct Sauce {
  // The text fields as stored (code page 437), trailing blanks and NULs cut.
  std::string title;
  std::string author;
  std::string group;
  std::string date;  // CCYYMMDD
  uint32_t file_size = 0;
  uint8_t data_type = 0;
  uint8_t file_type = 0;
  uint16_t tinfo1 = 0;  // character files: width in columns
  uint16_t tinfo2 = 0;  // character files: height in rows
  uint16_t tinfo3 = 0;
  uint16_t tinfo4 = 0;
  uint8_t comment_lines = 0;
  uint8_t flags = 0;      // TFlags
  std::string font_name;  // TInfoS, e.g. "IBM VGA50"
  // Where the record's parts begin in the bytes it was read from: the
  // end-of-file mark before it where there is one, else its comment block,
  // else the record itself. The content is what comes before.
  size_t content_size = 0;

  // TFlags bit 0: 16 background colours instead of blink.
  bool NonBlink() const { return flags & 0x01; }
  // TFlags bits 1-2: 8 or 9 pixels a character; 0 where the record says nothing.
  int LetterSpacing() const;
  // TFlags bits 3-4: 1 stretched as on a CRT (legacy), 2 square pixels; 0 for nothing said.
  int AspectRatio() const { return (flags >> 3) & 0x03; }
};

// The record at the end of `file` (the whole file or its last bytes); nothing
// when there is none. A comment block is taken only when it is all there.
std::optional<Sauce> ReadSauce(std::string_view file);

// What a SAUCE font name asks of the text screen: the character cell and the
// rows the screen had with it. Nothing for a name not known here.
struct FontCell {
  int width;
  int height;
  int rows;
};
std::optional<FontCell> FontCellOfName(std::string_view font_name);

}  // namespace art
