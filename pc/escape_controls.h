#pragma once
// Names from a folder may hold anything. Before one reaches a message on a
// terminal, its control characters (C0, DEL, C1 in UTF-8) and the bytes that
// are not UTF-8 are written as \xNN, so that no name can drive the terminal.
#include <string>
#include <string_view>

namespace pc {

std::string EscapeControls(std::string_view text);

}  // namespace pc
