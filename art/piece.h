#pragma once
// A piece of text-mode art as the decoders give it: cells of character and
// attribute, and what the piece brings of its own (palette, font) or asks for
// (16 background colours, letter spacing, a font by name).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace art {

// Past these a piece is refused with its reason, before anything is made for it.
constexpr int kMaxWidth = 1000;
constexpr int kMaxHeight = 10000;
// The most of a file read for a piece: the largest one's cells with room for
// a font, a palette and SAUCE. A larger file is no piece and is not read.
constexpr uint64_t kMaxFileBytes = uint64_t{32} << 20;

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// 16 colours, red, green and blue each, in the VGA DAC's 6-bit levels (0..63).
using Palette = std::array<uint8_t, 48>;

struct Font {
  int height = 16;       // rows a character, 1..32
  int characters = 256;  // 256, or 512 (attribute bit 3 picks the second half)
  std::vector<uint8_t> bitmap;  // characters x height bytes, one a row, bit 7 the leftmost pixel
};

struct Piece {
  int width = 0;
  int height = 0;
  std::vector<Cell> cells;  // row by row, width x height
  std::optional<Palette> palette;
  std::optional<Font> font;
  bool non_blink = false;  // attribute bit 7 is a bright background, not blink
  int letter_spacing = 0;  // 8 or 9 pixels where the file or its SAUCE says; 0 where nothing does
  std::string font_name;   // SAUCE's font name, where it has one

  const Cell& At(int column, int row) const { return cells[static_cast<size_t>(row) * width + column]; }
};

enum class Format { kXBin, kBin, kArtworx, kIceDraw, kPcBoard, kAvatar, kTundraDraw };

// The format a file's name says (its extension, in any case): .XB, .BIN,
// .ADF, .IDF, .PCB, .AVT, .TND.
std::optional<Format> FormatOfName(std::string_view name);
std::string_view FormatName(Format format);

struct Decoded {
  // Nothing when the file is not a piece of its kind or is past a limit.
  std::optional<Piece> piece;
  // Why there is no piece; or, beside a piece, what was missing where the
  // file ended early (the piece then holds what came before).
  std::string problem;
};

// The whole file, SAUCE record included where it has one.
Decoded Decode(Format format, std::string_view file);

}  // namespace art
