// Stands in for the player's operations that the pages call.
#include <algorithm>
#include <cstring>

#include "page_test_support.h"
#include "player/player.h"

namespace page_test {
// One player for every test; PageTest::SetUp resets it by assigning a fresh FakePlayer.
FakePlayer& Player() {
  static FakePlayer player;
  return player;
}
}  // namespace page_test

namespace player {

void ModSetVolumes(uint16_t track4, uint16_t track3, uint16_t track2, uint16_t track1) {
  // Records each call's four volumes in argument order.
  page_test::Player().volume_calls.push_back({track4, track3, track2, track1});
}

void ModGetLevels(uint16_t& track4, uint16_t& track3, uint16_t& track2, uint16_t& track1) {
  auto& p = page_test::Player();
  // Counts the call and hands out levels[0..3] in argument order, so levels[0] goes to track4.
  ++p.level_calls;
  track4 = p.levels[0];
  track3 = p.levels[1];
  track2 = p.levels[2];
  track1 = p.levels[3];
}

void ModGetSample(uint16_t number, uint8_t* name, uint16_t& length) {
  auto& samples = page_test::Player().samples;
  auto it = samples.find(number);
  // The name is written as a length byte and then at most 22 characters; an unknown number gives
  // an empty name and length 0, a known one length 1000.
  std::string text = it == samples.end() ? "" : it->second.substr(0, 22);
  name[0] = static_cast<uint8_t>(text.size());
  std::memcpy(name + 1, text.data(), text.size());
  length = it == samples.end() ? 0 : 1000;
}

}  // namespace player
