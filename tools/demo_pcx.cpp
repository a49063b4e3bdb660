// Writes the demo collection's pictures into the folder given.
#include <iostream>

#include "tools/lib/demo_pictures.h"
#include "tools/lib/output_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: demo_pcx <folder>\n";
    return 2;
  }
  // Each picture is encoded as PCX under a fixed name. The first failure stops the chain, so later
  // pictures are not written and the exit is 1.
  bool ok = tools::WriteOutputFile(argv[1], "PLASMA.PCX", formats::pcx::EncodePcx(tools::PlasmaPicture())) &&
            tools::WriteOutputFile(argv[1], "LOGO.PCX", formats::pcx::EncodePcx(tools::LogoPicture())) &&
            tools::WriteOutputFile(argv[1], "GRADIENT.PCX", formats::pcx::EncodePcx(tools::GradientPicture()));
  return ok ? 0 : 1;
}
