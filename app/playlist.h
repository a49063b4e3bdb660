#pragma once
// The playlist file VLMMODS.DAT: line N names the module of digit key N.
#include <cstdint>
#include <string>

namespace app {

extern int16_t PlaylistIndex;  // lines skipped before the name: 0..9

// Digit keys: index 0..9 for lines 1..10.
void PlayPlaylistLine(int index);
// First play at start-up: line 1, reported on the rate-menu screen.
void PlayFirstModule();
// After a shell in which the music was stopped: line PlaylistIndex + 1.
void RestartAfterShell();

// The first at most 12 characters of line index + 1 (empty past the end).
std::string ReadPlaylistName(int index);

void ResetPlaylist();

}  // namespace app
