#pragma once
// An archive shown as a made collection (an art pack): the files of all its
// folders, as one folder's files, each under a DOS name of its own. Where
// every entry lies in one folder, that folder is the top (a pack wrapped in
// its own folder): only there do its own lists count. What the archive's
// rules left out is reported as a folder's left-out files are.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "collect/archive.h"
#include "collect/scan.h"

namespace collect {

struct Pack {
  std::vector<HeldFile> files;  // views of the archive's entries, by their paths below the top
  std::vector<Skipped> skipped;
  // The first line of FILE_ID.DIZ with a letter, in code page 437: the
  // collection's title.
  std::optional<std::string> title;
};

// `archive` must outlive the pack: its files are views of its entries.
Pack PackOf(const Archive& archive);
// Its files looked at (ScanHeldFiles), with what the pack left out.
ScanResult ScanPack(const Pack& pack);
// Its files' DOS names (path -> DOS name), unique in the pack: a name at the
// top keeps its own; a deeper file that would take one of the lists' names
// is given an alias.
std::map<std::string, std::string> PackDosNames(const Pack& pack);

}  // namespace collect
