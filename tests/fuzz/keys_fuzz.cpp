// Any bytes from a terminal through the key decoder, in pieces as reads
// deliver them, then the pause that flushes what waits. Every 0 the decoder
// gives must be followed by its scan code, and nothing may wait after the
// flush.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_keys.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the size of the pieces (1 to 16 bytes).
  const size_t piece = (data[0] & 15) + 1;
  const std::string_view bytes = fuzz_support::Bytes(data + 1, size - 1);
  host::KeyDecoder decoder;
  std::vector<uint8_t> keys;
  for (size_t at = 0; at < bytes.size(); at += piece) decoder.Feed(bytes.substr(at, piece), keys);
  decoder.Flush(keys);
  if (decoder.Pending()) std::abort();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0 && ++i == keys.size()) std::abort();  // a scan code cut off
  }
  return 0;
}
