// Text-mode art pages (XBin, BIN, Artworx, iCE Draw, PCBoard, Avatar,
// TundraDraw): decoded into cells and drawn as a DOS art viewer draws them,
// through the BIOS (font, rows, blink), the sequencer (character width), the
// DAC (palette) and text memory.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "art/piece.h"
#include "art/sauce.h"
#include "display/pages.h"
#include "display/sites.h"
#include "pc/console.h"
#include "pc/dos_file.h"
#include "pc/machine.h"
#include "pc/scrollback.h"
#include "pc/video.h"

namespace display {
namespace {

constexpr int kDiskReadError = 100;
constexpr int kRowBytes = pc::kTextColumns * 2;

void Check(int error, pc::CodeSite site) {
  if (error != 0) pc::RunError(error, site);
}

std::string ReadWholeFile(std::string_view entry_name) {
  pc::dos::File file;
  Check(file.Open(entry_name, pc::dos::OpenMode::kReadOnly), site::kArtOpen);
  uint64_t size = 0;
  Check(file.Size(size), site::kArtRead);
  if (size > art::kMaxFileBytes) pc::RunError(kDiskReadError, site::kArtRead);
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t got = 0;
  Check(file.Read(bytes.data(), bytes.size(), got), site::kArtRead);
  if (got != bytes.size()) pc::RunError(kDiskReadError, site::kArtRead);
  Check(file.Close(), site::kArtClose);
  return bytes;
}

// The piece's own font (INT 10h AX=1110h), else the card's font its SAUCE
// names (8x8 with 43 or 50 rows, the EGA's 8x14), else the card's 8x16. An
// own font of 8 lines or fewer gives 50 rows, as the BIOS reckons 400 lines.
void LoadFont(const art::Piece& piece, const std::optional<art::FontCell>& cell) {
  if (piece.font) {
    int rows = cell && cell->height == 8 ? cell->rows : pc::kMaxTextRows;
    const art::Font& own = *piece.font;  // art stands on its own: its font becomes the card's here
    pc::BiosLoadFont(std::make_shared<pc::CharacterFont>(pc::CharacterFont{own.height, own.characters, own.bitmap}), rows);
  } else if (cell && cell->height != 16) {
    pc::BiosLoadFont(pc::CardFont(cell->height), cell->rows);
  }
}

// The piece's 16 colours into the DAC registers the text colours show.
void LoadPalette(const art::Piece& piece) {
  if (!piece.palette) return;
  for (int color = 0; color < 16; ++color) pc::BiosSetDacBlock(pc::TextColorRegister(color), 1, &(*piece.palette)[color * 3]);
}

// Row `row` of the piece, its first 80 columns, into `out` (blanks past its width).
void ShownRow(const art::Piece& piece, int row, uint8_t* out) {
  for (int col = 0; col < pc::kTextColumns; ++col) {
    art::Cell cell = col < piece.width ? piece.At(col, row) : art::Cell{};
    out[col * 2] = cell.character;
    out[col * 2 + 1] = cell.attribute;
  }
}

// The rows above the last screenful go into the history as though the piece
// had scrolled through the screen; the last screenful stays on it.
void DrawCells(const art::Piece& piece) {
  const int rows = pc::ShownTextRows(pc::Video());
  const int scrolled = std::max(piece.height - rows, 0);
  uint8_t line[kRowBytes];
  for (int row = std::max(scrolled - pc::kScrollbackLines, 0); row < scrolled; ++row) {
    ShownRow(piece, row, line);
    pc::KeepScrolledLine(line);
  }
  uint8_t* text = pc::TextMemory(pc::kColorTextSegment);
  for (int row = scrolled; row < piece.height; ++row) ShownRow(piece, row, text + (row - scrolled) * kRowBytes);
}

// A piece wider than the screen: all its columns, kept for looking sideways
// and the whole-piece view, with blank rows to the screen's bottom.
void KeepWideRows(const art::Piece& piece) {
  if (piece.width <= pc::kTextColumns) return;
  const int rows = std::max(piece.height, pc::ShownTextRows(pc::Video()));
  const size_t first = static_cast<size_t>(std::max(rows - pc::kScrollbackLines - pc::kMaxTextRows, 0));
  std::vector<uint8_t> wide;
  wide.reserve((rows - first) * static_cast<size_t>(piece.width) * 2);
  for (size_t row = first; row < static_cast<size_t>(rows); ++row) {
    for (int col = 0; col < piece.width; ++col) {
      art::Cell cell = row < static_cast<size_t>(piece.height) ? piece.At(col, static_cast<int>(row)) : art::Cell{};
      wide.push_back(cell.character);
      wide.push_back(cell.attribute);
    }
  }
  pc::KeepWidePiece(piece.width, std::move(wide));
}

}  // namespace

std::optional<art::Format> ArtFormatOfEntry(std::string_view entry_name) {
  return art::FormatOfName(entry_name.substr(0, entry_name.find_last_not_of(' ') + 1));
}

void ShowArtPiece(const art::Piece& piece) {
  const std::optional<art::FontCell> cell = art::FontCellOfName(piece.font_name);
  pc::BiosSetVideoMode(pc::kTextMode);
  LoadFont(piece, cell);
  int width = piece.letter_spacing ? piece.letter_spacing : cell ? cell->width : 9;
  pc::SetCharacterWidth(width);
  LoadPalette(piece);
  if (piece.non_blink) pc::BiosSetBlink(false);
  pc::BiosSetCursorShape(0x20, 0x20);
  DrawCells(piece);
  KeepWideRows(piece);
}

void ShowArtPage(std::string_view entry_name, art::Format format) {
  art::Decoded decoded = art::Decode(format, ReadWholeFile(entry_name));
  if (!decoded.piece) pc::RunError(kDiskReadError, site::kArtRead);
  ShowArtPiece(*decoded.piece);
  pc::con::ReadKey();
}

}  // namespace display
