#pragma once
// What the fuzz targets share: a scratch folder as the current directory for
// the whole process, and the input written there as a file.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

inline void EnterScratchDirectory() {
  static bool done = false;
  if (done) return;
  char pattern[] = "/tmp/velmora-fuzz-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
  done = true;
}

// The input as the file `name` in the scratch folder.
inline void WriteInput(const char* name, const uint8_t* data, size_t size) {
  EnterScratchDirectory();
  FILE* file = std::fopen(name, "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

}  // namespace fuzz_support
