#pragma once
// Running child programs. A child runs under a pseudo-terminal of 80x25: what
// it writes goes through the console device, so it shows in every front end,
// and the keys typed go to it.
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::dos {

// Loads and runs a program with a command tail; returns when it ends. The
// outcome is not reported: a program that cannot start returns at once. The
// command processor "C:\COMMAND.COM" is the user's shell ($SHELL, else
// /bin/sh); any other path names a program file in the current directory,
// run directly with no shell in between. The interactive command processor
// takes EXIT in any case as its exit (pc/shell_startup.h).
void RunChildProgram(std::string_view path, std::string_view command_tail);

// Exchanges the interrupt vectors the run-time library took over with the
// ones saved at start; this machine keeps none of its own.
void SwapRuntimeVectors();

// The terminal sequence a Linux program expects for a PC key: a character,
// or 0 and a scan code.
std::string KeyToTerminal(uint8_t first, uint8_t scan_code);

}  // namespace pc::dos
