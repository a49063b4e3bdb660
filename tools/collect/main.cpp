// velmora-collect [--force] [--dry-run] [--rename] [FOLDER], or --help, --version
#include <unistd.h>

#include <iostream>

#include "tools/collect/collect_lib.h"

// Parses the arguments into collect::Options, printing the error and usage on failure, then runs
// the collector on the standard streams, noting whether standard input and standard error are
// terminals, and returns its exit code.
int main(int argc, char** argv) {
  collect::Options options;
  std::string error;
  if (!collect::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::cerr << "velmora-collect: " << error << "\n" << collect::Usage();
    return collect::kExitBadArguments;
  }
  collect::Terminal terminal{std::cin, std::cout, std::cerr, ::isatty(0) == 1, ::isatty(2) == 1};
  return collect::RunCollect(options, terminal);
}
