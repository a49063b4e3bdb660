// The viewer's entry: picks the front end.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "host/headless.h"
#include "host/terminal.h"
#include "pc/settings.h"

int main() {
  std::string settings_error;
  if (!pc::LoadMachineSettings(settings_error)) {
    std::cerr << settings_error << "\n";
    return 2;
  }
  const char* front_end = std::getenv("VELMORA_FRONTEND");
  std::string choice = front_end ? front_end : "";
  if (choice == "headless") return host::RunHeadless();
  if (choice.empty() || choice == "terminal") return host::RunTerminal();
  std::cerr << "VELMORA_FRONTEND: unknown front end '" << choice << "' (headless, terminal)\n";
  return 2;
}
