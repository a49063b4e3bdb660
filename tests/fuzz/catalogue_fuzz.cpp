// Any bytes as the catalogue file: load and draw the list, walk the
// selection to the last entry and back as the arrow keys do, then redraw.
// Any bytes as the playlist: read the name of every digit key's line.
// A file the viewer cannot read ends the program with a run-time error.
#include <cstdint>

#include "app/catalogue.h"
#include "app/playlist.h"
#include "pc/machine.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void WalkCatalogue() {
  app::ShowCatalogue('n');
  const app::CatalogueState& list = app::Catalogue;
  if (list.EntryCount < 0 || list.EntryCount > app::kCatalogueCapacity) std::abort();
  while (list.CurrentEntry < list.EntryCount) app::MoveSelectionDown();
  while (list.CurrentEntry > 1) app::MoveSelectionUp();
  app::ShowCatalogue('r');
}

void ReadEveryPlaylistLine() {
  for (int index = 0; index < 10; ++index) {
    if (app::ReadPlaylistName(index).size() > 12) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::ServeInput("vlmview.dat", data, size);
  fuzz_support::ServeInput("VLMMODS.DAT", data, size);
  pc::ResetMachine();
  app::ResetCatalogue();
  try {
    WalkCatalogue();
  } catch (const pc::ProgramExit&) {
  }
  try {
    ReadEveryPlaylistLine();
  } catch (const pc::ProgramExit&) {
  }
  return 0;
}
