#pragma once
// Child programs on the desktop: the user's shell or a program of the
// collection, under a pseudo-terminal of 80x25. What it prints goes through
// the console device byte by byte; queued keys go to it as the terminal
// sequences a Linux program expects. The front end keeps feeding the
// keyboard queue; a child still running on any way out is hung up and reaped.
#include "pc/dos_exec.h"

namespace host {

// Runs the request on the program's thread and returns when the child ends
// (or the run does, by pc::ProgramExit).
void RunChildOnPty(const pc::dos::ChildRequest& request);

}  // namespace host
