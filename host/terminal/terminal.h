#pragma once
// The terminal front end: the emulated screen drawn into the user's terminal
// (raw mode, signals, keys from stdin, the main loop; the painter draws).

namespace host {

// Runs the viewer in the user's terminal; returns the exit status.
int RunTerminal();

}  // namespace host
