/*
 * Keeps the process-wide machine state: the current host, which falls back to a built-in host
 * whose key wait ends the run, and a list of shutdown hooks. Ending the program and a run-time
 * error are both thrown as ProgramExit, and only the error carries a formatted report.
 * ResetMachine resets each subsystem in turn.
 */
#include "pc/machine.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/dos_memory.h"
#include "pc/frame.h"
#include "pc/hardware.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace pc {
namespace {

// Used when no front end is attached: a key read with nothing queued ends the run.
class NoHost : public Host {
 public:
  void WaitForKey() override { ExitProgram(0); }
};

NoHost no_host;
Host* host = &no_host;
std::vector<void (*)()> shutdowns;

}  // namespace

void ExitProgram(int code) { throw ProgramExit{code, {}}; }

std::string RunErrorReport(int number, CodeSite site) {
  char text[64];
  // number % 1000 keeps the error to three digits (1203 prints as 203); the segment and offset
  // each print as four hex digits.
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", number % 1000, site.segment, site.offset);
  return text;
}

void RunError(int number, CodeSite site) { throw ProgramExit{number, RunErrorReport(number, site)}; }

void SetHost(Host* h) { host = h ? h : &no_host; }
Host& CurrentHost() { return *host; }

void RegisterShutdown(void (*shutdown)()) {
  // A hook that is registered twice is kept once, so RunShutdown calls it only once.
  if (std::find(shutdowns.begin(), shutdowns.end(), shutdown) == shutdowns.end()) shutdowns.push_back(shutdown);
}

void RunShutdown() {
  for (auto* shutdown : shutdowns) shutdown();
}

void ResetMachine() {
  ResetClock();
  ResetHardware();
  ResetVideo();
  ResetFrames();
  ClearKeys();
  ResetConsole();
  ansi::Reset();
  dos::ResetMemory();
}

}  // namespace pc
