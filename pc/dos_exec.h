#pragma once
// Running child programs. The machine decides what is run (the command
// processor, or a program file of the current folder, checked to lie in it);
// the host runs it (host/process/child_process): under a pseudo-terminal of 80x25,
// what it writes going through the console device and the keys typed to it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

// What the host is asked to run.
struct ChildRequest {
  enum class Kind {
    kShell,         // the user's shell, interactive: EXIT in any case ends it
    kShellCommand,  // the user's shell with `command` (COMMAND.COM /C)
    kProgram,       // `program_fd`, a program file below the current folder
  };
  Kind kind = Kind::kShell;
  std::string command;
  int program_fd = -1;             // close-on-exec; owned by the request's caller
  std::string program_name;        // its path relative to the folder, for argv[0]
  std::vector<std::string> arguments;
};

// Loads and runs a program with a command tail; returns when it ends. The
// outcome is not reported: a program that cannot start returns at once. The
// command processor "C:\COMMAND.COM" is the user's shell; any other path
// names a program file in the current directory, run directly with no shell
// in between, so a catalogue name can never become a command.
void RunChildProgram(std::string_view path, std::string_view command_tail);

// Whether the viewer asks before it runs a program file of the folder. It
// does unless the user said they trust the folder's programs; the host sets
// this at start, and no machine reset changes it.
void SetAskBeforePrograms(bool ask);
bool AskBeforePrograms();

// Exchanges the interrupt vectors the run-time library took over with the
// ones saved at start; this machine keeps none of its own.
void SwapRuntimeVectors();

// The terminal sequence a Linux program expects for a PC key: a character,
// or 0 and a scan code.
std::string KeyToTerminal(uint8_t first, uint8_t scan_code);

}  // namespace pc::dos
