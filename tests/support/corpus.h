#pragma once
// The shared corpus of real files from outside the project (modules, pictures,
// ANSI art): $VELMORA_CORPUS, else ../shared/corpus beside the source tree.
// It is not part of a clone, so a test that reads it skips when it is absent,
// with the reason; scripts/test.sh counts those skips by the reason's words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

inline std::filesystem::path CorpusDir() {
  const char* given = std::getenv("VELMORA_CORPUS");
  if (given && *given) return given;
  return std::filesystem::path(VELMORA_SOURCE_DIR).parent_path() / "shared" / "corpus";
}

// A folder of the corpus ("mod", "pcx", "ans"; "" for the whole of it).
inline std::filesystem::path CorpusPath(const std::string& kind = "") {
  return kind.empty() ? CorpusDir() : CorpusDir() / kind;
}

// Empty when the folder is there; else why the test cannot run.
inline std::string CorpusMissing(const std::string& kind = "") {
  std::filesystem::path folder = CorpusPath(kind);
  if (std::filesystem::is_directory(folder)) return "";
  return "no shared corpus at " + folder.string() + " (set VELMORA_CORPUS to the corpus folder)";
}

}  // namespace testing_support

// Skips the current test when that folder of the corpus is absent.
#define VELMORA_NEED_CORPUS(kind)                                                  \
  do {                                                                             \
    if (std::string missing = testing_support::CorpusMissing(kind); !missing.empty()) \
      GTEST_SKIP() << missing;                                                     \
  } while (false)
