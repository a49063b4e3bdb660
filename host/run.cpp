/*
 * Resets the machine and viewer, runs `program` (or the viewer when it is empty) with `front_end`
 * as host, and turns a program exit into the outcome.
 */
#include "host/run.h"

#include "app/viewer.h"

namespace host {

RunOutcome RunProgram(pc::Host& front_end, const std::function<void()>& program) {
  pc::ResetMachine();
  app::ResetViewer();
  pc::SetHost(&front_end);
  // A program that returns without a ProgramExit leaves `outcome` default-constructed.
  RunOutcome outcome;
  try {
    if (program) {
      program();
    } else {
      app::RunViewer();
    }
  } catch (const pc::ProgramExit& exit) {
    outcome.exit_code = exit.code;
    outcome.report = exit.report;
  }
  // Runs after both a normal return and a caught ProgramExit; any other exception skips it.
  pc::RunShutdown();
  pc::SetHost(nullptr);
  return outcome;
}

}  // namespace host
