// Writes the demo playlist's modules into the folder given.
#include <iostream>

#include "tools/lib/demo_tunes.h"
#include "tools/lib/output_file.h"

// A wrong argument count exits 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: demo_mod <folder>\n";
    return 2;
  }
  // The && chain stops at the first module that fails to write, leaving the later ones unwritten,
  // and the program exits 1.
  bool ok = tools::WriteOutputFile(argv[1], "VELMORA.MOD", tools::EncodeMod(tools::VelmoraTune())) &&
            tools::WriteOutputFile(argv[1], "CHIPTUNE.MOD", tools::EncodeMod(tools::ChiptuneTune())) &&
            tools::WriteOutputFile(argv[1], "DRIFT.MOD", tools::EncodeMod(tools::DriftTune()));
  return ok ? 0 : 1;
}
