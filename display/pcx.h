#pragma once
// The PCX picture viewer's parts: decoding a 320x200, 256-colour picture and
// putting it on the mode 13h screen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/pcx.h"
#include "pc/video.h"

namespace display {

constexpr size_t kPictureBytes = pc::kGraphicsBytes;
constexpr size_t kPaletteBytes = formats::pcx::kPaletteBytes;

// Fills the 64,000-byte `picture_buffer` from the file's run-length data and,
// when the palette marker is there, the 768-byte `picture_palette` with 6-bit
// values; without the marker the palette is left as it is. A file error ends
// the program with a run-time error.
void LoadPcxPicture(uint8_t* picture_buffer, uint8_t* picture_palette, std::string_view name);
// Loads DAC registers 0..255 through the palette ports at a retrace start.
void SetVgaPalette(const uint8_t* table);
// Copies upward: one byte first when `count` is odd, then 16-bit words.
void CopyBytes(const uint8_t* source, uint8_t* destination, size_t count);

}  // namespace display
