#pragma once
// The demo collection's ANSI pages: code page 437 bytes with escape sequences.
#include <string>
#include <utility>
#include <vector>

namespace tools {

// Each page's file name and bytes.
std::vector<std::pair<std::string, std::string>> DemoPages();

}  // namespace tools
