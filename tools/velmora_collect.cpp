// velmora-collect [--force] [--dry-run] [--rename] [--convert] [--programs] [FOLDER], or --help, --version
#include <unistd.h>

#include <iostream>

#include "collect/collect_lib.h"
#include "host/pictures/graphicsmagick.h"

int main(int argc, char** argv) {
  host::UseGraphicsMagick();
  collect::Options options;
  std::string error;
  if (!collect::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::cerr << "velmora-collect: " << error << "\n" << collect::Usage();
    return collect::kExitBadArguments;
  }
  collect::Terminal terminal{std::cin, std::cout, std::cerr, ::isatty(0) == 1, ::isatty(2) == 1};
  return collect::RunCollect(options, terminal);
}
