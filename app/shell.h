#pragma once
// Handing the machine to another program: the DOS shell and type-E entries.
#include <cstdint>
#include <string_view>

namespace app {

extern int16_t ShellChoice;  // 1 YES (stop the music), 2 NO

void ShellToDos();
void RunEntryProgram(std::string_view entry_name);
// Before a program entry of the folder runs: whether the user lets it (the
// question on the logo screen, once per entry), or true where they said
// they trust the folder's programs.
bool ProgramMayRun(std::string_view entry_name);

}  // namespace app
