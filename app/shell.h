#pragma once
// Handing the machine to another program: the DOS shell and type-E entries.
#include <cstdint>
#include <string_view>

namespace app {

extern int16_t ShellChoice;  // 1 YES (stop the music), 2 NO

void ShellToDos();
void RunEntryProgram(std::string_view entry_name);

}  // namespace app
