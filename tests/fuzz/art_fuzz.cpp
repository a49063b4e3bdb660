// Any bytes through one of the art decoders (the first byte picks which):
// a piece, when there is one, holds exactly its width times its height of
// cells within the limits, a palette of 6-bit levels and a whole font.
#include <cstdint>
#include <cstdlib>

#include "art/piece.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr art::Format kFormats[] = {art::Format::kXBin,    art::Format::kBin,     art::Format::kArtworx,
                                    art::Format::kIceDraw, art::Format::kPcBoard, art::Format::kAvatar,
                                    art::Format::kTundraDraw};

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckPiece(const art::Piece& piece) {
  Check(piece.width >= 1 && piece.width <= art::kMaxWidth);
  Check(piece.height >= 1 && piece.height <= art::kMaxHeight);
  Check(piece.cells.size() == static_cast<size_t>(piece.width) * piece.height);
  if (piece.palette) {
    for (uint8_t level : *piece.palette) Check(level <= 63);
  }
  if (piece.font) {
    Check(piece.font->height >= 1 && piece.font->height <= 32);
    Check(piece.font->characters == 256 || piece.font->characters == 512);
    Check(piece.font->bitmap.size() == static_cast<size_t>(piece.font->characters) * piece.font->height);
  }
  Check(piece.letter_spacing == 0 || piece.letter_spacing == 8 || piece.letter_spacing == 9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  art::Format format = kFormats[data[0] % std::size(kFormats)];
  art::Decoded decoded = art::Decode(format, fuzz_support::Bytes(data + 1, size - 1));
  if (decoded.piece) {
    CheckPiece(*decoded.piece);
  } else {
    Check(!decoded.problem.empty());
  }
  return 0;
}
