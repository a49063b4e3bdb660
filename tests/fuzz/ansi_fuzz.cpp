// Any bytes typed to the console device's ANSI driver, in text mode 3 and in
// the picture mode, split at an arbitrary point: sequences may arrive in
// pieces. The cursor must stay on the screen.
#include <cstdint>
#include <string_view>

#include "pc/ansi_console.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  pc::ResetMachine();
  pc::ansi::Reset();
  // The first byte picks the mode and where the bytes are split.
  pc::BiosSetVideoMode(data[0] & 1 ? 0x13 : 3);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = bytes.empty() ? 0 : data[0] % bytes.size();
  pc::ansi::Write(bytes.substr(0, split));
  pc::ansi::Write(bytes.substr(split));
  const int x = pc::con::WhereX();
  const int y = pc::con::WhereY();
  if (x < 1 || x > 80 || y < 1 || y > 25) std::abort();
  return 0;
}
