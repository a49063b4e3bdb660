// Writes the demo collection's ANSI pages into the folder given.
#include <iostream>

#include "tools/lib/demo_pages.h"
#include "tools/lib/output_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: demo_ansi <folder>\n";
    return 2;
  }
  for (const auto& [name, bytes] : tools::DemoPages())
    if (!tools::WriteOutputFile(argv[1], name, bytes)) return 1;
  return 0;
}
