#pragma once
// What the page tests share: a host that hands out keys on the virtual clock
// and ends the run when they run out, and a recording stand-in for the player.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace page_test {

// Keys for blocking reads come from `keys`, one token (one or two bytes) per
// wait; `keys_at_poll` pushes a key at the given key-pressed poll. A blocking
// read with no key left ends the run.
class PageHost : public pc::Host {
 public:
  void WaitForKey() override {
    waits.push_back(pc::Video());
    if (keys.empty()) pc::ExitProgram(0);
    for (uint8_t b : keys.front()) pc::PushKey(b);
    keys.pop_front();
  }
  void PollKeys() override {
    ++polls;
    if (auto it = keys_at_poll.find(polls); it != keys_at_poll.end()) {
      for (uint8_t b : it->second) pc::PushKey(b);
    }
  }

  std::deque<std::vector<uint8_t>> keys;
  std::map<int, std::vector<uint8_t>> keys_at_poll;
  int polls = 0;
  std::vector<pc::VideoState> waits;  // the screen at each blocking key read
};

// The player operations the pages call, as the test sets them up.
struct FakePlayer {
  std::vector<std::array<uint16_t, 4>> volume_calls;  // in argument order
  std::array<uint16_t, 4> levels{};                   // in argument order
  int level_calls = 0;
  std::map<int, std::string> samples;  // number -> name; absent: length 0
};
FakePlayer& Player();

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::SetClockMode(pc::ClockMode::kVirtual);
    pc::ResetMachine();
    pc::SetHost(&host);
    Player() = FakePlayer{};
  }
  void TearDown() override {
    pc::SetHost(nullptr);
    pc::SetVirtualTimeListener(nullptr);
  }

  // Runs a page; a run that ends at a key read with no keys left is fine.
  template <typename F>
  void RunPage(F page) {
    try {
      page();
    } catch (const pc::ProgramExit& exit) {
      exit_report = exit.report;
      exit_code = exit.code;
      ended = true;
    }
  }

  static uint8_t CharAt(int col, int row) { return pc::Video().color_text[((row - 1) * 80 + col - 1) * 2]; }
  static uint8_t AttrAt(int col, int row) { return pc::Video().color_text[((row - 1) * 80 + col - 1) * 2 + 1]; }

  PageHost host;
  bool ended = false;
  int exit_code = 0;
  std::string exit_report;
};

}  // namespace page_test
