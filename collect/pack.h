#pragma once
// An archive shown as a made collection (an art pack): the files of its top
// folder, as only a folder's own files are shown. Where every entry lies in
// one folder, that folder is the top (a pack wrapped in its own folder).
// Entries in folders below it, and what the archive's rules left out, are
// reported as a folder's left-out files are.
#include <optional>
#include <string>
#include <vector>

#include "collect/archive.h"
#include "collect/scan.h"

namespace collect {

struct Pack {
  std::vector<HeldFile> files;  // views of the archive's entries, by their names in the top folder
  std::vector<Skipped> skipped;
  // The first line of FILE_ID.DIZ with a letter, in code page 437: the
  // collection's title.
  std::optional<std::string> title;
};

// `archive` must outlive the pack: its files are views of its entries.
Pack PackOf(const Archive& archive);
// Its files looked at (ScanHeldFiles), with what the pack left out.
ScanResult ScanPack(const Pack& pack);
// The names of its files, for their DOS names.
std::vector<std::string> PackNames(const Pack& pack);

}  // namespace collect
