#include "app/playlist.h"

#include "app/sites.h"
#include "app/viewer.h"
#include "pc/console.h"
#include "pc/dos_file.h"
#include "player/player.h"

namespace app {

int16_t PlaylistIndex = 0;

namespace {

constexpr size_t kModuleNameLength = 12;

void Check(const pc::dos::TextFile& file, pc::CodeSite site) {
  if (file.Error() != 0) pc::RunError(file.Error(), site);
}

// Plays `name` and writes the message for the result at the cursor.
void PlayAndReport(const std::string& name, const char* not_loadable) {
  uint8_t pascal[kModuleNameLength + 1];
  pascal[0] = static_cast<uint8_t>(name.size());
  name.copy(reinterpret_cast<char*>(pascal + 1), kModuleNameLength);
  PlayModule(pascal);
  switch (Viewer.PlayResultWord) {
    case player::kPlayNotLoadable:
      pc::con::WriteLn(not_loadable);
      break;
    case player::kPlayAlreadyPlaying:
      pc::con::WriteLn("Already playing");
      break;
    case player::kPlayOutOfMemory:
      pc::con::WriteLn("Out of memory");
      break;
    default:
      break;
  }
}

}  // namespace

std::string ReadPlaylistName(int index) {
  pc::dos::TextFile file;
  file.Open("VLMMODS.DAT");
  Check(file, site::kPlaylistOpen);
  for (int i = 0; i < index; ++i) {
    file.ReadLn();
    Check(file, site::kPlaylistSkip);
  }
  std::string name = file.ReadString(kModuleNameLength);
  Check(file, site::kPlaylistRead);
  file.Close();
  Check(file, site::kPlaylistClose);
  return name;
}

void PlayPlaylistLine(int index) {
  if (Viewer.SelectedDevice == kNoSound) return;
  PlaylistIndex = static_cast<int16_t>(index);
  player::ModStop();
  PlayAndReport(ReadPlaylistName(PlaylistIndex), "That Mod Was Not Configured.");
}

void PlayFirstModule() {
  std::string name = ReadPlaylistName(0);
  const auto& v = Viewer.TrackVolumes;
  player::ModSetVolumes(v[1], v[2], v[3], v[4]);
  PlayAndReport(name, "Not a mod");
}

void RestartAfterShell() {
  std::string name = ReadPlaylistName(PlaylistIndex);
  pc::con::TextBackground(0);
  PlayAndReport(name, "That Mod Is Not Available.");
}

void ResetPlaylist() { PlaylistIndex = 0; }

}  // namespace app
