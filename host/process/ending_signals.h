#pragma once
// Ctrl-C, SIGTERM and a hang-up end the viewer at once, whatever the
// program's thread is doing: what would outlive the process is cleaned up
// in the handler, then the signal ends it as it would have.
namespace host {

// For the front ends that do not take the terminal (headless, window).
void InstallEndingSignals();

// What every ending signal's handler does first. Async-signal-safe.
void CleanUpBeforeEnding();

}  // namespace host
