#include "host/process/ending_signals.h"

#include <csignal>

#include "host/process/shell_startup.h"

namespace host {
namespace {

void OnEndingSignal(int signal_number) {
  CleanUpBeforeEnding();
  ::raise(signal_number);  // the handler was reset: the signal's own ending
}

}  // namespace

void CleanUpBeforeEnding() { RemoveShellStartupFiles(); }

void InstallEndingSignals() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndingSignal;
  action.sa_flags = SA_RESETHAND;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
}

}  // namespace host
