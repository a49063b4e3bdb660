// One entry for every format: the SAUCE record is read once here, cut off the
// content, and what it asks for is laid over what the decoder found.
#include <algorithm>
#include <array>
#include <cctype>

#include "art/decoders.h"

namespace art {
namespace detail {

// Byte checks no bounds; every caller checks the size before it reads.
uint8_t Byte(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

// Little-endian: bytes 0x34 0x12 give 0x1234.
uint16_t Word(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(Byte(bytes, at) | Byte(bytes, at + 1) << 8);
}

Decoded Refused(std::string problem) { return {std::nullopt, std::move(problem)}; }

// Only the first problem is reported, in this order: no columns, no rows, too wide, too tall.
std::optional<std::string> SizeProblem(int width, int height) {
  if (width < 1) return "has no columns";
  if (height < 1) return "has no rows";
  if (width > kMaxWidth) return std::to_string(width) + " columns wide, more than " + std::to_string(kMaxWidth);
  if (height > kMaxHeight) return std::to_string(height) + " rows tall, more than " + std::to_string(kMaxHeight);
  return std::nullopt;
}

// Rows are rounded up and the last row is padded with default cells: 250 cells at width 80 make 4
// rows of 320 cells. A rows_meant of 0 asks for no row count; a header saying 25 rows over 10
// stored rows keeps the piece and reports "ends after 10 of its 25 rows".
Decoded RowsOfCells(Piece piece, std::vector<Cell> cells, int rows_meant) {
  if (cells.empty()) return Refused("ends before its first character");
  size_t width = static_cast<size_t>(piece.width);
  size_t rows = (cells.size() + width - 1) / width;
  if (rows > static_cast<size_t>(kMaxHeight)) return Refused(*SizeProblem(piece.width, static_cast<int>(rows)));
  cells.resize(rows * width);
  piece.height = static_cast<int>(rows);
  piece.cells = std::move(cells);
  std::string problem;
  if (rows_meant > piece.height) {
    problem = "ends after " + std::to_string(piece.height) + " of its " + std::to_string(rows_meant) + " rows";
  }
  return {std::move(piece), std::move(problem)};
}

// Each byte is cut to its low six bits; entries past a short input stay zero.
Palette SixBitPalette(std::string_view bytes) {
  Palette palette{};
  for (size_t i = 0; i < palette.size() && i < bytes.size(); ++i) palette[i] = Byte(bytes, i) & 0x3F;
  return palette;
}

}  // namespace detail

namespace {

struct Named {
  std::string_view extension;
  Format format;
  std::string_view name;
};

// Each format appears once, and FormatOfName and FormatName both search this table.
constexpr std::array<Named, 7> kFormats{{
    {"XB", Format::kXBin, "XBin"},
    {"BIN", Format::kBin, "BIN"},
    {"ADF", Format::kArtworx, "Artworx"},
    {"IDF", Format::kIceDraw, "iCE Draw"},
    {"PCB", Format::kPcBoard, "PCBoard"},
    {"AVT", Format::kAvatar, "Avatar"},
    {"TND", Format::kTundraDraw, "TundraDraw"},
}};

// The unsigned char cast keeps toupper defined for bytes above 127.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// SAUCE's flags and font name mean something for text files only.
bool DescribesText(const Sauce& sauce) {
  return sauce.data_type == kSauceCharacter || sauce.data_type == kSauceBinaryText || sauce.data_type == kSauceXBin;
}

// Only BIN gets the SAUCE record, for its width; the line after the switch catches values outside
// the enumeration.
Decoded DecodeContent(Format format, std::string_view content, const std::optional<Sauce>& sauce) {
  switch (format) {
    case Format::kXBin: return detail::DecodeXBin(content);
    case Format::kBin: return detail::DecodeBin(content, sauce);
    case Format::kArtworx: return detail::DecodeArtworx(content);
    case Format::kIceDraw: return detail::DecodeIceDraw(content);
    case Format::kPcBoard: return detail::DecodePcBoard(content);
    case Format::kAvatar: return detail::DecodeAvatar(content);
    case Format::kTundraDraw: return detail::DecodeTundraDraw(content);
  }
  return detail::Refused("is of no format known here");
}

}  // namespace

// Only the text after the last dot counts: "a.tar.xb" is XBin. A name with no dot, or one ending
// in a dot, has no format.
std::optional<Format> FormatOfName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  for (const Named& named : kFormats) {
    if (SameLetters(name.substr(dot + 1), named.extension)) return named.format;
  }
  return std::nullopt;
}

std::string_view FormatName(Format format) {
  for (const Named& named : kFormats) {
    if (named.format == format) return named.name;
  }
  return "?";
}

Decoded Decode(Format format, std::string_view file) {
  std::optional<Sauce> sauce = ReadSauce(file);
  // A content size larger than the file keeps the whole file, as substr clamps its count.
  std::string_view content = sauce ? file.substr(0, sauce->content_size) : file;
  Decoded decoded = DecodeContent(format, content, sauce);
  // The record is laid over the piece only when decoding succeeded and the record describes text.
  // Blinking stays off if either side turned it off, a zero letter spacing leaves the decoder's
  // value, and the font name is always taken from the record.
  if (decoded.piece && sauce && DescribesText(*sauce)) {
    Piece& piece = *decoded.piece;
    piece.non_blink = piece.non_blink || sauce->NonBlink();
    if (sauce->LetterSpacing() != 0) piece.letter_spacing = sauce->LetterSpacing();
    piece.font_name = sauce->font_name;
  }
  return decoded;
}

}  // namespace art
