#pragma once
// Running child programs.
#include <string_view>

namespace pc::dos {

// Loads and runs a program with a command tail; returns when it ends. The
// outcome is not reported: a program that cannot start returns at once.
void RunChildProgram(std::string_view path, std::string_view command_tail);

// Exchanges the interrupt vectors the run-time library took over with the
// ones saved at start; this machine keeps none of its own.
void SwapRuntimeVectors();

}  // namespace pc::dos
