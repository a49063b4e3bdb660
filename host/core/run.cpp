#include "host/core/run.h"

#include "app/viewer.h"
#include "player/player.h"
#include "player/state.h"

namespace host {

RunOutcome RunProgram(pc::Host& front_end, const std::function<void()>& program) {
  pc::ResetMachine();
  player::ResetPlayerState();
  app::ResetViewer();
  pc::SetHost(&front_end);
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
  // A run-time error or the end of a script stops the program without
  // ModStop; the music and the timer hook must not outlive it.
  player::ModStop();
  pc::RunShutdown();
  pc::SetHost(nullptr);
  return outcome;
}

}  // namespace host
