#pragma once
// Running the viewer on the emulated PC under a front end.
#include <functional>
#include <string>

#include "pc/machine.h"

namespace host {

struct RunOutcome {
  int exit_code = 0;
  std::string report;  // the run-time error line, if any
};

// Resets the machine and the viewer, attaches `front_end`, and runs `program`
// (the viewer by default) on the calling thread until it ends.
RunOutcome RunProgram(pc::Host& front_end, const std::function<void()>& program = {});

}  // namespace host
