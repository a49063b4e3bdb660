#pragma once

namespace host {

// The terminal front end: the emulated screen drawn into the user's terminal,
// keys from its keyboard. Returns the exit status.
int RunTerminal();

}  // namespace host
