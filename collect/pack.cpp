/*
 * Turns an unpacked archive into a Pack by stripping a shared top folder from every entry path,
 * carrying the archive's left-out entries as kArchive skips and taking a title from its
 * FILE_ID.DIZ text. ScanPack then runs the ordinary held-file scan over those files and appends
 * the pack's skips after the scan's own. PackDosNames gives each path a flat DOS name, with the
 * catalogue and playlist names kept back.
 */
#include "collect/pack.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "collect/collect_lib.h"

namespace collect {
namespace {

// "NAME/" when every entry lies below the folder NAME, else "": a pack
// wrapped in its own folder has its lists there.
std::string CommonFolder(const Archive& archive) {
  if (archive.entries.empty()) return "";
  const std::string& first = archive.entries[0].path;
  size_t slash = first.find('/');
  if (slash == std::string::npos) return "";
  // The slash is kept, so "ART/a.ans" and "ART/b.pcx" give "ART/" while "ARTWORK/c.ans" does not
  // match it; one entry outside, such as "readme.txt", gives "".
  std::string folder = first.substr(0, slash + 1);
  bool all = std::all_of(archive.entries.begin(), archive.entries.end(),
                         [&folder](const ArchiveEntry& entry) { return entry.path.starts_with(folder); });
  return all ? folder : "";
}

std::optional<std::string> TitleLine(const std::optional<std::string>& diz) {
  if (!diz) return std::nullopt;
  for (size_t at = 0; at < diz->size();) {
    // A line ends at either \r or \n, so a \r\n pair leaves an empty line between them, which has
    // no letter and is passed over.
    size_t end = std::min(diz->find_first_of("\r\n", at), diz->size());
    std::string_view line = std::string_view(*diz).substr(at, end - at);
    if (std::any_of(line.begin(), line.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
      size_t first = line.find_first_not_of(" \t");
      // A line with a letter has a non-blank character, so `first` is never npos here.
      line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
      return CatalogueText(line);
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

Pack PackOf(const Archive& archive) {
  Pack pack;
  for (const LeftOutEntry& left : archive.left_out) {
    pack.skipped.push_back({left.path, SkipReason::kArchive, left.reason});
  }
  const std::string top = CommonFolder(archive);
  for (const ArchiveEntry& entry : archive.entries) {
    // With top "ART/", "ART/sub/x.pcx" becomes "sub/x.pcx"; with no top the paths stay whole.
    pack.files.push_back({entry.path.substr(top.size()), entry.bytes, entry.executable});
  }
  pack.title = TitleLine(archive.title);
  return pack;
}

ScanResult ScanPack(const Pack& pack) {
  ScanResult scan = ScanHeldFiles(pack.files);
  scan.skipped.insert(scan.skipped.end(), pack.skipped.begin(), pack.skipped.end());
  return scan;
}

std::map<std::string, std::string> PackDosNames(const Pack& pack) {
  std::vector<std::string> paths;
  for (const HeldFile& file : pack.files) paths.push_back(file.name);
  return pc::dos::MakeFlatDosNames(paths, {kCatalogueFile, kPlaylistFile});
}

}  // namespace collect
