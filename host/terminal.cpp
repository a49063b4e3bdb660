#include "host/terminal.h"

#include <iostream>

namespace host {

int RunTerminal() {
  std::cerr << "The terminal front end is not built yet; use VELMORA_FRONTEND=headless.\n";
  return 2;
}

}  // namespace host
