// velmora-collect's reading of a folder: any bytes split at NUL bytes into a
// folder's file names, and the same bytes as the head and the tail of a file
// of each kind. The DOS names must be 8.3 names, one per file and all
// different; every catalogue record 48 characters.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "collect/collect_lib.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<std::string> Names(std::string_view bytes) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < bytes.size() && names.size() < 64) {
    size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start) names.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

void CheckDosNames(const std::vector<std::string>& names) {
  auto dos_names = pc::dos::MakeDosNames(names);
  std::set<std::string> seen;
  for (const auto& [host_name, dos_name] : dos_names) {
    if (!pc::dos::IsShortName(dos_name) || !seen.insert(pc::dos::UpperAscii(dos_name)).second) std::abort();
  }
}

void Describe(const std::string& name, std::string_view bytes) {
  std::string_view head = bytes.substr(0, 1084);
  std::string_view tail = bytes.substr(bytes.size() > 128 ? bytes.size() - 128 : 0);
  std::string description = collect::CatalogueText(name);
  if (auto sauce = collect::SauceDescription(tail)) description = collect::CatalogueText(*sauce);
  if (collect::CatalogueRecord(collect::CatalogueText(name), description, 'A').size() != 48) std::abort();
  collect::NameProblem(name);
  int marker = bytes.size() >= 769 ? static_cast<uint8_t>(bytes[bytes.size() - 769]) : -1;
  collect::PcxProblem(head.substr(0, 128), bytes.size(), marker);
  if (!collect::ModuleProblem(head, bytes.size())) collect::SongTitle(head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz_support::Bytes(data, size);
  std::vector<std::string> names = Names(bytes);
  CheckDosNames(names);
  for (const std::string& name : names) Describe(name, bytes);
  if (names.empty()) Describe("", bytes);
  return 0;
}
