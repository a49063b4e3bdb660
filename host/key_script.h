#pragma once
// Key scripts (VELMORA_KEYS, the web page's #keys=): keys, waits and screen
// dumps separated by commas.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct KeyToken {
  // kLook: Shift+PgUp or Shift+PgDn, looking back through the history (the
  // program sees no key).
  enum Kind { kKeys, kWait, kDump, kLook } kind = kKeys;
  std::vector<uint8_t> bytes;  // kKeys
  uint64_t wait_ms = 0;        // kWait
  int look = 0;                // kLook: +1 back, -1 forth
};

// Parses a VELMORA_KEYS script; on a bad token returns nothing and sets `error`.
std::optional<std::vector<KeyToken>> ParseKeyScript(const std::string& script, std::string& error);

}  // namespace host
