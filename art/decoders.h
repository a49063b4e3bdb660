#pragma once
// The decoders of each format, over a file's content (its SAUCE record, with
// the comment block and end-of-file mark before it, already cut off), and what
// they share. Only decode.cpp and the decoders include this.
#include <optional>
#include <string>
#include <string_view>

#include "art/piece.h"
#include "art/sauce.h"

namespace art::detail {

uint8_t Byte(std::string_view bytes, size_t at);
uint16_t Word(std::string_view bytes, size_t at);

Decoded Refused(std::string problem);
// Why a piece of this size is refused; nothing when it is within the limits.
std::optional<std::string> SizeProblem(int width, int height);

// Cells as they came, a whole number of rows of `width` or fewer; the last row
// is filled with blanks. `rows_meant` is the height the file said, or 0.
Decoded RowsOfCells(Piece piece, std::vector<Cell> cells, int rows_meant);

// Every byte of `bytes` that is a 6-bit level, as the DAC takes them.
Palette SixBitPalette(std::string_view bytes);

Decoded DecodeXBin(std::string_view content);
Decoded DecodeBin(std::string_view content, const std::optional<Sauce>& sauce);
Decoded DecodeArtworx(std::string_view content);
Decoded DecodeIceDraw(std::string_view content);
Decoded DecodePcBoard(std::string_view content);
Decoded DecodeAvatar(std::string_view content);
Decoded DecodeTundraDraw(std::string_view content);

}  // namespace art::detail
