#pragma once
// What the fuzz targets share: the input served as a read-only DOS file held
// in memory, so everything above the host's file calls runs as for a file on
// disk, without writing one per input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/dos_file.h"

namespace fuzz_support {

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input as the file `name` in the emulated current directory.
inline void ServeInput(const char* name, const uint8_t* data, size_t size) {
  pc::dos::PutMemoryFile(name, std::string(Bytes(data, size)));
}

}  // namespace fuzz_support
