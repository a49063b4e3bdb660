#pragma once
// SAUCE records for test pages: the last 128 bytes of a piece of art.
#include <cstdint>
#include <string>

namespace testing_support {

inline std::string Sauce(const std::string& title, const std::string& author, const std::string& group) {
  std::string record = "SAUCE00";
  auto field = [](std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
  };
  record += field(title, 35) + field(author, 20) + field(group, 20);
  record.resize(128, '\0');
  return record;
}

// With the file's data type, file type and flags (non-blink: bit 0).
inline std::string Sauce(const std::string& title, const std::string& author, uint8_t data_type, uint8_t file_type,
                         uint8_t flags) {
  std::string record = Sauce(title, author, "");
  record[94] = static_cast<char>(data_type);
  record[95] = static_cast<char>(file_type);
  record[105] = static_cast<char>(flags);
  return record;
}

}  // namespace testing_support
