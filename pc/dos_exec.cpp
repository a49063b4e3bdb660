#include "pc/dos_exec.h"

namespace pc::dos {

// Child programs come with the pseudo-terminal console; until then none starts.
void RunChildProgram(std::string_view, std::string_view) {}
void SwapRuntimeVectors() {}

}  // namespace pc::dos
