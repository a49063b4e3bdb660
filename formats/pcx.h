#pragma once
// 256-colour PCX pictures: a 128-byte header, one plane of 8-bit pixels coded
// in runs line by line, then the palette tail: a marker byte and 256 RGB
// triples of 8 bits. Words are little-endian.
#include <cstdint>

namespace formats::pcx {

inline constexpr uint32_t kHeaderBytes = 128;

// The header's fields.
inline constexpr uint32_t kManufacturerField = 0;  // kZsoft
inline constexpr uint32_t kVersionField = 1;       // kVersionWithPalette
inline constexpr uint32_t kEncodingField = 2;      // kRunLength
inline constexpr uint32_t kBitsPerPixelField = 3;
inline constexpr uint32_t kXMinField = 4;  // words: the picture spans min..max
inline constexpr uint32_t kYMinField = 6;
inline constexpr uint32_t kXMaxField = 8;
inline constexpr uint32_t kYMaxField = 10;
inline constexpr uint32_t kHorizontalDpiField = 12;
inline constexpr uint32_t kVerticalDpiField = 14;
inline constexpr uint32_t kPlanesField = 65;
inline constexpr uint32_t kBytesPerLineField = 66;  // word, even
inline constexpr uint32_t kPaletteInfoField = 68;   // word: 1 colour

inline constexpr uint8_t kZsoft = 10;
inline constexpr uint8_t kVersionWithPalette = 5;
inline constexpr uint8_t kRunLength = 1;

// A byte with both top bits set counts a run of the next byte (1..63).
inline constexpr uint8_t kRunFlags = 0xC0;
inline constexpr int kMaxRun = 63;

inline constexpr uint8_t kPaletteMarker = 12;
inline constexpr uint32_t kPaletteBytes = 768;
inline constexpr uint32_t kPaletteTailBytes = 1 + kPaletteBytes;  // the marker, then the palette

}  // namespace formats::pcx
