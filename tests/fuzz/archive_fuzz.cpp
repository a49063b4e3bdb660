// Any bytes as an archive: either one sentence of error, or entries that are
// within the limits, with plain relative names, each said once; and the pack
// made of them: the files of all its folders under unique DOS names, each
// kept or said once.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <set>

#include "collect/archive.h"
#include "collect/pack.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// Small limits, so that every path past one is reached with small inputs.
constexpr collect::ArchiveLimits kLimits{
    .entries = 64, .entry_bytes = 1 << 20, .total_bytes = 4 << 20, .ratio = 100, .ratio_allowance = 64 << 10};

int MemoryFile() {
  static int fd = memfd_create("archive_fuzz", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = MemoryFile();
  Check(fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  lseek(fd, 0, SEEK_SET);
  collect::ArchiveRead read = collect::ReadArchive(fd, kLimits);
  if (!read.archive) {
    Check(!read.error.empty() && read.error.find('\n') == std::string::npos);
    return 0;
  }
  uint64_t total = 0;
  std::set<std::string> paths;
  for (const collect::ArchiveEntry& entry : read.archive->entries) {
    Check(!collect::ArchiveNameProblem(entry.path));
    Check(entry.path.front() != '/' && entry.path.find('\\') == std::string::npos);
    Check(entry.bytes.size() <= kLimits.entry_bytes);
    Check(paths.insert(entry.path).second);
    total += entry.bytes.size();
  }
  Check(total <= kLimits.total_bytes);
  Check(read.archive->entries.size() + read.archive->left_out.size() <= kLimits.entries + 1);
  collect::Pack pack = collect::PackOf(*read.archive);
  for (const collect::HeldFile& file : pack.files) Check(!file.name.empty() && file.name.back() != '/');
  std::set<std::string> dos_names;
  for (const auto& [path, dos_name] : collect::PackDosNames(pack)) {
    Check(pc::dos::IsShortName(dos_name) && dos_names.insert(dos_name).second);
  }
  Check(dos_names.size() == pack.files.size());
  collect::ScanResult scan = collect::ScanPack(pack);
  Check(scan.found.size() + scan.skipped.size() <= read.archive->entries.size() + read.archive->left_out.size());
  for (const collect::Found& found : scan.found) Check(found.kind != collect::Kind::kProgram);
  return 0;
}
