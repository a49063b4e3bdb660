// The formats that store the screen's own character and attribute pairs:
// XBin, BIN, Artworx and iCE Draw. Every read is checked against the bytes
// there are; a file that ends early gives the rows it holds.
#include <algorithm>

#include "art/decoders.h"

namespace art::detail {
namespace {

constexpr size_t kPaletteBytes = 48;
constexpr int kVgaFontHeight = 16;
constexpr size_t kVgaFontBytes = 256 * kVgaFontHeight;

Cell PairAt(std::string_view bytes, size_t at) { return {Byte(bytes, at), Byte(bytes, at + 1)}; }

// Character and attribute pairs from `at` on, at most `limit` cells; an odd
// last byte is no cell.
std::vector<Cell> Pairs(std::string_view bytes, size_t at, size_t limit) {
  std::vector<Cell> cells;
  size_t count = std::min(limit, (bytes.size() - std::min(at, bytes.size())) / 2);
  cells.reserve(count);
  for (size_t i = 0; i < count; ++i) cells.push_back(PairAt(bytes, at + 2 * i));
  return cells;
}

Font FontOf(std::string_view bitmap, int height, int characters) {
  return {height, characters, std::vector<uint8_t>(bitmap.begin(), bitmap.end())};
}

// ---- XBin ----

constexpr std::string_view kXBinId = "XBIN\x1A";
constexpr size_t kXBinHeader = 11;
enum XBinFlag : uint8_t {
  kHasPalette = 0x01,
  kHasFont = 0x02,
  kCompressed = 0x04,
  kNonBlink = 0x08,
  kFont512 = 0x10,
};

// The compressed image: runs of up to 64 cells, the top two bits of each
// run's count byte saying what the run repeats (nothing, the character, the
// attribute, or both). Runs may cross row ends.
std::vector<Cell> XBinRuns(std::string_view bytes, size_t at, size_t wanted) {
  std::vector<Cell> cells;
  while (cells.size() < wanted && at < bytes.size()) {
    uint8_t kind = Byte(bytes, at) >> 6;
    size_t count = std::min<size_t>((Byte(bytes, at) & 0x3F) + 1, wanted - cells.size());
    ++at;
    if (kind == 0) {
      for (size_t i = 0; i < count && at + 2 <= bytes.size(); ++i, at += 2) cells.push_back(PairAt(bytes, at));
      continue;
    }
    if (kind == 3) {
      if (at + 2 > bytes.size()) break;
      cells.insert(cells.end(), count, PairAt(bytes, at));
      at += 2;
      continue;
    }
    // One byte shared by the run, then one byte of the other kind each cell.
    if (at + 1 > bytes.size()) break;
    uint8_t shared = Byte(bytes, at++);
    for (size_t i = 0; i < count && at < bytes.size(); ++i, ++at) {
      uint8_t own = Byte(bytes, at);
      cells.push_back(kind == 1 ? Cell{shared, own} : Cell{own, shared});
    }
  }
  return cells;
}

}  // namespace

Decoded DecodeXBin(std::string_view content) {
  if (content.size() < kXBinHeader || content.substr(0, kXBinId.size()) != kXBinId) {
    return Refused("is not an XBin file (no XBIN header)");
  }
  Piece piece;
  piece.width = Word(content, 5);
  int height = Word(content, 7);
  int font_height = Byte(content, 9);
  uint8_t flags = Byte(content, 10);
  if (auto problem = SizeProblem(piece.width, height)) return Refused(*problem);
  size_t at = kXBinHeader;
  if (flags & kHasPalette) {
    if (content.size() < at + kPaletteBytes) return Refused("ends inside its palette");
    piece.palette = SixBitPalette(content.substr(at, kPaletteBytes));
    at += kPaletteBytes;
  }
  if (flags & kHasFont) {
    if (font_height < 1 || font_height > 32) return Refused("has a font of " + std::to_string(font_height) + " rows");
    int characters = flags & kFont512 ? 512 : 256;
    size_t font_bytes = static_cast<size_t>(characters) * font_height;
    if (content.size() < at + font_bytes) return Refused("ends inside its font");
    piece.font = FontOf(content.substr(at, font_bytes), font_height, characters);
    at += font_bytes;
  }
  piece.non_blink = flags & kNonBlink;
  size_t wanted = static_cast<size_t>(piece.width) * height;
  std::vector<Cell> cells = flags & kCompressed ? XBinRuns(content, at, wanted) : Pairs(content, at, wanted);
  return RowsOfCells(std::move(piece), std::move(cells), height);
}

// ---- BIN ----

namespace {

constexpr int kBinDefaultWidth = 160;

// Binary text keeps its width, halved, in the file type; character files that
// say a width say it in TInfo1.
int BinWidth(const std::optional<Sauce>& sauce) {
  if (!sauce) return kBinDefaultWidth;
  if (sauce->data_type == kSauceBinaryText && sauce->file_type != 0) return sauce->file_type * 2;
  if ((sauce->data_type == kSauceBinaryText || sauce->data_type == kSauceCharacter) && sauce->tinfo1 != 0) {
    return sauce->tinfo1;
  }
  return kBinDefaultWidth;
}

}  // namespace

Decoded DecodeBin(std::string_view content, const std::optional<Sauce>& sauce) {
  Piece piece;
  piece.width = BinWidth(sauce);
  size_t pairs = content.size() / 2;
  if (pairs == 0) return Refused("holds no characters");
  size_t rows = (pairs + piece.width - 1) / piece.width;
  int height = static_cast<int>(std::min<size_t>(rows, kMaxHeight + 1));
  if (auto problem = SizeProblem(piece.width, height)) return Refused(*problem);
  return RowsOfCells(std::move(piece), Pairs(content, 0, pairs), 0);
}

// ---- Artworx ----

namespace {

constexpr size_t kAdfPaletteBytes = 64 * 3;
constexpr int kAdfWidth = 80;
// Text colour i shows the EGA palette register the EGA's default palette
// gives it; the file's 64 entries are those registers' colours.
constexpr std::array<uint8_t, 16> kEgaRegisters{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

Palette ArtworxPalette(std::string_view registers) {
  Palette palette{};
  for (size_t colour = 0; colour < kEgaRegisters.size(); ++colour) {
    for (size_t part = 0; part < 3; ++part) {
      palette[colour * 3 + part] = Byte(registers, kEgaRegisters[colour] * 3 + part) & 0x3F;
    }
  }
  return palette;
}

}  // namespace

Decoded DecodeArtworx(std::string_view content) {
  constexpr size_t kImage = 1 + kAdfPaletteBytes + kVgaFontBytes;
  if (content.size() < kImage) return Refused("is too short for an Artworx file (version, palette and font)");
  Piece piece;
  piece.width = kAdfWidth;
  piece.palette = ArtworxPalette(content.substr(1, kAdfPaletteBytes));
  piece.font = FontOf(content.substr(1 + kAdfPaletteBytes, kVgaFontBytes), kVgaFontHeight, 256);
  size_t pairs = (content.size() - kImage) / 2;
  if (pairs / kAdfWidth >= static_cast<size_t>(kMaxHeight)) {
    return Refused(*SizeProblem(kAdfWidth, static_cast<int>(std::min<size_t>(pairs / kAdfWidth + 1, kMaxHeight + 1))));
  }
  return RowsOfCells(std::move(piece), Pairs(content, kImage, pairs), 0);
}

// ---- iCE Draw ----

namespace {

constexpr std::string_view kIdfId = "\x04" "1.4";
constexpr size_t kIdfHeader = 12;
constexpr size_t kIdfTail = kVgaFontBytes + kPaletteBytes;

// Pairs, where the pair 01 00 starts a run: a count (a little-endian word),
// then the pair the run repeats. At most `limit` cells.
std::optional<std::vector<Cell>> IdfRuns(std::string_view data, size_t limit) {
  std::vector<Cell> cells;
  size_t at = 0;
  while (at + 2 <= data.size()) {
    if (Byte(data, at) == 0x01 && Byte(data, at + 1) == 0x00) {
      if (at + 6 > data.size()) break;
      size_t count = Word(data, at + 2);
      if (cells.size() + count > limit) return std::nullopt;
      cells.insert(cells.end(), count, PairAt(data, at + 4));
      at += 6;
      continue;
    }
    if (cells.size() + 1 > limit) return std::nullopt;
    cells.push_back(PairAt(data, at));
    at += 2;
  }
  return cells;
}

}  // namespace

Decoded DecodeIceDraw(std::string_view content) {
  if (content.size() < kIdfHeader || content.substr(0, kIdfId.size()) != kIdfId) {
    return Refused("is not an iCE Draw file (no 1.4 header)");
  }
  if (content.size() < kIdfHeader + kIdfTail) return Refused("is too short for its font and palette");
  // The header's rows are not kept up by every writer; the runs say how many there are.
  int x1 = Word(content, 4), x2 = Word(content, 8);
  Piece piece;
  piece.width = x2 - x1 + 1;
  if (auto problem = SizeProblem(piece.width, 1)) return Refused(*problem);
  std::string_view data = content.substr(kIdfHeader, content.size() - kIdfHeader - kIdfTail);
  std::optional<std::vector<Cell>> cells = IdfRuns(data, static_cast<size_t>(piece.width) * kMaxHeight);
  if (!cells) return Refused("is more than " + std::to_string(kMaxHeight) + " rows tall");
  size_t tail = content.size() - kIdfTail;
  piece.font = FontOf(content.substr(tail, kVgaFontBytes), kVgaFontHeight, 256);
  piece.palette = SixBitPalette(content.substr(tail + kVgaFontBytes, kPaletteBytes));
  piece.non_blink = true;
  return RowsOfCells(std::move(piece), std::move(*cells), 0);
}

}  // namespace art::detail
