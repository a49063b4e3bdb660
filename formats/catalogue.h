#pragma once
// The collection's two files in the folder the viewer shows. The catalogue
// lists up to 200 entries, a line each: the file name padded to 12, the
// description padded to 35, and the type letter. The playlist's line N names
// the module the digit key N plays.
#include <cstdint>

namespace formats::catalogue {

inline constexpr char kCatalogueFile[] = "vlmview.dat";
inline constexpr char kPlaylistFile[] = "VLMMODS.DAT";

inline constexpr int kCapacity = 200;
inline constexpr int kNameColumns = 12;
inline constexpr int kDescriptionColumns = 35;
inline constexpr int kTextColumns = kNameColumns + kDescriptionColumns;  // before the type letter
inline constexpr int kRecordColumns = kTextColumns + 1;

inline constexpr int kPlaylistLines = 10;

}  // namespace formats::catalogue
