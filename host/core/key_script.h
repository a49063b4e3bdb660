#pragma once
// Key scripts (VELMORA_KEYS, the web page's #keys=): keys, waits and screen
// dumps separated by commas.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/look_back.h"

namespace host {

struct KeyToken {
  // kLook: Shift+PgUp or Shift+PgDn, looking back through the history, or
  // Shift+Left or Shift+Right, looking sideways on a wide piece (the program
  // sees no key).
  enum Kind { kKeys, kWait, kDump, kLook } kind = kKeys;
  std::vector<uint8_t> bytes;  // kKeys
  uint64_t wait_ms = 0;        // kWait
  int look = 0;                // kLook: +1 back, -1 forth
  int sideways = 0;            // kLook: +1 right, -1 left (then `look` is 0)
};

// Parses a VELMORA_KEYS script; on a bad token returns nothing and sets `error`.
std::optional<std::vector<KeyToken>> ParseKeyScript(const std::string& script, std::string& error);

// Plays a parsed script, one step at a time, for every front end that takes
// one: keys go into the keyboard queue (back to the live screen first),
// looks page `look_back`, dumps are handed to `dump`. Waits are returned, to
// be kept on the front end's own clock (virtual, or real for a child program).
class KeyScriptPlayer {
 public:
  struct Step {
    enum Kind { kKeys, kWait, kEnd } kind = kEnd;
    uint64_t wait_ms = 0;  // kWait
  };

  KeyScriptPlayer(std::vector<KeyToken> tokens, LookBack& look_back, std::function<void()> dump = {},
                  std::function<void()> looked = {});
  // Plays dumps and looks up to the next keys (pushed), wait or the end.
  Step Next();
  bool Done() const { return next_ == tokens_.size(); }

 private:
  std::vector<KeyToken> tokens_;
  size_t next_ = 0;
  LookBack& look_back_;
  std::function<void()> dump_;
  std::function<void()> looked_;
};

}  // namespace host
