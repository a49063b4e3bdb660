// Any bytes as a PCX file through the picture decoder. A file the decoder
// cannot read ends the program with a run-time error, which is an answer too;
// anything else must stay inside the 64,000-byte picture and the palette.
#include <cstdint>
#include <vector>

#include "display/pcx.h"
#include "pc/machine.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::ServeInput("FUZZ.PCX", data, size);
  pc::ResetMachine();
  // Exact sizes, so ASan sees a write past either buffer.
  std::vector<uint8_t> picture(display::kPictureBytes);
  std::vector<uint8_t> palette(display::kPaletteBytes);
  try {
    display::LoadPcxPicture(picture.data(), palette.data(), "FUZZ.PCX");
  } catch (const pc::ProgramExit&) {
  }
  for (uint8_t level : palette) {
    if (level > 63) std::abort();  // the DAC takes 6-bit levels
  }
  return 0;
}
