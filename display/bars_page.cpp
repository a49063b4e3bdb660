// The track bars page: the module's sample names and four animated level bars.
#include <algorithm>
#include <string>
#include <string_view>

#include "display/pages.h"
#include "display/screen.h"
#include "pc/console.h"
#include "player/player.h"

namespace display {
namespace {

constexpr int kTopRow = 17;
constexpr int kBottomRow = 24;
constexpr int kMaxLevel = 64;
const std::string BarSegment(8, static_cast<char>(220));

void ListSamples() {
  for (uint16_t n = 1; n <= 31; ++n) {
    pc::con::TextColor(5);
    uint8_t name[23] = {};
    uint16_t length = 0;
    player::ModGetSample(n, name, length);
    if (length == 0) continue;
    std::string_view text(reinterpret_cast<const char*>(name + 1), std::min<size_t>(name[0], 22));
    if (n % 2 == 0) pc::con::GotoXY(41, n / 2);
    // A name is data: a CR, LF or BEL in it shows as a glyph, never acts.
    pc::con::WriteGlyphs(text);
    pc::con::WriteLn();
  }
}

int BarColumn(int bar) { return 11 * bar + 8; }

// A level above 64 would put the top above row 17, where the black pass
// would never meet its bound.
int BarTop(uint16_t level) { return kBottomRow - std::min<int>(level, kMaxLevel) / 9; }

void DrawFrame() {
  uint16_t levels[5] = {};
  player::ModGetLevels(levels[1], levels[2], levels[3], levels[4]);
  int tops[5] = {};
  for (int bar = 1; bar <= 4; ++bar) {
    tops[bar] = BarTop(levels[bar]);
    WriteAt(BarColumn(bar), tops[bar], BarSegment, 13, 0);
    int r = tops[bar];
    do {
      if (r != kBottomRow) ++r;
      WriteAt(BarColumn(bar), r, BarSegment, 8, 0);
    } while (r != kBottomRow);
  }
  for (int bar = 1; bar <= 4; ++bar) {
    int r = tops[bar];
    do {
      if (r != kTopRow) --r;
      WriteAt(BarColumn(bar), r, BarSegment, 0, 0);
    } while (r != kTopRow);
  }
  pc::con::Delay(2);
}

}  // namespace

bool BarsPage(int selected_device) {
  if (selected_device == player::kNoSound) return false;
  pc::con::Window(1, 1, 80, 25);
  pc::con::ClrScr();
  ListSamples();
  while (!pc::con::KeyPressed()) DrawFrame();
  pc::con::ReadKey();
  ShowScreen(MainScreen);
  return true;
}

}  // namespace display
