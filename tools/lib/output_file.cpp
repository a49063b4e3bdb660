/*
 * Writes bytes to folder/name in binary. On failure it names the path on standard error and
 * returns false. The vector overload converts its bytes to a string and calls the string version.
 */
#include "tools/lib/output_file.h"

#include <fstream>
#include <iostream>

namespace tools {

bool WriteOutputFile(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::string path = folder + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // Closing before the check means a failure that only shows when the data is flushed is reported
  // too.
  out.close();
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    return false;
  }
  return true;
}

bool WriteOutputFile(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  return WriteOutputFile(folder, name, std::string(bytes.begin(), bytes.end()));
}

}  // namespace tools
