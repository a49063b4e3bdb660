#pragma once
// Writing the generated files of the demo collection.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Writes `bytes` to `folder`/`name`; on failure prints why and returns false.
bool WriteOutputFile(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes);
bool WriteOutputFile(const std::string& folder, const std::string& name, const std::string& bytes);

}  // namespace tools
