#include "app/playlist.h"

#include "app/sites.h"
#include "app/viewer.h"
#include "formats/catalogue.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/dos_file.h"
#include "player/player.h"

namespace app {

int16_t PlaylistIndex = 0;

namespace {

constexpr size_t kModuleNameLength = 12;
constexpr uint64_t kMessageHoldUs = 3'000'000;
constexpr unsigned kMessagePollMs = 10;

void Check(const pc::dos::TextFile& file, pc::CodeSite site) {
  if (file.Error() != 0) pc::RunError(file.Error(), site);
}

// Plays `name` and writes the message for the result at the cursor; true
// when there was one.
bool PlayAndReport(const std::string& name, const char* not_loadable) {
  uint8_t pascal[kModuleNameLength + 1];
  pascal[0] = static_cast<uint8_t>(name.size());
  name.copy(reinterpret_cast<char*>(pascal + 1), kModuleNameLength);
  PlayModule(pascal);
  switch (Viewer.PlayResultWord) {
    case player::kPlayNotLoadable:
      pc::con::WriteLn(not_loadable);
      return true;
    case player::kPlayAlreadyPlaying:
      pc::con::WriteLn("Already playing");
      return true;
    case player::kPlayOutOfMemory:
      pc::con::WriteLn("Out of memory");
      return true;
    default:
      return false;
  }
}

// At start-up and after a shell another screen covers the message at once:
// it stays in view until a key arrives or 3 seconds pass. The key is left
// queued for what follows; polling keeps the front ends drawing.
void KeepMessageInView() {
  uint64_t start = pc::NowMicros();
  while (!pc::con::KeyPressed() && pc::NowMicros() - start < kMessageHoldUs) pc::con::Delay(kMessagePollMs);
}

}  // namespace

std::string ReadPlaylistName(int index) {
  pc::dos::TextFile file;
  file.Open(formats::catalogue::kPlaylistFile, pc::dos::LineEnds::kDosOrLf);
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
  if (Viewer.SelectedDevice == player::kNoSound) return;
  PlaylistIndex = static_cast<int16_t>(index);
  player::ModStop();
  PlayAndReport(ReadPlaylistName(PlaylistIndex), "That Mod Was Not Configured.");
}

void PlayFirstModule() {
  std::string name = ReadPlaylistName(0);
  const auto& v = Viewer.TrackVolumes;
  player::ModSetVolumes(v[1], v[2], v[3], v[4]);
  if (PlayAndReport(name, "Not a mod")) KeepMessageInView();
}

void RestartAfterShell() {
  std::string name = ReadPlaylistName(PlaylistIndex);
  pc::con::TextBackground(0);
  if (PlayAndReport(name, "That Mod Is Not Available.")) KeepMessageInView();
}

void ResetPlaylist() { PlaylistIndex = 0; }

}  // namespace app
