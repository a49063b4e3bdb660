#pragma once
// The colour and attribute codes in terminal output.
#include <algorithm>
#include <regex>
#include <set>
#include <string>

namespace testing_support {

// The SGR parameters of every "ESC[...m" in `out` (an empty one counts as 0).
inline std::set<int> SgrParameters(const std::string& out) {
  std::set<int> found;
  static const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (std::sregex_iterator it(out.begin(), out.end(), sgr), end; it != end; ++it) {
    std::string list = (*it)[1];
    for (size_t at = 0; at <= list.size();) {
      size_t next = std::min(list.find(';', at), list.size());
      found.insert(next > at ? std::stoi(list.substr(at, next - at)) : 0);
      at = next + 1;
    }
  }
  return found;
}

}  // namespace testing_support
