#pragma once
// Turns the bytes a terminal sends for keys into PC key bytes: a character, or
// 0 followed by the scan code a PC keyboard gives for the key.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

class KeyDecoder {
 public:
  // Appends the key bytes of `input` to `keys`. An escape sequence cut off at
  // the end of the input waits for the next call (or for Flush).
  void Feed(std::string_view input, std::vector<uint8_t>& keys);
  // No more input came soon enough: what waits is taken as typed, so a lone
  // ESC is the ESC key.
  void Flush(std::vector<uint8_t>& keys);
  // Bytes wait that may be keys (a paste's cut-off end mark is none).
  bool Pending() const { return !pending_.empty() && !pasting_; }
  // Shift+PgUp or Ctrl+PgUp and a wheel step up (+1 each), Shift+PgDn or
  // Ctrl+PgDn and a step down (-1) fed since the last call: the front end's
  // own keys for looking back, which the program never sees.
  int TakeLook() { return std::exchange(look_, 0); }
  // While `on` (a piece wider than the screen waits), Shift+Right (+1) and
  // Shift+Left (-1) are no keys either but looks sideways, taken here.
  void TakeSidewaysKeys(bool on) { take_sideways_ = on; }
  int TakeSideways() { return std::exchange(sideways_, 0); }

 private:
  // Decodes the front of pending_; returns the bytes used, 0 when incomplete.
  size_t DecodeOne(bool flushing, std::vector<uint8_t>& keys);
  size_t DropPasted();

  std::string pending_;
  bool pasting_ = false;  // inside a bracketed paste, which is never keys
  int look_ = 0;
  bool take_sideways_ = false;
  int sideways_ = 0;
};

}  // namespace host
