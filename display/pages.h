#pragma once
// The pages that cover the main screen.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "art/piece.h"

namespace display {

void LogoIntro();
// `entry_name` is the 12-character, blank-padded name from the catalogue.
// A text-mode art file (by its extension) is drawn as ShowArtPage does.
void ShowAnsiPage(std::string_view entry_name, int page_delay_ms);
// The art format an entry's extension names, if any.
std::optional<art::Format> ArtFormatOfEntry(std::string_view entry_name);
// Decodes the file and shows it until a key; a file that is no piece of its
// format stops the program with a run-time error, as a page that cannot be read.
void ShowArtPage(std::string_view entry_name, art::Format format);
// Mode 3 with the piece's font, rows, character width, palette and blink, and
// its cells: the last screenful on the screen, the rows above in the history,
// all its columns kept where it is wider than the screen.
void ShowArtPiece(const art::Piece& piece);
void ShowPicture(std::string_view entry_name);
// Track volumes 1..4 at indexes 1..4; returns with MainScreen up again.
void VolumePage(std::array<int16_t, 5>& track_volumes);
// Returns false at once under no sound (player::kNoSound); otherwise true once it
// has put MainScreen up again, and the caller redraws the list.
bool BarsPage(int selected_device);

}  // namespace display
